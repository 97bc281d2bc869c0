"""A stand-in for the maker's account service on 127.0.0.1: records every request and answers each
with the status it is told (200 until told otherwise). It serves at most `limit` requests, so a
program that posts in a loop cannot keep a test waiting."""
import json
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer


class FakeAccountService:
    def __init__(self, limit=50):
        self.status = 200
        self.requests = []
        self.lock = threading.Lock()
        service = self

        class Handler(BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("content-length") or 0)
                body = self.rfile.read(min(length, 1 << 20))
                with service.lock:
                    status = service.status
                    service.requests.append({"path": self.path, "contentType": self.headers.get("content-type"),
                                             "body": json.loads(body or b"null")})
                self.send_response(status)
                self.send_header("content-length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = HTTPServer(("127.0.0.1", 0), Handler)
        self.server.timeout = 1
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"

        def serve():
            while not self.stopping and len(self.seen()) < limit:
                self.server.handle_request()

        self.stopping = False
        self.thread = threading.Thread(target=serve, daemon=True)
        self.thread.start()

    def answer(self, status):
        with self.lock:
            self.status = status

    def seen(self):
        with self.lock:
            return list(self.requests)

    def close(self):
        self.stopping = True
        self.thread.join(timeout=5)
        self.server.server_close()
