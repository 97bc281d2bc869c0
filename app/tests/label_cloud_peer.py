#!/usr/bin/env python3
"""A cloud label service for the shelf-label tests, run inside a network namespace of its own.

Serves HTTPS on 10.99.0.1 with a certificate of a test CA it makes at start (the test trusts it
through SSL_CERT_FILE), and speaks the service's login: its own RSA key pair hands out the public
key, decrypts the password a login carries (PKCS #1 v1.5) and checks it and the account against
--account and --password. Prints one JSON line {"port", "ca"}, then serves until its standard
input closes.

Paths: GET /zk/user/getErpPublicKey, POST /zk/user/login (the service's); GET /_seen (how many
keys were fetched and the passwords the logins carried, decrypted), POST /_control {"key": "ec"}
(hand out an EC key instead of the RSA one).
"""
import argparse
import base64
import datetime
import http.server
import ipaddress
import json
import os
import shutil
import ssl
import sys
import tempfile
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.x509.oid import NameOID

HOST = "10.99.0.1"


def make_certificates(folder):
    now = datetime.datetime.now(datetime.timezone.utc)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "label cloud test CA")])
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name).public_key(ca_key.public_key())
          .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(hours=1))
          .not_valid_after(now + datetime.timedelta(days=1))
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .sign(ca_key, hashes.SHA256()))
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder().subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, HOST)]))
            .issuer_name(ca_name).public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(hours=1)).not_valid_after(now + datetime.timedelta(days=1))
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address(HOST))]), critical=False)
            .sign(ca_key, hashes.SHA256()))
    paths = {name: os.path.join(folder, name) for name in ("ca.pem", "cert.pem", "key.pem")}
    with open(paths["ca.pem"], "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(paths["cert.pem"], "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(paths["key.pem"], "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return paths


def spki_base64(public_key):
    der = public_key.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
    return base64.b64encode(der).decode()


class Cloud:
    def __init__(self, account, password):
        self.account = account
        self.password = password
        self.key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        self.ec_key = ec.generate_private_key(ec.SECP256R1())
        self.hand_out = "rsa"
        self.keys_fetched = 0
        self.logins = []
        self.lock = threading.Lock()


def answer(data=None, success=True, code=0, message=""):
    return {"success": success, "code": code, "message": message, "data": data}


def handler_for(cloud):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, status, value):
            body = json.dumps(value).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def body(self):
            length = int(self.headers.get("Content-Length", "0") or "0")
            return self.rfile.read(length) if length else b""

        def do_GET(self):
            with cloud.lock:
                if self.path == "/zk/user/getErpPublicKey":
                    cloud.keys_fetched += 1
                    key = cloud.key.public_key() if cloud.hand_out == "rsa" else cloud.ec_key.public_key()
                    self.send(200, answer(spki_base64(key)))
                elif self.path == "/_seen":
                    self.send(200, {"keys": cloud.keys_fetched, "logins": cloud.logins})
                else:
                    self.send(404, answer(success=False, code=404, message="no such path"))

        def do_POST(self):
            raw = self.body()
            with cloud.lock:
                if self.path == "/zk/user/login":
                    sent = json.loads(raw)
                    try:
                        plain = cloud.key.decrypt(base64.b64decode(sent["password"]), padding.PKCS1v15()).decode()
                    except Exception:
                        plain = None
                    cloud.logins.append(plain)
                    if sent.get("account") == cloud.account and plain == cloud.password and sent.get("loginType") == 3:
                        self.send(200, answer({"token": "tok-1", "currentUser": {"merchantId": 77}}))
                    else:
                        self.send(200, answer(success=False, code=10002, message="wrong account or password"))
                elif self.path == "/_control":
                    cloud.hand_out = json.loads(raw).get("key", "rsa")
                    self.send(200, {})
                else:
                    self.send(404, answer(success=False, code=404, message="no such path"))

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--account", required=True)
    parser.add_argument("--password", required=True)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="label-cloud-")
    paths = make_certificates(folder)
    cloud = Cloud(args.account, args.password)
    server = http.server.ThreadingHTTPServer((HOST, 0), handler_for(cloud))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(paths["cert.pem"], paths["key.pem"])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "ca": paths["ca.pem"]}), flush=True)
    sys.stdin.read()
    server.shutdown()
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
