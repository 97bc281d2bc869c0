#!/usr/bin/env python3
"""A venue's back office on loopback: plain HTTP on 127.0.0.1, standard library only.

Serves /v2/info, /v2/pair (each code works once, then 410), /v2/config, /v2/catalog (its
`version` is the entity tag; a matching If-None-Match is 304), /v2/staff, /v2/labels/style (404
until a style is set; 304 on its tag), /v2/close, /v2/catalog/imports/{id} (PUT and GET; `review`
moves one on) and pictures:
/pictures/<name>.png (a small PNG), /pictures/missing (404), /pictures/page (text/html) and
/pictures/huge (9 MiB sent without a length, ended by closing), the loyalty holds
(/v2/loyalty/holds, DELETE /v2/loyalty/holds/{id}) and links (/v2/loyalty/links/{customerId}), and
the shelf-label state (PUT /v2/shelf-labels/state, kept in `shelf_states`). Every
request but /v2/info and /v2/pair needs the credential the last pairing issued, else 401
UNAUTHENTICATED; made with `many_venues=True`, every pairing's credential stays good, each naming its
own venue ("venue-1", "venue-2", … in pairing order), and the feeds (fake_backoffice_feeds.py) serve
each venue what the others pushed.

The test changes what it answers: `FakeBackoffice.set(path, status=…, body=…, headers=…,
times=…)` answers a path (without its query) so `times` times (None: until set again),
`codes(...)` adds pairing codes, and `seen()` lists every request with its method, path,
headers and body text.

Run as a program it prints one JSON line ({"port", "base"}) and then reads JSON lines on its
standard input, answering each with one line: {"set": path, "status", "body", "headers",
"times"}, {"unset": path}, {"codes": [...]}, {"catalog": document}, {"staff": answer}, {"style": document or
null}, {"holdPlan": {"answer": "held" | "refused", "available", "delay"}}, {"links": {customerId: url or null}},
{"holds": true} (answers the holds placed), {"shelfStates": true} (the shelf-label states put), {"seen": true}, {"pushed": true} (what each venue pushed, by venue
and kind), {"balance": [customerId, programId]}, {"change": change, "feed": feed}, {"down": bool}. At the end
of its input it prints the request log and stops.
"""
import copy
import http.server
import json
import secrets
import struct
import sys
import threading
import time
import urllib.parse
import zlib

from fake_backoffice_feeds import Feeds

PROTOCOL = "2.3.0"


def png(width=2, height=2):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def good_config():
    return {
        "protocolVersion": PROTOCOL,
        "identity": {"backofficeId": "bo-1", "organizationId": "org-1", "legalEntityId": "le-1",
                     "venueId": "venue-1", "installationId": "inst-1", "stockLocationIds": []},
        "capabilities": {"customers": {"version": 1}, "labelStyle": {"version": 1},
                         "catalogImport": {"version": 1}},
        "connection": {"id": "conn-1", "name": "Front till",
                       "venue": {"id": "venue-1", "name": "Café Rosa",
                                 "brands": [{"slug": "rosa", "name": {"en": "Rosa", "fr": "Rose"}}]}},
        "timezone": "Europe/Paris",
        "country": "FR",
        "currency": "EUR",
        "currencyDigits": 2,
        "vatRateBp": 2000,
        "businessDate": {"rolloverHour": 5},
        "channels": ["dine_in", "takeaway"],
        "dayparts": [{"id": "lunch", "start": "11:00", "end": "15:00"}],
        "legalEntity": {"name": {"en": "Rosa SAS"}, "companyId": "FR123"},
    }


def good_catalog():
    return {"version": "cat-1", "brands": [{"brand": "rosa", "sections": [
        {"id": "mains", "title": {"en": "Mains"}, "items": [
            {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 650, "allergens": ["celery"],
             "imageUrl": "http://127.0.0.1/pictures/soup.png"},
            {"id": "bread", "name": {"en": "Bread"}, "priceMinor": 200}]}]}]}


def good_staff():
    return {"staff": [{"id": "bo-ana", "name": "Ana", "role": "manager"},
                      {"id": "bo-tom", "name": "Tom", "role": "waiter", "avatarUrl": None}],
            "roles": [{"role": "manager", "label": "Manager", "bundle": "manager"},
                      {"role": "waiter", "label": "Waiter", "bundle": "waiter"}]}


