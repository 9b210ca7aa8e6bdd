#!/usr/bin/env python3
"""A strict NCID client, for the feed's test of dates that are no calendar day.

Usage: ncid_strict_client_test.py PORT CALLS VERDICTS_FILE

Connects to 127.0.0.1:PORT, reads the start-up up to its 300 line and then CALLS CID: lines,
and parses every CIDLOG: and CID: line the way clients of the strict kind do: the fields split
at '*', the DATE field read with datetime.strptime(DATE, "%m%d%Y") and TIME with "%H%M". It
writes one line per call line to VERDICTS_FILE, "<tag> <DATE> ok" or "<tag> <DATE> fails",
and, like a client that reads its recent-calls list in one go, "list kept" or "list lost" for
the start-up log as a whole. Exits 0 when it has read all of that, 1 with a description
otherwise; gives up after 15 seconds.
"""
import datetime
import socket
import sys


def fail(what):
    print("ncid strict client: " + what, file=sys.stderr)
    sys.exit(1)


def read_line(sock):
    data = b""
    while not data.endswith(b"\r\n"):
        chunk = sock.recv(1)
        if not chunk:
            fail("connection closed inside a line: %r" % data)
        data += chunk
    return data[:-2].decode("utf-8")


def fields_of(line):
    """The line's tag and its label/value pairs, as a client splits a call line."""
    tag, _, rest = line.partition(" ")
    parts = rest.split("*")
    if len(parts) < 3 or parts[0] != "" or parts[-1] != "":
        fail("not a call line: %r" % line)
    parts = parts[1:-1]
    return tag, dict(zip(parts[0::2], parts[1::2]))


def strict_moment(fields):
    """What a strict client makes of the call's date and time; raises ValueError."""
    day = datetime.datetime.strptime(fields["DATE"], "%m%d%Y")
    clock = datetime.datetime.strptime(fields["TIME"], "%H%M")
    return day.replace(hour=clock.hour, minute=clock.minute)


def main():
    port, calls, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    sock = socket.create_connection(("127.0.0.1", port), timeout=15)
    verdicts = []
    recent = []
    while True:
        line = read_line(sock)
        if line.startswith("300 "):
            break
        if line.startswith("CIDLOG: "):
            recent.append(line)
    for _ in range(calls):
        line = read_line(sock)
        if not line.startswith("CID: "):
            fail("not a call line after the start-up: %r" % line)
        recent.append(line)
    sock.close()
    for line in recent:
        tag, fields = fields_of(line)
        try:
            strict_moment(fields)
            verdicts.append("%s %s ok" % (tag, fields["DATE"]))
        except ValueError:
            verdicts.append("%s %s fails" % (tag, fields["DATE"]))
    # The recent-calls list of a client that parses it whole, one exception losing all of it.
    try:
        [strict_moment(fields_of(line)[1]) for line in recent if line.startswith("CIDLOG: ")]
        verdicts.append("list kept")
    except ValueError:
        verdicts.append("list lost")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(verdicts) + "\n")
    print("ok")


if __name__ == "__main__":
    main()
