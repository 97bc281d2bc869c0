#!/usr/bin/env python3
"""A fake update feed on loopback over HTTPS, for the updater's tests.

Makes a test CA and a certificate for 127.0.0.1 in the folder given (with `openssl req -x509`) and
serves from that folder. Prints one JSON line {"port", "ca"}, then serves until its standard input
closes, and prints the requests it saw (path, Accept, User-Agent) as its last line.

Paths: /files/NAME (the folder's file NAME, with its length), /nolength/NAME (the same without a
length, ended by closing), /cut/NAME (its full length announced, half of it sent, then the
connection closed), /status/CODE (that status, no body), /redirect?to=PATH (302), /big?n=N&length=0|1
(N bytes made on the fly, with or without a length; chunked=1 sends them chunked), /seen (the requests
so far, as JSON), /echo (the request's headers, as JSON), /silent (a head announcing 10 bytes, then
nothing) and /hold (nothing at all after TLS), both until /release is asked or standard input closes.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import urllib.parse

folder = sys.argv[1]
seen = []
lock = threading.Lock()
released = threading.Event()


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates():
    ca_key, ca = os.path.join(folder, "feed-ca.key"), os.path.join(folder, "feed-ca.pem")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=feed test CA",
        "-keyout", ca_key, "-out", ca)
    key, csr, cert, ext = (os.path.join(folder, "feed." + e) for e in ("key", "csr", "pem", "ext"))
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=feed", "-keyout", key, "-out", csr)
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
        "-extfile", ext, "-out", cert)
    return ca, key, cert


class Feed(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", length=True, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def file(self, name):
        path = os.path.join(folder, os.path.basename(name))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        with lock:
            seen.append({"path": self.path, "accept": self.headers.get("Accept"),
                         "userAgent": self.headers.get("User-Agent")})
        parts = url.path.split("/", 2)[1:]
        kind, name = (parts + [""])[:2]
        if kind == "seen":
            with lock:
                return self.send(200, json.dumps(seen).encode(), content_type="application/json")
        if kind == "status":
            return self.send(int(name))
        if kind == "redirect":
            self.send_response(302)
            self.send_header("Location", query["to"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "release":
            released.set()
            return self.send(200)
        if kind == "echo":
            heard = {k.lower(): v for k, v in self.headers.items()}
            return self.send(200, json.dumps(heard).encode(), content_type="application/json")
        if kind in ("silent", "hold"):
            if kind == "silent":
                self.send_response(200)
                self.send_header("Content-Length", "10")
                self.end_headers()
                self.wfile.flush()
            released.wait(120)
            self.close_connection = True
            return
        if kind == "big" and query.get("chunked", ["0"])[0] == "1":
            n = int(query["n"][0])
            self.protocol_version = "HTTP/1.1"
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            block = bytes(64 * 1024)
            try:
                while n > 0:
                    piece = block[:min(n, len(block))]
                    self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                    n -= len(piece)
                self.wfile.write(b"0\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            self.close_connection = True
            return
        if kind == "big":
            n = int(query["n"][0])
            self.send_response(200)
            if query.get("length", ["1"])[0] == "1":
                self.send_header("Content-Length", str(n))
            self.end_headers()
            block = bytes(1024 * 1024)
            try:
                while n > 0:
                    self.wfile.write(block[:min(n, len(block))])
                    n -= len(block)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return
        body = self.file(name)
        if body is None:
            return self.send(404)
        if kind == "files":
            return self.send(200, body, content_type="application/json" if name.endswith(".json") else
                             "application/octet-stream")
        if kind == "nolength":
            return self.send(200, body, length=False)
        if kind == "cut":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        return self.send(404)


def main():
    ca, key, cert = make_certificates()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Feed)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "ca": ca}), flush=True)
    sys.stdin.read()
    released.set()
    server.shutdown()
    with lock:
        print(json.dumps(seen), flush=True)


main()
