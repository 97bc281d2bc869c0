"""A camera console on an address of the test's network namespace, as the console driver reaches
it: HTTPS with a test certificate, the integration API under its prefix, the API key checked on
every request, two cameras (one online), the NVR and version reads, JPEG stills and each camera's
low-quality stream address. A switch
makes every API path answer a web page with 200, as a console without its camera service does.

    console = FakeCameraConsole("10.99.0.1", 8443, key="k-123", folder=tmp)
    console.web_page = True
"""
import io
import json
import ssl
import subprocess
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from PIL import Image

PREFIX = "/proxy/protect/integration/v1"
KEY_HEADER = "X-API-Key"
CAMERAS = [
    {"id": "cam-door", "name": "Front door", "type": "G4 Bullet", "isConnected": True,
     "featureFlags": {"hasHdr": True, "hasMic": True, "hasSpeaker": False, "smartDetectTypes": ["person"]}},
    {"id": "cam-yard", "name": "Yard", "type": "G5 Flex", "state": "DISCONNECTED"},
]


def jpeg(width=640, height=360, colour=(200, 40, 40)):
    out = io.BytesIO()
    Image.new("RGB", (width, height), colour).save(out, "JPEG", quality=80)
    return out.getvalue()


class FakeCameraConsole:
    def __init__(self, host, port, key, folder):
        self.key = key
        self.web_page = False
        self.requests = []  # (method, path, key sent)
        self.lock = threading.Lock()
        cert, private = folder / "console.pem", folder / "console.key"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN={host}",
                        "-keyout", str(private), "-out", str(cert)], check=True, capture_output=True, timeout=60)
        console = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status, body, kind):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                sent = self.headers.get(KEY_HEADER)
                with console.lock:
                    console.requests.append(("GET", self.path, sent))
                if console.web_page:
                    return self.answer(200, b"<!doctype html><html><body>Console</body></html>", "text/html; charset=utf-8")
                if not self.path.startswith(PREFIX):
                    return self.answer(404, b"{}", "application/json")
                if sent != console.key:
                    return self.answer(401, b'{"error":"unauthorized"}', "application/json")
                path = self.path[len(PREFIX):]
                if path == "/cameras":
                    return self.answer(200, json.dumps(CAMERAS).encode(), "application/json")
                if path == "/nvrs":
                    return self.answer(200, json.dumps({"name": "Back room NVR"}).encode(), "application/json")
                if path == "/meta/info":
                    return self.answer(200, json.dumps({"applicationVersion": "5.0.34"}).encode(), "application/json")
                if path.startswith("/cameras/") and path.endswith("/rtsps-stream"):
                    camera = path.split("/")[2]
                    return self.answer(200, json.dumps({"low": f"rtsps://{host}:7441/{camera}-low", "high": None}).encode(), "application/json")
                if path.startswith("/cameras/") and path.endswith("/snapshot"):
                    return self.answer(200, jpeg(), "image/jpeg")
                return self.answer(404, b"{}", "application/json")

        self.server = ThreadingHTTPServer((host, port), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(cert), str(private))
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def keys_sent(self):
        with self.lock:
            return [sent for _, _, sent in self.requests]

    def close(self):
        self.server.shutdown()
        self.server.server_close()
