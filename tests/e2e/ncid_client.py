#!/usr/bin/env python3
"""An NCID client for the end-to-end tests, written to the published client protocol.

Usage: ncid_client.py PORT OUT CALLS

Connects to 127.0.0.1:PORT and writes every line the server sends to OUT, in UTF-8 without
its CR LF, as it comes (so the test can wait for the start-up). Ends with 0 once the start-up
("300 End of connection startup") and then CALLS more lines have come; with 1 when the server
closes the connection first, a line does not end in CR LF, or after 30 seconds.
"""
import socket
import sys


def main():
    port, out, calls = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    sock = socket.create_connection(("127.0.0.1", port), timeout=30)
    data = b""
    after_startup = None
    with open(out, "w", encoding="utf-8", buffering=1) as f:
        while after_startup is None or after_startup < calls:
            while b"\n" not in data:
                chunk = sock.recv(4096)
                if not chunk:
                    sys.exit("ncid client: closed after %r" % data)
                data += chunk
            line, data = data.split(b"\n", 1)
            if not line.endswith(b"\r"):
                sys.exit("ncid client: a line without CR LF: %r" % line)
            text = line[:-1].decode("utf-8")
            f.write(text + "\n")
            if after_startup is not None:
                after_startup += 1
            elif text == "300 End of connection startup":
                after_startup = 0
    sock.close()


if __name__ == "__main__":
    main()
