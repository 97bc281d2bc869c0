#!/usr/bin/env python3
"""Outside services on loopback for the shell's web requests.

Makes a test CA and a certificate for 127.0.0.1, localhost and 127.0.0.2 in the folder given,
serves HTTPS with it on 127.0.0.1 (and 127.0.0.2 on the same port), plain HTTP on 127.0.0.1, and
starts `openssl s_server -WWW` with a certificate of another CA, and a WebSocket echo server on
127.0.0.1 (at /ws; the text "drop" makes it cut the connection without a closing handshake).
Prints one JSON line with the ports and the CA file, then serves until its standard input closes.

Paths: /body?n=N (N deterministic bytes), /png?n=N (a PNG of about N bytes), /redirect?to=URL
(302), /stream?n=N (N bytes without a length, ended by closing), /page (text/html), /missing
(404), /echo (the method, headers and body as JSON), /silent?s=S (headers, then S seconds of
nothing), /hold?key=K&n=N (a PNG as /png, once /release?key=K is asked, or after 10 s), /seen (the
paths asked for so far, each with its method, as JSON), /accepted (how many connections this server
has accepted, as JSON).
"""
import asyncio
import functools
import http.server
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

import websockets


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(folder, name):
    key, cert = os.path.join(folder, f"{name}-ca.key"), os.path.join(folder, f"{name}-ca.pem")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN={name} test CA",
        "-keyout", key, "-out", cert)
    return key, cert


def make_leaf(folder, name, ca_key, ca_cert):
    key, csr, cert = (os.path.join(folder, f"{name}.{ext}") for ext in ("key", "csr", "pem"))
    ext = os.path.join(folder, f"{name}.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,IP:127.0.0.2,DNS:localhost\n")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={name}", "-keyout", key, "-out", csr)
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
        "-extfile", ext, "-out", cert)
    return key, cert


# Cached: the benches ask for the same sizes hundreds of times, and building them in Python would
# time the peer rather than the program.
@functools.lru_cache(maxsize=16)
def body_bytes(n):
    return bytes((i * 7 + 3) % 251 for i in range(n))


@functools.lru_cache(maxsize=16)
def png_bytes(n):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00"))
    pad = max(0, n - len(head) - 24)
    return head + chunk(b"tEXt", b"c\x00" + body_bytes(pad)) + chunk(b"IEND", b"")


SEEN = []
SEEN_LOCK = threading.Lock()
HELD = {}  # /hold's keys, each let go by its /release


def held(key):
    with SEEN_LOCK:
        return HELD.setdefault(key, threading.Event())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The headers and the body are written apart; held back for an acknowledgement, the body
    # would wait out the client's delayed ACK (40 ms) on every small answer.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send(self, status, body, kind="application/octet-stream", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def answer(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        length = int(self.headers.get("Content-Length") or 0)
        sent = self.rfile.read(length) if length else b""
        if url.path == "/seen":
            with SEEN_LOCK:
                return self.send(200, json.dumps(SEEN).encode(), "application/json")
        if url.path == "/accepted":
            with SEEN_LOCK:
                return self.send(200, json.dumps(self.server.accepted).encode(), "application/json")
        with SEEN_LOCK:
            SEEN.append([self.command, self.path])
        if url.path == "/body":
            return self.send(200, body_bytes(int(query.get("n", "1000"))))
        if url.path == "/png":
            return self.send(200, png_bytes(int(query.get("n", "1000"))), "image/png")
        if url.path == "/redirect":
            return self.send(int(query.get("status", "302")), b"", extra=[("Location", query["to"])])
        if url.path == "/hold":
            held(query.get("key", "")).wait(10)
            try:
                return self.send(200, png_bytes(int(query.get("n", "1000"))), "image/png")
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                # The client gave up while it was held.
                self.close_connection = True
                return None
        if url.path == "/release":
            held(query.get("key", "")).set()
            return self.send(200, b"released", "text/plain")
        if url.path == "/page":
            return self.send(200, b"<!doctype html><title>x</title><p>not a picture</p>", "text/html")
        if url.path == "/echo":
            record = {"method": self.command, "headers": [[k.lower(), v] for k, v in self.headers.items()],
                      "body": sent.decode("latin-1")}
            return self.send(200, json.dumps(record).encode(), "application/json")
        if url.path == "/stream":
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            left = int(query.get("n", str(9 * 1024 * 1024)))
            block = png_bytes(64 * 1024)[:64 * 1024]
            try:
                while left > 0:
                    part = block[:min(left, len(block))]
                    self.wfile.write(part)
                    left -= len(part)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return None
        if url.path == "/silent":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.flush()
            time.sleep(float(query.get("s", "5")))
            return None
        return self.send(404, b"not here", "text/plain")

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = answer


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64
    accepted = 0

    def process_request(self, request, client_address):
        with SEEN_LOCK:
            self.accepted += 1
        super().process_request(request, client_address)


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()


def serve_echo():
    """The WebSocket echo server on its own event loop; answers its port."""
    started = threading.Event()
    port = []

    async def echo(socket, path):
        try:
            async for message in socket:
                if message == "drop":
                    socket.transport.abort()
                    return
                await socket.send(message)
        except websockets.ConnectionClosed:
            pass

    async def run_echo():
        async with websockets.serve(echo, "127.0.0.1", 0) as server:
            port.append(server.sockets[0].getsockname()[1])
            started.set()
            await asyncio.Future()

    threading.Thread(target=lambda: asyncio.run(run_echo()), daemon=True).start()
    started.wait(10)
    return port[0]


def main():
    folder = sys.argv[1]
    ca_key, ca_cert = make_ca(folder, "trusted")
    key, cert = make_leaf(folder, "peer", ca_key, ca_cert)
    other_ca_key, other_ca_cert = make_ca(folder, "other")
    other_key, other_cert = make_leaf(folder, "other", other_ca_key, other_ca_cert)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    secure = Server(("127.0.0.1", 0), Handler)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    port = secure.server_address[1]
    serve(secure)
    try:
        second = Server(("127.0.0.2", port), Handler)
        second.socket = context.wrap_socket(second.socket, server_side=True)
        serve(second)
    except OSError:
        pass
    plain = Server(("127.0.0.1", 0), Handler)
    serve(plain)

    probe = Server(("127.0.0.1", 0), Handler)
    other_port = probe.server_address[1]
    probe.server_close()
    s_server = subprocess.Popen(["openssl", "s_server", "-WWW", "-quiet", "-accept", f"127.0.0.1:{other_port}",
                                 "-cert", other_cert, "-key", other_key], cwd=folder,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write("from the other CA\n")
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", other_port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    print(json.dumps({"https": port, "http": plain.server_address[1], "other": other_port, "ws": serve_echo(),
                      "ca": ca_cert}), flush=True)
    try:
        sys.stdin.read()
    finally:
        s_server.terminate()
        s_server.wait(timeout=5)


if __name__ == "__main__":
    main()
