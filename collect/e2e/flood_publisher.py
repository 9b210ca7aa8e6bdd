"""A publisher of synthetic calls for the collector's tests and benchmark, as fast as a broker
takes them: MQTT 3.1.1 QoS 1 PUBLISH packets written straight to the socket, the broker's
acknowledgements read away by a thread, so nothing waits for them.

A call k of a flood over `lines` lines goes to the line l<k % lines> as its record
2 + k // lines, under the log stamp 1, with the number k (seven digits)."""
import socket
import struct
import threading


def _remaining(n):
    out = b""
    while True:
        b, n = n % 128, n // 128
        out += bytes([b | (0x80 if n else 0)])
        if not n:
            return out


def _packet(kind, body):
    return bytes([kind]) + _remaining(len(body)) + body


def _utf(s):
    b = s.encode()
    return struct.pack(">H", len(b)) + b


class FloodPublisher:
    def __init__(self, port, client_id, lines):
        self.lines = lines
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(_packet(0x10, _utf("MQTT") + bytes([4, 0x02]) + struct.pack(">H", 60) +
                                  _utf(client_id)))
        assert self.sock.recv(4)[0] == 0x20, "the broker refused the publisher"
        threading.Thread(target=lambda: [None for _ in iter(lambda: self.sock.recv(65536), b"")],
                         daemon=True).start()

    def call(self, k):
        """The PUBLISH packet of call k."""
        line, record = k % self.lines, 2 + k // self.lines
        payload = ('{"number":"%07d","category":"1","date":"05. 3","time":" 9:05",'
                   '"datetime":null,"name":null,"line":"l%d","late":false,'
                   '"id":"l%d:1:%d"}' % (k % 10000000, line, line, record)).encode()
        return _packet(0x32, _utf(f"kalmir/line/l{line}/call") + struct.pack(">H", k % 65535 + 1) +
                       payload)

    def send(self, first, last):
        """Calls first..last-1, in one write."""
        self.sock.sendall(b"".join(self.call(k) for k in range(first, last)))
