"""The data server and the download mirror an update talks to, on loopback, for the screen tours. Written from the
protocol's frame layout (magic, length, two byte sums, payload; little-endian) apart from the program's codec."""

import http.server
import socket
import struct
import threading

MAGIC = b"\x66\xF6\x01\xAD"


def frame(payload):
    length = struct.pack("<I", len(payload))
    return MAGIC + length + bytes([sum(length) & 0xFF, sum(payload) & 0xFF]) + payload


def text16(value):
    data = value.encode()
    return struct.pack("<H", len(data)) + data


def catalogue(packages):
    """packages: (name, version, size) each."""
    payload = b"\x03" + struct.pack("<I", len(packages))
    for name, version, size in packages:
        payload += text16(name) + struct.pack("<IBQ", version, 0, size)
    return payload


def info_file(name, description):
    data = description.encode()
    return b"\x04" + text16(name) + struct.pack("<I", len(data)) + data


def read_exactly(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_request(conn):
    """(type, account, names) of one request frame, or None."""
    header = read_exactly(conn, 10)
    if not header or header[:4] != MAGIC:
        return None
    payload = read_exactly(conn, struct.unpack("<I", header[4:8])[0])
    if not payload:
        return None
    at = 1

    def text():
        nonlocal at
        n = struct.unpack("<H", payload[at:at + 2])[0]
        at += 2 + n
        return payload[at - n:at].decode("latin-1")

    account = text()
    names = []
    if payload[0] == 1:
        count = struct.unpack("<I", payload[at:at + 4])[0]
        at += 4
        names = [text() for _ in range(count)]
    return payload[0], account, names


class DataServer:
    """Answers the catalogue request with `packages` and the description request with the descriptions it has
    (a dict of name to text), then the end of the descriptions. Both may be changed between sessions."""

    def __init__(self, packages, descriptions):
        self.packages, self.descriptions = packages, descriptions
        self.requests = []
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.sock.settimeout(0.5)
        self.port = self.sock.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            with conn:
                conn.settimeout(10)
                try:
                    request = read_request(conn)
                    if request is None:
                        continue
                    self.requests.append(request)
                    kind, _, names = request
                    if kind == 0:
                        conn.sendall(frame(catalogue(self.packages)))
                    else:
                        for name in names:
                            if name in self.descriptions:
                                conn.sendall(frame(info_file(name, self.descriptions[name])))
                        conn.sendall(frame(b"\x05"))
                    while conn.recv(4096):
                        pass
                except OSError:
                    pass

    def close(self):
        self.stopping = True
        self.sock.close()
        self.thread.join(5)


class Mirror:
    """Serves the files (a dict of path to bytes) over HTTP. While `stall` names a path, that file's body stops
    after its first bytes until the stall is lifted: a download to be cut short."""

    def __init__(self, files):
        self.files = files
        self.stall = None
        self.lifted = threading.Event()
        self.served = []
        mirror = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                body = mirror.files.get(self.path)
                mirror.served.append(self.path)
                if body is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if mirror.stall == self.path:
                    self.wfile.write(body[:len(body) // 2])
                    self.wfile.flush()
                    mirror.lifted.wait(120)
                    self.close_connection = True
                    return
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.lifted.set()
        self.server.shutdown()
        self.server.server_close()
