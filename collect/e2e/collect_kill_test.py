#!/usr/bin/env python3
"""kalmir collect killed (SIGKILL) again and again while a flood of calls comes in.

A publisher sends CALLS calls (QoS 1) over LINES lines to a real mosquitto as fast as it takes
them; meanwhile the collector is killed with SIGKILL KILLS times and started again, each time
at once. Its session is persistent, so the broker keeps and hands over every call it had not
been told was taken. In the end every line's log must hold its calls in order and none twice;
a call may be missing only for a kill (libmosquitto acknowledges a message just before it hands
it over, so a kill in that instant loses that one call): at most one per kill.

Usage: collect_kill_test.py KALMIR KALMIR_SETUP MOSQUITTO
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from flood_publisher import FloodPublisher  # noqa: E402

CALLS, LINES, KILLS = 20000, 10, 8
RECORD = 22


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(check, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.02)
    sys.exit(f"FAIL: {what}")


def numbers(log):
    with open(log, "rb") as f:
        data = f.read()
    return [data[at + 1 : at + 1 + data[at]].decode() for at in range(2 * RECORD, len(data), RECORD)]


def main():
    kalmir, setup, mosquitto = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="kalmir_collect_kill_")
    port = free_port()
    with open(f"{work}/mosquitto.conf", "w") as conf:
        conf.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\n"
                   "max_queued_messages 100000\n")
    broker = subprocess.Popen([mosquitto, "-c", f"{work}/mosquitto.conf"],
                              stderr=open(f"{work}/mosquitto.log", "w"))
    collector = None
    log = open(f"{work}/collect.log", "a")

    def start():
        return subprocess.Popen([kalmir, "collect", "--dir", f"{work}/col", "--mqtt",
                                 f"mqtt://127.0.0.1:{port}", "--client-id", "kill-test"],
                                stderr=log)

    def connections():
        with open(f"{work}/collect.log") as f:
            return f.read().count("connected to")

    try:
        def broker_up():
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                return True
            except OSError:
                return False
        wait_for(broker_up, "the broker did not come up")
        subprocess.run([setup, f"{work}/col"], check=True, stdout=subprocess.DEVNULL)
        collector = start()
        wait_for(lambda: connections() == 1, "the collector did not connect")

        flood = FloodPublisher(port, "kill-test-publisher", LINES)

        def publish():
            for first in range(0, CALLS, 200):
                flood.send(first, min(first + 200, CALLS))
                time.sleep(0.02)  # a flood that lasts over the kills

        publisher = threading.Thread(target=publish)
        publisher.start()
        for n in range(KILLS):
            time.sleep(0.15)
            if not publisher.is_alive():
                sys.exit("FAIL: the flood ended before the last kill: make it longer")
            collector.send_signal(signal.SIGKILL)
            collector.wait()
            collector = start()
            wait_for(lambda: connections() == n + 2, "the collector did not connect again")
        publisher.join()

        logs = [f"{work}/col/lines/l{i}/KALMIR.OPS" for i in range(LINES)]
        want = {i: [f"{k:07d}" for k in range(i, CALLS, LINES)] for i in range(LINES)}

        def sizes():
            return [os.path.getsize(p) if os.path.exists(p) else 0 for p in logs]

        # All in, or (when calls were lost) nothing more coming for two seconds.
        deadline, last, still = time.monotonic() + 60, None, 0
        while time.monotonic() < deadline:
            now = sizes()
            if sum(now) >= (CALLS + 2 * LINES) * RECORD:
                break
            still = still + 1 if now == last else 0
            if still == 20:
                break
            last = now
            time.sleep(0.1)
        lost = 0
        for i, path in enumerate(logs):
            got = numbers(path)
            if len(set(got)) != len(got):
                sys.exit(f"FAIL: line l{i} holds a call twice")
            if got != sorted(got):
                sys.exit(f"FAIL: line l{i} is out of order")
            missing = set(want[i]) - set(got)
            if set(got) - set(want[i]):
                sys.exit(f"FAIL: line l{i} holds calls of another line")
            lost += len(missing)
        print(f"collect kill: {CALLS} calls, {KILLS} kills, {lost} lost")
        if lost > KILLS:
            sys.exit(f"FAIL: {lost} calls lost over {KILLS} kills (at most one a kill)")
        print("collect kill e2e: ok")
    finally:
        for p in (collector, broker):
            if p and p.poll() is None:
                p.kill()
                p.wait()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
