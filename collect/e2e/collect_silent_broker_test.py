#!/usr/bin/env python3
"""kalmir collect against a broker that never answers, with its web page on.

The broker's address takes no connection: a listening socket on loopback whose accept queue is
full, so the kernel leaves every further SYN unanswered, as a machine that is down does. The
collector must keep serving its page meanwhile (its connection attempt does not hold the loop)
and give the attempt up at its deadline with a log line that says so, then try again.

Usage: collect_silent_broker_test.py KALMIR KALMIR_SETUP
"""
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    kalmir, setup = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="kalmir_collect_silent_")
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(0)
    port = silent.getsockname()[1]
    # Fill the accept queue: the kernel drops the SYNs that come after.
    fillers = []
    for _ in range(3):
        f = socket.socket()
        f.setblocking(False)
        f.connect_ex(("127.0.0.1", port))
        fillers.append(f)
    time.sleep(0.2)
    http_port = free_port()
    subprocess.run([setup, f"{work}/col"], check=True, stdout=subprocess.DEVNULL)
    log = open(f"{work}/collect.log", "w")
    collector = subprocess.Popen([kalmir, "collect", "--dir", f"{work}/col", "--mqtt",
                                  f"mqtt://127.0.0.1:{port}", "--http", f"127.0.0.1:{http_port}"],
                                 stderr=log)
    try:
        deadline = time.monotonic() + 5
        answered = None
        while time.monotonic() < deadline and answered is None:
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{http_port}/api/status",
                                            timeout=1) as reply:
                    answered = reply.status
            except OSError:
                time.sleep(0.1)
        if answered != 200:
            sys.exit("FAIL: the page did not answer while the broker was silent")
        deadline = time.monotonic() + 20
        text = ""
        while time.monotonic() < deadline:
            with open(f"{work}/collect.log") as f:
                text = f.read()
            if "broker not reached: no answer within 10 s; trying again" in text:
                break
            time.sleep(0.2)
        else:
            sys.exit("FAIL: no log line of the attempt given up:\n" + text)
        if collector.poll() is not None:
            sys.exit("FAIL: the collector ended")
        print("collect silent broker e2e: ok")
    finally:
        collector.kill()
        collector.wait()
        for f in fillers:
            f.close()
        silent.close()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
