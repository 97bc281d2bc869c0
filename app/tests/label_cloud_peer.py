#!/usr/bin/env python3
"""A cloud label service for the shelf-label tests, run inside a network namespace of its own.

Serves HTTPS on 10.99.0.1 with a certificate of a test CA it makes at start (the test trusts it
through SSL_CERT_FILE), and speaks the service's login: its own RSA key pair hands out the public
key, decrypts the password a login carries (PKCS #1 v1.5) and checks it and the account against
--account and --password. Prints one JSON line {"port", "ca"}, then serves until its standard
input closes.

Paths: the service's login (GET /zk/user/getErpPublicKey, POST /zk/user/login) and its label
routes: the models (with colour modes and OEM codes), the store's labels over pages (--labels of
them, "AB-12" among them, its first label "L0001"), the bind lookup (13023 for "OTHER-1", 13040 for
any code the store does not hold), uploads (kept and decoded with Pillow), binds and unbinds, the
push log (each upload gets the status /_control set for its label, 2 when none) and the LED calls.
A token expires once, with a 401, on the request /_control {"expire": true} names next.

GET /_seen answers what the cloud saw: keys fetched, the passwords the logins carried (decrypted),
uploads (label, push id, size, the colours in the picture), binds, unbinds and LED calls. POST
/_control takes {"key": "ec"} (hand out an EC key instead of the RSA one), {"status": {code: n}}
and {"expire": true}.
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
import urllib.parse
import io

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.x509.oid import NameOID

try:
    from PIL import Image
except ImportError:  # the login test needs no pictures
    Image = None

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


MODELS = [
    {"model": "M1", "oemModel": "OEM-1", "color": 1, "size": 2.9, "width": 296, "height": 128},
    {"model": "M2", "color": 5, "size": 4.2, "width": 400, "height": 300},
    {"model": "M9", "color": 7, "size": 7.5, "width": 800, "height": 480},
]
OTHER_STORE = "OTHER-1"
PAGE = 200


class Cloud:
    def __init__(self, account, password, labels=450):
        self.account = account
        self.password = password
        codes = ["AB-12"] + [f"L{n:04d}" for n in range(1, labels)]
        self.labels = [{"barCode": code, "bindState": 0, "model": "OEM-1" if n % 2 else "M1", "state": 1,
                        "battery": 80, "signal": -60, "lastHeard": "2026-12-30 10:00:00"}
                       for n, code in enumerate(codes)]
        self.bound = {}  # label code -> item code
        self.statuses = {}
        self.log = []
        self.uploads = []
        self.binds = []
        self.unbinds = []
        self.leds = []
        self.expire = False
        self.token = 0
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

        def authorised(self):
            # The next authenticated request after {"expire": true} finds its token gone.
            if self.headers.get("Authorization") != f"tok-{cloud.token}" or cloud.expire:
                cloud.expire = False
                self.send(401, answer(success=False, code=401, message="token expired"))
                return False
            return True

        def do_GET(self):
            with cloud.lock:
                path = urllib.parse.urlsplit(self.path).path
                if path == "/zk/pricetagModel/getAll":
                    if self.authorised():
                        self.send(200, answer(MODELS))
                elif path == "/zk/store/storeList":
                    if self.authorised():
                        self.send(200, answer([{"storeId": 5, "storeName": " Main shop "}, {"storeId": 6, "storeName": ""}]))
                elif self.path == "/zk/user/getErpPublicKey":
                    cloud.keys_fetched += 1
                    key = cloud.key.public_key() if cloud.hand_out == "rsa" else cloud.ec_key.public_key()
                    self.send(200, answer(spki_base64(key)))
                elif self.path == "/_seen":
                    self.send(200, {"keys": cloud.keys_fetched, "logins": cloud.logins, "uploads": cloud.uploads,
                                    "binds": cloud.binds, "unbinds": cloud.unbinds, "leds": cloud.leds})
                else:
                    self.send(404, answer(success=False, code=404, message="no such path"))

        def labels_route(self, path, query, raw):
            known = {row["barCode"].upper(): row for row in cloud.labels}
            if path == "/zk/erp/esl/adminBusinessInfoList":
                page = int(json.loads(raw).get("currentPage", 1))
                rows = cloud.labels[(page - 1) * PAGE:page * PAGE]
                return answer({"list": rows, "totalPage": (len(cloud.labels) + PAGE - 1) // PAGE})
            if path == "/zk/bind/geyPriceTagByPriceTagBarCode":
                code = str(json.loads(raw).get("priceTagBarCode", "")).upper()
                if code == OTHER_STORE:
                    return answer(success=False, code=13023, message="the label belongs to another store")
                if code not in known:
                    return answer(success=False, code=13040, message="no such label")
                item = cloud.bound.get(code)
                return answer({"itemBarCodes": [item] if item else []})
            if path == "/zk/item/uploadPicItem":
                return self.upload(query, raw)
            if path == "/zk/bind/bindItemPriceTag/1":
                sent = json.loads(raw)
                cloud.binds.append(sent)
                cloud.bound[str(sent["priceTagCode"]).upper()] = sent["itemBarCode"]
                return answer(None)
            if path == "/zk/bind/batchUnbind":
                for bind in json.loads(raw).get("tagItemBinds", []):
                    cloud.unbinds.append(bind["eslBarcode"])
                    cloud.bound.pop(str(bind["eslBarcode"]).upper(), None)
                return answer(None)
            if path == "/zk/erp/log/listLog":
                page, size = int(query.get("page", ["0"])[0]), int(query.get("size", ["500"])[0])
                newest = sorted(cloud.log, key=lambda e: e["feedBackTime"], reverse=True)
                return answer({"list": newest[page * size:(page + 1) * size]})
            if path == "/zk/led/executeLedByBarCodes":
                cloud.leds.append(json.loads(raw))
                return answer(None)
            return None

        def upload(self, query, raw):
            boundary = self.headers.get("Content-Type", "").split("boundary=")[-1].encode()
            part = raw.split(b"--" + boundary)[1]
            picture = part.split(b"\r\n\r\n", 1)[1].rsplit(b"\r\n", 1)[0]
            seen = {"barCode": query["barCode"][0], "pushId": query["itemTitle"][0], "picSize": query["picSize"][0],
                    "modelColor": query["modelColor"][0]}
            if Image is not None:
                image = Image.open(io.BytesIO(picture)).convert("RGB")
                seen["width"], seen["height"] = image.size
                seen["colours"] = sorted({"#%02x%02x%02x" % c for _, c in image.getcolors(1 << 20)})
            cloud.uploads.append(seen)
            code = seen["barCode"][1:]
            moment = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S.%f")
            cloud.log.append({"feedBackTime": moment, "priceTagCode": code, "status": cloud.statuses.get(code, 2),
                              "itemTitles": [seen["pushId"]]})
            return answer(None)

        def do_POST(self):
            raw = self.body()
            with cloud.lock:
                split = urllib.parse.urlsplit(self.path)
                if split.path.startswith("/zk/") and split.path != "/zk/user/login":
                    if self.authorised():
                        said = self.labels_route(split.path, urllib.parse.parse_qs(split.query), raw)
                        self.send(200 if said is not None else 404, said or answer(success=False, code=404, message="no such path"))
                    return
                if self.path == "/zk/user/login":
                    sent = json.loads(raw)
                    try:
                        plain = cloud.key.decrypt(base64.b64decode(sent["password"]), padding.PKCS1v15()).decode()
                    except Exception:
                        plain = None
                    cloud.logins.append(plain)
                    if sent.get("account") == cloud.account and plain == cloud.password and sent.get("loginType") == 3:
                        cloud.token += 1
                        self.send(200, answer({"token": f"tok-{cloud.token}", "currentUser": {"merchantId": 77}}))
                    else:
                        self.send(200, answer(success=False, code=10002, message="wrong account or password"))
                elif self.path == "/_control":
                    control = json.loads(raw)
                    cloud.hand_out = control.get("key", cloud.hand_out)
                    cloud.statuses.update({k.upper(): int(v) for k, v in control.get("status", {}).items()})
                    cloud.expire = cloud.expire or control.get("expire", False)
                    self.send(200, {})
                else:
                    self.send(404, answer(success=False, code=404, message="no such path"))

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--account", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--labels", type=int, default=450)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="label-cloud-")
    paths = make_certificates(folder)
    cloud = Cloud(args.account, args.password, args.labels)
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
