#!/usr/bin/env python3
"""Four fake web mail services for the e-mail sender's tests, run inside a network namespace.

Serves HTTPS on 10.99.0.1 with a certificate from a CA of its own (made with openssl in the
folder given as the first argument). Each path speaks one service's shape, and answers as that
service does: its success form when the request has that service's authorisation header (with
the key given as the second argument) and body, else its own error form. Prints one JSON line
{"port", "ca"}, then serves until its standard input closes.

  POST /emails                       the "resend" shape
  POST /v3/mail/send                 the "sendgrid" shape
  POST /email                        the "postmark" shape
  POST /v3/<domain>/messages         the "mailgun" shape (a multipart form)
"""
import base64
import binascii
import email.parser
import email.policy
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading

FOLDER, KEY = sys.argv[1], sys.argv[2]


def run(*args):
    subprocess.run(args, check=True, capture_output=True)


def test_ca():
    ca_key, ca, key, csr, cert, ext = (os.path.join(FOLDER, n) for n in ("ca.key", "ca.pem", "server.key", "server.csr", "server.pem", "san.ext"))
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Corvanto test CA")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=10.99.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:10.99.0.1\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", ext)
    return ca, cert, key


class Wrong(Exception):
    pass


def need(condition, what):
    if not condition:
        raise Wrong(what)


def text(value):
    return isinstance(value, str)


def decodes(value):
    try:
        base64.b64decode(value, validate=True)
        return True
    except (binascii.Error, TypeError):
        return False


def only(body, required, optional):
    need(isinstance(body, dict), "the body is not a JSON object")
    for name in required:
        need(name in body, f"{name} is missing")
    for name in body:
        need(name in required or name in optional, f"{name} is not a member")


def resend(body):
    only(body, ("from", "to", "subject", "text"), ("html", "reply_to", "bcc", "attachments"))
    need(text(body["from"]) and text(body["subject"]) and text(body["text"]), "from, subject and text are texts")
    for name in ("to", "reply_to", "bcc"):
        if name in body:
            need(isinstance(body[name], list) and len(body[name]) == 1 and text(body[name][0]), f"{name} is a list of one address")
    for a in body.get("attachments", []):
        need(set(a) == {"filename", "content"} and decodes(a["content"]), "an attachment is a file name and Base64 content")


def sendgrid(body):
    only(body, ("personalizations", "from", "subject", "content"), ("reply_to", "attachments"))
    p = body["personalizations"]
    need(isinstance(p, list) and len(p) == 1 and set(p[0]) <= {"to", "bcc"} and len(p[0]["to"]) == 1 and text(p[0]["to"][0]["email"]), "one personalization with one to")
    need(text(body["from"].get("email")) and set(body["from"]) <= {"email", "name"}, "from is an email and a name")
    c = body["content"]
    need(c and c[0]["type"] == "text/plain" and all(set(x) == {"type", "value"} for x in c), "the plain text comes first")
    for a in body.get("attachments", []):
        need(set(a) == {"content", "filename", "type", "disposition"} and decodes(a["content"]) and a["disposition"] == "attachment", "an attachment")


def postmark(body):
    only(body, ("From", "To", "Subject", "TextBody", "MessageStream"), ("HtmlBody", "ReplyTo", "Bcc", "Attachments"))
    need(body["MessageStream"] == "outbound", "the stream is outbound")
    for a in body.get("Attachments", []):
        need(set(a) == {"Name", "Content", "ContentType"} and decodes(a["Content"]), "an attachment")


def mailgun(kind, raw):
    need(kind.startswith("multipart/form-data; boundary="), "the body is a multipart form")
    form = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(b"Content-Type: " + kind.encode() + b"\r\n\r\n" + raw)
    need(form.is_multipart() and not form.defects, "the form reads")
    fields, files = {}, []
    for part in form.iter_parts():
        name = part.get_param("name", header="content-disposition")
        if part.get_filename():
            files.append((name, part.get_filename(), part.get_content_type(), part.get_payload(decode=True)))
        else:
            fields[name] = part.get_payload(decode=True).decode()
    for name in ("from", "to", "subject", "text"):
        need(name in fields, f"{name} is missing")
    need(set(fields) <= {"from", "to", "subject", "text", "html", "h:Reply-To", "bcc"}, "a field is not one of the service's")
    need(all(f[0] == "attachment" and f[3].startswith(b"%PDF") for f in files), "the attachment is the PDF")
    return fields, files


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, kind="application/json"):
        data = body if isinstance(body, bytes) else json.dumps(body, separators=(",", ":")).encode()
        self.send_response(status)
        if data:
            self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0") or "0"))
        kind = self.headers.get("Content-Type", "")
        path = self.path
        try:
            if path == "/emails":
                if self.headers.get("Authorization") != f"Bearer {KEY}":
                    return self.send(401, {"statusCode": 401, "name": "validation_error", "message": "API key is invalid"})
                need(kind == "application/json", "the body is JSON")
                resend(json.loads(raw))
                return self.send(200, {"id": "re-4f2a9c"})
            if path == "/v3/mail/send":
                if self.headers.get("Authorization") != f"Bearer {KEY}":
                    return self.send(401, {"errors": [{"message": "The provided authorization grant is invalid, expired, or revoked", "field": None}]})
                need(kind == "application/json", "the body is JSON")
                sendgrid(json.loads(raw))
                return self.send(202, b"")
            if path == "/email":
                if self.headers.get("X-Postmark-Server-Token") != KEY:
                    return self.send(401, {"ErrorCode": 10, "Message": "The Server Token you provided in the X-Postmark-Server-Token request header was invalid."})
                need(kind == "application/json" and self.headers.get("Accept") == "application/json", "JSON both ways")
                body = json.loads(raw)
                postmark(body)
                return self.send(200, {"To": body["To"], "SubmittedAt": "2025-03-01T10:15:00Z", "MessageID": "pm-4f2a9c", "ErrorCode": 0, "Message": "OK"})
            if path.startswith("/v3/") and path.endswith("/messages"):
                if self.headers.get("Authorization") != "Basic " + base64.b64encode(f"api:{KEY}".encode()).decode():
                    return self.send(401, b"Forbidden", "text/plain")
                domain = path[len("/v3/"):-len("/messages")]
                mailgun(kind, raw)
                return self.send(200, {"id": f"<20250301101500.1@{domain}>", "message": "Queued. Thank you."})
            self.send(404, b"404 page not found", "text/plain")
        except (Wrong, ValueError, KeyError, TypeError, AttributeError, IndexError) as wrong:
            if path == "/v3/mail/send":
                self.send(400, {"errors": [{"message": str(wrong), "field": None}]})
            elif path == "/email":
                self.send(422, {"ErrorCode": 300, "Message": f"Invalid email request: {wrong}"})
            elif path.startswith("/v3/"):
                self.send(400, {"message": f"'{wrong}'"})
            else:
                self.send(422, {"statusCode": 422, "name": "validation_error", "message": str(wrong)})


def main():
    ca, cert, key = test_ca()
    server = http.server.ThreadingHTTPServer(("10.99.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "ca": ca}), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