class FakeBackoffice:
    def __init__(self, many_venues=False):
        self.lock = threading.Lock()
        self.many_venues = many_venues
        self.venues = {}
        self.feeds = Feeds()
        self.log = []
        self.answers = {}
        self.unused_codes = set()
        self.credential = None
        self.info = {"protocolVersions": [PROTOCOL]}
        self.config = good_config()
        self.catalog = good_catalog()
        self.staff = good_staff()
        self.style = None
        self.closes = {}
        self.imports = {}
        # Loyalty holds and links: how the next holds are answered, the holds placed and the
        # members' links.
        self.hold_plan = {"answer": "held"}
        self.holds = {}
        self.links = {}
        # Every shelf-label state put, in order.
        self.shelf_states = []
        fake = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                fake.serve(self)

            do_POST = do_PUT = do_DELETE = do_GET

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.base = f"http://127.0.0.1:{self.port}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    # --- what the test changes -------------------------------------------------------------
    def set(self, path, status=200, body=None, headers=None, times=None):
        with self.lock:
            self.answers[path] = {"status": status, "body": body, "headers": headers or {}, "times": times}

    def codes(self, *codes):
        with self.lock:
            self.unused_codes.update(codes)

    def seen(self):
        with self.lock:
            return copy.deepcopy(self.log)

    # --- serving ---------------------------------------------------------------------------
    def serve(self, request):
        length = int(request.headers.get("Content-Length") or 0)
        body = request.rfile.read(length).decode("utf-8", "replace") if length else ""
        path = request.path.split("?", 1)[0]
        with self.lock:
            self.log.append({"method": request.command, "path": request.path,
                             "headers": {k: v for k, v in request.headers.items()}, "body": body})
            planned = self.answers.get(path)
            if planned is not None and planned["times"] is not None:
                planned["times"] -= 1
                if planned["times"] <= 0:
                    del self.answers[path]
        if path == "/pictures/huge":
            return self.huge(request)
        if planned is not None:
            return self.send(request, planned["status"], planned["body"], planned["headers"])
        status, answer, headers = self.answer(request, path, body)
        self.send(request, status, answer, headers)

    def answer(self, request, path, body):
        if path == "/v2/info":
            return 200, self.info, {}
        if path == "/v2/pair" and request.command == "POST":
            try:
                code = json.loads(body).get("code")
            except (ValueError, AttributeError):
                code = None
            with self.lock:
                if code not in self.unused_codes:
                    return 410, error("PAIRING_INVALID", "code is used, expired, or unknown"), {}
                self.unused_codes.discard(code)
                self.credential = "cred-" + secrets.token_hex(16)
                self.venues[self.credential] = f"venue-{len(self.venues) + 1}"
                connection = copy.deepcopy(self.config["connection"])
                return 200, {"credential": self.credential, "installationId": "inst-1",
                             "connection": connection}, {}
        if path.startswith("/pictures/"):
            if path == "/pictures/missing":
                return 404, error("NOT_FOUND", "no such picture"), {}
            if path == "/pictures/page":
                return 200, b"<html><body>not a picture</body></html>", {"Content-Type": "text/html"}
            return 200, png(), {"Content-Type": "image/png"}
        presented = request.headers.get("Authorization", "").removeprefix("Bearer ")
        if self.credential is None or (presented != self.credential and not (self.many_venues and presented in self.venues)):
            return 401, error("UNAUTHENTICATED", "unknown credential"), {}
        venue = self.venues.get(presented)
        if path == "/v2/config":
            return 200, self.config, {}
        if path == "/v2/catalog":
            tag = self.catalog.get("version")
            if tag is not None and request.headers.get("If-None-Match") == tag:
                return 304, None, {}
            return 200, self.catalog, {"ETag": str(tag)}
        if path == "/v2/staff":
            return 200, self.staff, {}
        if path == "/v2/labels/style":
            if self.style is None:
                return 404, error("NOT_OFFERED", "no label style"), {}
            tag = self.style.get("version")
            if request.headers.get("If-None-Match") == tag:
                return 304, None, {}
            return 200, self.style, {"ETag": tag}
        if path == "/v2/close" and request.command == "POST":
            close = json.loads(body)
            self.closes[close.get("businessDate")] = close
            return 200, {"businessDate": close.get("businessDate"), "warnings": []}, {}
        imported = self.import_answer(request, path, body)
        if imported is not None:
            return imported
        loyalty = self.loyalty_answer(request, path, body)
        if loyalty is not None:
            return loyalty
        shelf = self.shelf_state_answer(request, path, body)
        if shelf is not None:
            return shelf
        fed = self.feeds.answer(request.command, path, request.path.partition("?")[2], body, venue)
        if fed is not None:
            return fed[0], fed[1], {}
        return 404, error("NOT_FOUND", f"nothing at {path}"), {}

    # --- the venue's own catalog sent for review ---------------------------------------------
    def import_answer(self, request, path, body):
        """PUT /v2/catalog/imports/{id} keeps the body (a repeat under the same id is the same
        import, its state kept) and answers {state, version}; GET answers the import's state, 404
        for an id never sent. The test moves an import on with `review(id, state)`."""
        if not path.startswith("/v2/catalog/imports/"):
            return None
        key = urllib.parse.unquote(path.rsplit("/", 1)[1])
        with self.lock:
            if request.command == "PUT":
                try:
                    sent = json.loads(body)
                except ValueError:
                    return 400, error("VALIDATION", "the import is not JSON"), {}
                if not isinstance(sent, dict) or not isinstance(sent.get("catalog"), dict) or not sent.get("currency"):
                    return 422, error("VALIDATION", "an import names its currency and holds a catalog"), {}
                kept = self.imports.get(key)
                self.imports[key] = {"body": sent, "state": kept["state"] if kept else "received",
                                     "version": kept["version"] if kept else "1"}
            elif request.command != "GET":
                return 405, error("METHOD_NOT_ALLOWED", "PUT or GET"), {}
            held = self.imports.get(key)
            if held is None:
                return 404, error("NOT_FOUND", "no such import"), {}
            return 200, {"id": key, "state": held["state"], "version": held["version"]}, {}

    def review(self, key, state, version=None):
        with self.lock:
            held = self.imports[key]
            held["state"] = state
            held["version"] = version or str(int(held["version"]) + 1)

    # --- loyalty holds and links -----------------------------------------------------------
    def loyalty_answer(self, request, path, body):
        """Holds: held (for 15 minutes), 409 INSUFFICIENT_BALANCE with the planned `available`,
        or an answer only after `delay` seconds; DELETE releases one. Links: 404 for none."""
        if path == "/v2/loyalty/holds" and request.command == "POST":
            try:
                asked = json.loads(body)
            except ValueError:
                return 400, error("BAD_REQUEST", "the hold is not JSON"), {}
            with self.lock:
                plan = dict(self.hold_plan)
            if plan.get("delay"):
                time.sleep(float(plan["delay"]))
            if plan.get("answer") == "refused":
                failure = error("INSUFFICIENT_BALANCE", "not enough units across venues")
                failure["error"]["details"] = {"available": plan.get("available")}
                return 409, failure, {}
            expires = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + 900))
            with self.lock:
                self.holds[asked.get("holdId")] = {**asked, "state": "held", "expiresAt": expires}
            return 200, {"holdId": asked.get("holdId"), "expiresAt": expires}, {}
        if path.startswith("/v2/loyalty/holds/") and request.command == "DELETE":
            key = urllib.parse.unquote(path.rsplit("/", 1)[1])
            with self.lock:
                hold = self.holds.get(key)
                if hold is None:
                    return 404, error("NOT_FOUND", "no such hold"), {}
                hold["state"] = "released"
            return 200, {"holdId": key, "state": "released"}, {}
        if path.startswith("/v2/loyalty/links/") and request.command == "GET":
            key = urllib.parse.unquote(path.rsplit("/", 1)[1])
            with self.lock:
                url = self.links.get(key)
            if url is None:
                return 404, error("NOT_FOUND", "no link for this guest"), {}
            return 200, {"url": url}, {}
        return None

    # --- the shelf-label state ---------------------------------------------------------------
    def shelf_state_answer(self, request, path, body):
        """PUT /v2/shelf-labels/state: {revision (integer), connections: [{id, system, working,
        problem, since, labels: [{code, standing, items, …}]}]}, at most 20 connections of at most
        10,000 labels; kept in `shelf_states` in the order received. Anything else is 400."""
        if path != "/v2/shelf-labels/state":
            return None
        if request.command != "PUT":
            return 405, error("METHOD_NOT_ALLOWED", "the shelf-label state is put"), {}
        try:
            state = json.loads(body)
        except ValueError:
            return 400, error("BAD_REQUEST", "the state is not JSON"), {}
        connections = state.get("connections") if isinstance(state, dict) else None
        good = (isinstance(state, dict) and isinstance(state.get("revision"), int) and isinstance(connections, list)
                and len(connections) <= 20 and all(
                    isinstance(c, dict) and isinstance(c.get("id"), str) and isinstance(c.get("system"), str)
                    and isinstance(c.get("working"), bool) and isinstance(c.get("labels"), list)
                    and len(c["labels"]) <= 10000
                    and all(isinstance(l, dict) and isinstance(l.get("code"), str) and isinstance(l.get("items"), list)
                            for l in c["labels"])
                    for c in connections))
        if not good:
            return 400, error("BAD_REQUEST", "the shelf-label state is not one"), {}
        with self.lock:
            self.shelf_states.append(state)
        return 200, {"ok": True}, {}

    def send(self, request, status, answer, headers):
        if isinstance(answer, (bytes, bytearray)):
            data = bytes(answer)
        elif answer is None:
            data = b""
        elif isinstance(answer, str):
            data = answer.encode()
        else:
            data = json.dumps(answer).encode()
        request.send_response(status)
        kinds = {k.lower() for k in headers}
        if "content-type" not in kinds and data and not isinstance(answer, (bytes, bytearray, str)):
            request.send_header("Content-Type", "application/json")
        for name, value in headers.items():
            request.send_header(name, value)
        if status != 304:
            request.send_header("Content-Length", str(len(data)))
        request.end_headers()
        if status != 304:
            request.wfile.write(data)

    def huge(self, request):
        request.send_response(200)
        request.send_header("Content-Type", "image/png")
        request.send_header("Connection", "close")
        request.end_headers()
        block = b"\0" * 65536
        try:
            for _ in range(9 * 16):
                request.wfile.write(block)
        except OSError:
            pass
        request.close_connection = True


