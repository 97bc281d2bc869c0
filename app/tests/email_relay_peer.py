#!/usr/bin/env python3
"""A web service for the e-mail relay's tests, run inside a network namespace of its own.

Serves plain HTTP on 10.99.0.1 (the namespace's loopback device carries that address), the same
paths again on a second port of it (another origin, for redirects away from a service), and keeps
a listener on 127.0.0.1 that only counts the connections it is offered, so a test can tell that
the relay never reached this machine's own services. Prints one JSON line with both ports, then
serves until its standard input closes.

Paths on 10.99.0.1: /status?code=N (that status, a small JSON body), /bytes?n=N (N bytes of
"a"), /badutf8 (bytes that are not UTF-8), /redirect?to=URL&code=N (302, or N, to URL), /echo (the method,
the headers as pairs and the body as JSON), /auth-reversed (the Authorization header read
backwards, so that a key the relay masks in answers can still be seen), /loopback-accepted (how many connections the
127.0.0.1 listener has been offered, as JSON).
"""
import http.server
import json
import socket
import sys
import threading
import urllib.parse

accepted = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, kind="application/json", extra=()):
        self.send_response(status)
        if kind is not None:
            self.send_header("Content-Type", kind)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        path = url.path
        # A web mail service's sending route under a base address of the test's choosing; a base
        # "/redirect/<code>/<escaped address>" redirects.
        if path.endswith("/emails"):
            path = path[: -len("/emails")]
            if path.startswith("/redirect/"):
                code, to = path[len("/redirect/"):].split("/", 1)
                query = {"code": [code], "to": [urllib.parse.unquote(to)]}
                path = "/redirect"
        if path == "/status":
            code = int(query["code"][0])
            self.send(code, json.dumps({"message": f"status {code}"}).encode())
        elif path == "/bytes":
            self.send(200, b"a" * int(query["n"][0]), "text/plain")
        elif path == "/badutf8":
            self.send(200, b"ok \xff\xfe end", "text/plain\x80")
        elif path == "/redirect":
            self.send(int(query.get("code", ["302"])[0]), b"", None, [("Location", query["to"][0])])
        elif path == "/echo":
            self.send(200, json.dumps({"method": self.command, "headers": [[k, v] for k, v in self.headers.items()],
                                       "body": body.decode("utf-8", "replace")}).encode())
        elif path == "/auth-reversed":
            self.send(200, json.dumps(self.headers.get("Authorization", "")[::-1]).encode())
        elif path == "/loopback-accepted":
            self.send(200, json.dumps(accepted).encode())
        else:
            self.send(404, b"{}")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = answer

    def do_HEAD(self):
        self.send(200, b"")


def count_loopback(listener):
    global accepted
    while True:
        connection, _ = listener.accept()
        accepted += 1
        connection.close()


def main():
    server = http.server.ThreadingHTTPServer(("10.99.0.1", 0), Handler)
    server.daemon_threads = True
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Thread(target=count_loopback, args=(listener,), daemon=True).start()
    other = http.server.ThreadingHTTPServer(("10.99.0.1", 0), Handler)
    other.daemon_threads = True
    threading.Thread(target=other.serve_forever, daemon=True).start()
    print(json.dumps({"http": server.server_address[1], "other": other.server_address[1],
                      "loopback": listener.getsockname()[1]}), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
