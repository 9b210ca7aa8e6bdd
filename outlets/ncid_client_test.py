#!/usr/bin/env python3
"""An NCID client written to the published client protocol, for the feed's test.

Usage: ncid_client_test.py PORT STARTUP_FILE CID_LINE

Connects to 127.0.0.1:PORT, checks that the server's start-up is byte for byte the content
of STARTUP_FILE, sends a keepalive (empty line), an unknown line and a MSG: line, expects the
MSG: line relayed back, then CID_LINE (the server's owner broadcasts it when it sees the
message). Exits 0 when all of that holds, 1 with a description otherwise; gives up after
15 seconds.
"""
import socket
import sys


def fail(what):
    print("ncid client: " + what, file=sys.stderr)
    sys.exit(1)


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            fail("connection closed after %d of %d bytes: %r" % (len(data), count, data))
        data += chunk
    return data


def read_line(sock):
    data = b""
    while not data.endswith(b"\r\n"):
        chunk = sock.recv(1)
        if not chunk:
            fail("connection closed inside a line: %r" % data)
        data += chunk
    return data


def main():
    port = int(sys.argv[1])
    with open(sys.argv[2], "rb") as f:
        expected = f.read()
    cid_line = sys.argv[3].encode("utf-8") + b"\r\n"
    sock = socket.create_connection(("127.0.0.1", port), timeout=15)
    startup = read_exactly(sock, len(expected))
    if startup != expected:
        fail("start-up differs:\n got      %r\n expected %r" % (startup, expected))
    # The server must ignore a keepalive and a line type it does not know.
    sock.sendall(b"\n")
    sock.sendall(b"HELLO: IDENT: client kalmir-test 1.0\r\n")
    sock.sendall(b"MSG: client ready\n")
    relayed = read_line(sock)
    if not (relayed.startswith(b"MSG: client ready ***DATE*")
            and relayed.endswith(b"*NAME*NONAME*NMBR*NONMBR*LINE*HOME*MTYPE*NOTYPE*\r\n")):
        fail("not the relayed message: %r" % relayed)
    line = read_line(sock)
    if line != cid_line:
        fail("call line differs:\n got      %r\n expected %r" % (line, cid_line))
    sock.close()
    print("ok")


if __name__ == "__main__":
    main()