def pair_from_tab(program, fake, code):
    """Pairs from Settings → Backoffice, already open, as staff do: the address, the code, Pair."""
    program.click("button", "Connect a backoffice…")
    program.find("textbox", "Backoffice address (https://…)").send_keys(fake.base)
    program.find("textbox", "Pairing code").send_keys(code)
    program.leave_field()
    program.click("button", "Pair")
    program.wait_text("Paired with Café Rosa")


def error(code, message):
    return {"error": {"code": code, "message": message}}


def main():
    fake = FakeBackoffice()
    print(json.dumps({"port": fake.port, "base": fake.base}), flush=True)
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        order = json.loads(line)
        reply = {"ok": True}
        if "set" in order:
            fake.set(order["set"], order.get("status", 200), order.get("body"), order.get("headers"), order.get("times"))
        elif "unset" in order:
            with fake.lock:
                fake.answers.pop(order["unset"], None)
        elif "codes" in order:
            fake.codes(*order["codes"])
        elif "catalog" in order:
            fake.catalog = order["catalog"]
        elif "config" in order:
            fake.config = order["config"]
        elif "info" in order:
            fake.info = order["info"]
        elif "staff" in order:
            fake.staff = order["staff"]
        elif "style" in order:
            fake.style = order["style"]
        elif "holdPlan" in order:
            with fake.lock:
                fake.hold_plan = order["holdPlan"]
        elif "links" in order:
            with fake.lock:
                fake.links.update(order["links"])
                fake.links = {k: v for k, v in fake.links.items() if v is not None}
        elif "holds" in order:
            with fake.lock:
                reply = {"holds": copy.deepcopy(fake.holds)}
        elif "seen" in order:
            reply = {"seen": fake.seen()}
        elif "pushed" in order:
            reply = {"pushed": fake.feeds.pushes()}
        elif "balance" in order:
            reply = {"balance": fake.feeds.balance(*order["balance"])}
        elif "shelfStates" in order:
            with fake.lock:
                reply = {"shelfStates": copy.deepcopy(fake.shelf_states)}
        elif "down" in order:
            fake.feeds.down = bool(order["down"])
        elif "change" in order:
            fake.feeds.add_change(order["feed"], order["change"])
        print(json.dumps(reply), flush=True)
    print(json.dumps({"seen": fake.seen()}), flush=True)
    fake.stop()


if __name__ == "__main__":
    main()
