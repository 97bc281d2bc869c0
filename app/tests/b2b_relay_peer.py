#!/usr/bin/env python3
"""The revenue service's hosts for the documents' relay tests, inside a network namespace.

Serves https on 10.99.0.1 with the certificate and key given as arguments (the test's own
authority signs them for the service's host names, which the namespace's hosts file maps to that
address), and keeps a listener on 10.99.0.2, where an unlisted host name points, that only counts
the connections it is offered. Prints one JSON line with both ports, then serves until its
standard input closes.

Paths: /echo (the method, the Host header and the body as JSON), /raw (the body as it came),
/reversed (the body read backwards, as a JSON text), /redirect?to=URL (302 to
URL), /unlisted-accepted (how many connections the 10.99.0.2 listener has been offered).
"""
import http.server
import json
import socket
import ssl
import sys
import threading
import urllib.parse

accepted = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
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
        if url.path == "/echo":
            self.send(200, json.dumps({"method": self.command, "host": self.headers.get("Host"),
                                       "body": body.decode("utf-8", "replace")}).encode())
        elif url.path == "/raw":
            self.send(200, body)
        elif url.path == "/reversed":
            self.send(200, json.dumps(body.decode("utf-8", "replace")[::-1]).encode())
        elif url.path == "/redirect":
            self.send(302, b"", [("Location", query["to"][0])])
        elif url.path == "/unlisted-accepted":
            self.send(200, json.dumps(accepted).encode())
        else:
            self.send(404, b"{}")

    do_GET = do_POST = answer


def count_unlisted(listener):
    global accepted
    while True:
        connection, _ = listener.accept()
        accepted += 1
        connection.close()


def main():
    server = http.server.ThreadingHTTPServer(("10.99.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    listener = socket.socket()
    listener.bind(("10.99.0.2", 0))
    listener.listen(16)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Thread(target=count_unlisted, args=(listener,), daemon=True).start()
    print(json.dumps({"https": server.server_address[1], "unlisted": listener.getsockname()[1]}), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
