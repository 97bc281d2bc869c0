"""A stand-in for the order bridge on loopback: the HTTP operations under /delivery/ and the live
stream at /ws, over http or, with a certificate, https, on one port.

It keeps orders and their states, records every request, gives sessions of a chosen lifetime and
answers 401 to unknown credentials or tokens. On command it answers 403 `venue_out_of_scope`
(closing that venue's sockets with 4403) or 429 with `retry-after`. A second accept or reject is
409 `conflict`, a bad body 400 `validation`, and anything it does not know 501. It serves courier
bookings (`already_booked`, pages of 200) and pushes the events a test gives.

In a test: `bridge = FakeOrderBridge(); bridge.start()` (its `base_url`), then `bridge.stop()`.
As a peer process: `fake_order_bridge.py [--cert FILE --key FILE] [--lifetime SECONDS]` prints
{"baseUrl", "port"} on its first line, then takes one JSON command a line on its standard input
({"op": ...}, answered by one line) until the input ends, when it prints every request it saw.
"""
import asyncio
import base64
import copy
import datetime
import hashlib
import json
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import uuid

WS_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
TERMINAL = {"rejected", "cancelled", "failed", "completed"}
PAGE = 200
# Bounds on what one request may make the fake read.
LONGEST_HEAD = 64 * 1024
LONGEST_BODY = 4 * 1024 * 1024
# A photo upload may carry this much; one byte more is refused.
LONGEST_PHOTO = 10_485_760
MENU_PAGE = 100


def _whole(value, least):
    return isinstance(value, int) and not isinstance(value, bool) and value >= least


def _measure_problem(measure):
    if not isinstance(measure, dict):
        return "a measure is not an object"
    quantity = measure.get("quantity")
    if isinstance(quantity, bool) or not isinstance(quantity, (int, float)) or quantity <= 0:
        return "a measure's quantity is not above 0"
    if measure.get("unit") not in ("g", "kg", "ml", "l"):
        return "a measure's unit is none of g, kg, ml, l"
    return None


def picked_problem(picked):
    """What is wrong with a list of picked lines, as a platform would refuse it; None when nothing is."""
    if not isinstance(picked, list):
        return "picked is not a list"
    for line in picked:
        if not isinstance(line, dict) or not isinstance(line.get("externalId"), str) or not line["externalId"]:
            return "a picked line names no externalId"
        if not _whole(line.get("amount"), 0):
            return "a picked line's amount is not a whole number of 0 or more"
        if "measure" in line and (problem := _measure_problem(line["measure"])):
            return problem
        replacement = line.get("replacement")
        if replacement is None:
            continue
        if not isinstance(replacement, dict) or not isinstance(replacement.get("sku"), str) or not replacement["sku"]:
            return "a replacement names no sku"
        if "name" in replacement and not isinstance(replacement["name"], str):
            return "a replacement's name is not a text"
        if not _whole(replacement.get("quantity"), 1) or not _whole(replacement.get("unitPriceMinor"), 0):
            return "a replacement's quantity or price is not a whole number in range"
        if "measure" in replacement and (problem := _measure_problem(replacement["measure"])):
            return problem
    return None


def iso(moment):
    return moment.astimezone(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def now():
    return datetime.datetime.now(datetime.timezone.utc)


class Refusal(Exception):
    def __init__(self, status, code, message, reason=None, headers=None, raw=None):
        super().__init__(message)
        self.status, self.code, self.message, self.reason = status, code, message, reason
        self.headers = headers or {}
        self.raw = raw

    def body(self):
        if self.raw is not None:
            return self.raw
        out = {"error": self.message, "code": self.code}
        if self.reason:
            out["reason"] = self.reason
        return out


class Socket:
    """One accepted stream socket: its venue, whether it authenticated, its writer."""

    def __init__(self, venue, writer):
        self.venue, self.writer, self.authed, self.closed = venue, writer, False, False

    async def send_frame(self, opcode, payload):
        if self.closed:
            return
        header = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            header += bytes([n])
        elif n < 65536:
            header += bytes([126]) + struct.pack("!H", n)
        else:
            header += bytes([127]) + struct.pack("!Q", n)
        try:
            self.writer.write(header + payload)
            await self.writer.drain()
        except (ConnectionError, RuntimeError):
            self.closed = True

    async def send_text(self, text):
        await self.send_frame(1, text.encode())

    async def close(self, code, reason=""):
        if self.closed:
            return
        await self.send_frame(8, struct.pack("!H", code) + reason.encode())
        self.closed = True
        try:
            self.writer.close()
        except RuntimeError:
            pass


class FakeOrderBridge:
    def __init__(self, cert=None, key=None, lifetime_seconds=3600):
        self.cert, self.key = cert, key
        self.lifetime = lifetime_seconds
        self.lock = threading.Lock()
        self.requests = []
        self.orders = {}            # id -> bridge order
        self.updated = {}           # id -> updatedAt
        self.devices = {}           # deviceId -> deviceSecret
        self.enrollment_keys = {}   # key -> venues
        self.enroll_answer = None   # (status, body) given by the test, instead of the keys
        self.tokens = {}            # sessionToken -> expiry
        self.refresh_tokens = {}    # refreshToken -> deviceId
        self.out_of_scope = set()
        self.throttled = 0
        self.retry_after = None
        self.listings = {}          # venue -> [listing]
        self.providers = {}         # venue -> [provider]
        self.paces = {}             # (venue, platform) -> the pace last set
        self.mappings = {}          # (venue, platform) -> [{externalItemId, posVariantId}]
        self.catalog_edits = []     # every {venue, platform, items} sent to a listing's catalog
        self.platform_menus = {}    # (venue, platform) -> the platform's own items, as getPlatformMenu reads them
        self.platform_categories = {}  # (venue, platform) -> the platform's category tree, where the test gives one
        self.price_delays = {}      # (venue, platform) -> seconds before an edited price shows in the menu
        self.pending_prices = []    # (due, venue, platform, sku, priceMinor) not shown yet
        self.catalog_refusals = {}  # (venue, platform) -> message: catalog edits there are refused
        self.unreadable = set()  # order ids the platform cannot be asked about afresh
        self.credentials = {}       # (venue, platform) -> {credentials, externalIds} last stored
        self.credential_checks = {} # (venue, platform) -> what the platform's check answers, as the test sets it
        self.reconcile_by_name = False  # a bridge that also matches products by name alone
        self.bookings = {}          # id -> booking
        self.publishes = []         # every {venue, platform, body} published
        self.publish_answer = None  # (status, body) the next publications get, instead of the default
        self.last_publish = {}      # (venue, platform) -> lastPublish
        self.photos = {}            # id -> (content type, bytes)
        self.menu_ops = []          # every {venue, platform, ops} authored
        self.token_devices = {}     # sessionToken -> deviceId
        self.adjustments = {}       # (venue, platform) -> [settlement adjustment], in the bridge's order
        self.sockets = []
        self.loop = None
        self.server = None
        self.port = None
        self.greeted = 0
        self.venue_names = {}       # venue -> the name the bridge gives it
        self.location_id = None     # the site an enrolment answers with
        self.org = None             # {id, displayName}: the organisation a session names
        self.contract_version = "0.3.1"
        self.platform_settings = {}  # (venue, platform) -> the listing's settings as patched

    # ---- the test's side ----------------------------------------------------------------

    @property
    def base_url(self):
        return f"{'https' if self.cert else 'http'}://127.0.0.1:{self.port}"

    def start(self):
        ready = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self.thread.start()
        if not ready.wait(30):
            raise RuntimeError("the fake order bridge did not start")
        return self

    def stop(self):
        if self.loop:
            self._call(self._shutdown())
            self.loop.call_soon_threadsafe(self.loop.stop)
            self.thread.join(10)

    def enrol_device(self, device_id="dev-1", secret="sekret-1"):
        with self.lock:
            self.devices[device_id] = secret
        return {"deviceId": device_id, "deviceSecret": secret}

    def add_order(self, order):
        with self.lock:
            self.orders[order["id"]] = copy.deepcopy(order)
            self.updated[order["id"]] = iso(now())

    def order_state(self, order_id):
        with self.lock:
            return self.orders[order_id]["state"]

    def set_state(self, order_id, state, reason=None):
        with self.lock:
            self.orders[order_id]["state"] = state
            if reason:
                self.orders[order_id]["stateReason"] = reason
            self.updated[order_id] = iso(now())

    def push(self, venue, event):
        """Sends the event to every authenticated socket of the venue."""
        self._call(self._push(venue, json.dumps(event)))

    def push_created(self, order):
        self.add_order(order)
        self.push(order["venueId"], {"type": "order.created", "venueId": order["venueId"], "order": order,
                                     "serverTime": iso(now())})

    def push_updated(self, venue, order_id, state, reason=None):
        self.set_state(order_id, state, reason)
        event = {"type": "order.updated", "venueId": venue, "orderId": order_id, "state": state,
                 "serverTime": iso(now())}
        if reason:
            event["reason"] = reason
        self.push(venue, event)

    def add_adjustment(self, venue, platform, adjustment):
        """A deduction the platform sent after an order was finished, as the bridge received it."""
        with self.lock:
            self.adjustments.setdefault((venue, platform), []).append(copy.deepcopy(adjustment))

    def set_listings(self, venue, listings):
        """The venue's listings, each with its `status`, `openingTimes` and `venueCapabilities` as given."""
        with self.lock:
            self.listings[venue] = copy.deepcopy(listings)

    def push_venue_alert(self, venue, platform, kind, status, detected_at=None, details=None):
        event = {"type": "venue.alert", "venueId": venue, "platform": platform, "kind": kind, "status": status,
                 "detectedAt": detected_at or iso(now()), "serverTime": iso(now())}
        if details:
            event["details"] = details
        self.push(venue, event)

    def push_sync_status(self, venue, platform, phase, last_error=None):
        event = {"type": "sync.status", "venueId": venue, "platform": platform, "phase": phase, "serverTime": iso(now())}
        if last_error:
            event["lastError"] = last_error
        self.push(venue, event)

    def scope_out(self, venue):
        """From now on the venue is another terminal's: 403 to its requests, 4403 to its sockets."""
        with self.lock:
            self.out_of_scope.add(venue)
        self._call(self._close_venue(venue, 4403, "venue out of scope"))

    def drop_sockets(self, venue, code=1011):
        self._call(self._close_venue(venue, code, "dropped"))

    def throttle(self, count=1, retry_after="1"):
        with self.lock:
            self.throttled, self.retry_after = count, retry_after

    def set_platform_menu(self, venue, platform, items, categories=None, price_delay=0):
        """The listing's catalog as the platform holds it; an edited price shows after `price_delay` seconds."""
        with self.lock:
            self.platform_menus[(venue, platform)] = copy.deepcopy(items)
            if categories is not None:
                self.platform_categories[(venue, platform)] = copy.deepcopy(categories)
            self.price_delays[(venue, platform)] = price_delay

    def refuse_catalog_edits(self, venue, platform, message=None):
        """Catalog edits of the listing fail with `message` until called again with None."""
        with self.lock:
            if message is None:
                self.catalog_refusals.pop((venue, platform), None)
            else:
                self.catalog_refusals[(venue, platform)] = message

    def seen(self, method=None, path=None):
        with self.lock:
            return [r for r in self.requests
                    if (method is None or r["method"] == method) and (path is None or r["path"] == path)]

    def live_sockets(self, venue):
        with self.lock:
            return sum(1 for s in self.sockets if s.venue == venue and s.authed and not s.closed)

    # ---- the loop ---------------------------------------------------------------------------

    def _run(self, ready):
        self.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self.loop)
        context = None
        if self.cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(self.cert, self.key)
        self.server = self.loop.run_until_complete(
            asyncio.start_server(self._serve, "127.0.0.1", 0, ssl=context, limit=LONGEST_HEAD))
        self.port = self.server.sockets[0].getsockname()[1]
        ready.set()
        self.loop.run_forever()

    def _call(self, coroutine):
        asyncio.run_coroutine_threadsafe(coroutine, self.loop).result(30)

    async def _shutdown(self):
        for s in list(self.sockets):
            await s.close(1001, "going away")
        self.server.close()

    async def _push(self, venue, text):
        for s in list(self.sockets):
            if s.venue == venue and s.authed:
                await s.send_text(text)

    async def _close_venue(self, venue, code, reason):
        for s in list(self.sockets):
            if s.venue == venue:
                await s.close(code, reason)

    async def _serve(self, reader, writer):
        try:
            while True:
                try:
                    head = await reader.readuntil(b"\r\n\r\n")
                except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
                    return
                lines = head.decode("latin-1").split("\r\n")
                method, target, _ = (lines[0].split(" ", 2) + ["", ""])[:3]
                headers = {}
                for line in lines[1:]:
                    if ":" in line:
                        name, value = line.split(":", 1)
                        headers[name.strip().lower()] = value.strip()
                if headers.get("upgrade", "").lower() == "websocket":
                    await self._stream(reader, writer, target, headers)
                    return
                length = int(headers.get("content-length") or 0)
                if length > (LONGEST_PHOTO + 1 if target.split("?")[0].endswith("/photos") else LONGEST_BODY):
                    return
                body = await reader.readexactly(length) if length else b""
                status, answer_headers, payload = self._answer(method, target, headers, body)
                served = isinstance(payload, tuple)
                text = payload[1] if served else json.dumps(payload).encode()
                out = [f"HTTP/1.1 {status} {'OK' if status < 400 else 'Error'}",
                       f"content-type: {payload[0] if served else 'application/json'}",
                       f"content-length: {len(text)}", "connection: keep-alive"]
                out += [f"{k}: {v}" for k, v in answer_headers.items()]
                writer.write(("\r\n".join(out) + "\r\n\r\n").encode() + text)
                await writer.drain()
        except (ConnectionError, asyncio.IncompleteReadError):
            return
        finally:
            try:
                writer.close()
            except RuntimeError:
                pass

    # ---- the stream -------------------------------------------------------------------------

    async def _stream(self, reader, writer, target, headers):
        url = urllib.parse.urlsplit(target)
        venue = urllib.parse.parse_qs(url.query).get("venueId", [""])[0]
        with self.lock:
            self.requests.append({"method": "WS", "path": url.path, "query": url.query, "headers": headers,
                                  "body": None})
        accept = base64.b64encode(hashlib.sha1((headers.get("sec-websocket-key", "") + WS_GUID).encode()).digest())
        writer.write(b"HTTP/1.1 101 Switching Protocols\r\nupgrade: websocket\r\nconnection: Upgrade\r\n"
                     b"sec-websocket-accept: " + accept + b"\r\n\r\n")
        await writer.drain()
        socket = Socket(venue, writer)
        with self.lock:
            self.sockets.append(socket)
            scoped_out = venue in self.out_of_scope
        if url.path != "/ws" or scoped_out:
            await socket.close(4403 if scoped_out else 1008, "refused")
            return
        try:
            while not socket.closed:
                opcode, payload = await self._read_frame(reader)
                if opcode == 8:
                    await socket.close(1000)
                elif opcode == 9:
                    await socket.send_frame(10, payload)
                elif opcode == 1:
                    await self._on_text(socket, payload.decode("utf-8", "replace"))
        except (asyncio.IncompleteReadError, ConnectionError):
            socket.closed = True
        finally:
            with self.lock:
                if socket in self.sockets:
                    self.sockets.remove(socket)

    async def _read_frame(self, reader):
        first, second = await reader.readexactly(2)
        opcode, n = first & 0x0F, second & 0x7F
        if n == 126:
            n = struct.unpack("!H", await reader.readexactly(2))[0]
        elif n == 127:
            n = struct.unpack("!Q", await reader.readexactly(8))[0]
        if n > LONGEST_BODY:
            raise ConnectionError("frame too long")
        mask = await reader.readexactly(4) if second & 0x80 else b"\0\0\0\0"
        data = await reader.readexactly(n)
        return opcode, bytes(b ^ mask[i % 4] for i, b in enumerate(data))

    async def _on_text(self, socket, text):
        if text == "ping":
            await socket.send_text("pong")
            return
        try:
            message = json.loads(text)
        except ValueError:
            return
        with self.lock:
            self.requests.append({"method": "WS-TEXT", "path": "/ws", "query": f"venueId={socket.venue}",
                                  "headers": {}, "body": message})
        if isinstance(message, dict) and message.get("type") == "auth":
            if not self._token_valid(message.get("sessionToken")):
                await socket.close(4401, "unauthorized")
                return
            socket.authed = True
            with self.lock:
                self.greeted += 1
            await socket.send_text(json.dumps({"type": "connection.state", "venueId": socket.venue, "connected": True}))

    # ---- the HTTP operations ---------------------------------------------------------------

    def _token_valid(self, token):
        with self.lock:
            expiry = self.tokens.get(token)
        return expiry is not None and expiry > now()

    def _session(self, device_id):
        token, refresh = "tok-" + uuid.uuid4().hex, "ref-" + uuid.uuid4().hex
        expiry = now() + datetime.timedelta(seconds=self.lifetime)
        with self.lock:
            self.tokens[token] = expiry
            self.token_devices[token] = device_id
            self.refresh_tokens[refresh] = device_id
        with self.lock:
            named = {**({"org": dict(self.org)} if self.org else {}), **({"locationId": self.location_id} if self.location_id else {})}
        return {"sessionToken": token, "expiresAt": iso(expiry), "refreshToken": refresh, **named}

    def _answer(self, method, target, headers, raw):
        url = urllib.parse.urlsplit(target)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        photo = headers.get("content-type", "").startswith("image/") or url.path.endswith("/photos")
        try:
            body = raw if photo else json.loads(raw) if raw else None
        except ValueError:
            body = raw.decode("utf-8", "replace")
        with self.lock:
            self.requests.append({"method": method, "path": url.path, "query": url.query, "headers": headers,
                                  "body": {"bytes": len(raw), "type": headers.get("content-type")} if photo else body})
            throttled = self.throttled > 0
            if throttled:
                self.throttled -= 1
                retry_after = self.retry_after
        try:
            if throttled:
                extra = {} if retry_after is None else {"retry-after": retry_after}
                raise Refusal(429, "unknown", "too many requests", headers=extra)
            return 200, {}, self._route(method, url.path, query, headers, body)
        except Refusal as refusal:
            return refusal.status, refusal.headers, refusal.body()

    def _route(self, method, path, query, headers, body):
        parts = path.strip("/").split("/")
        if parts[:1] != ["delivery"]:
            raise Refusal(501, "not_implemented", f"{method} {path} is not served here")
        rest = parts[1:]
        if method == "GET" and len(rest) == 2 and rest[0] == "photos":
            return self._served_photo(rest[1])
        if method == "GET" and rest == ["health"]:
            return {"ok": True, "service": "delivery", "contractVersion": self.contract_version}
        if method == "POST" and rest[:1] == ["auth"]:
            return self._auth(rest[1:], body)
        token = headers.get("authorization", "").removeprefix("Bearer ")
        if not self._token_valid(token):
            raise Refusal(401, "unauthorized", "unauthorized")
        venue = query.get("venueId") or (rest[1] if rest[:1] == ["venues"] and len(rest) > 1 else None)
        if venue is None and rest[:1] == ["orders"] and len(rest) > 1:
            with self.lock:
                venue = self.orders.get(rest[1], {}).get("venueId")
        if venue is None and isinstance(body, dict):
            venue = body.get("venueId")
        with self.lock:
            if venue in self.out_of_scope:
                raise Refusal(403, "venue_out_of_scope", "this venue is received by another terminal")
        if rest[:1] == ["orders"]:
            return self._orders(method, rest[1:], query, body)
        if method == "GET" and rest == ["venues"]:
            return self._venues()
        if method == "GET" and len(rest) == 3 and rest[0] == "venues" and rest[2] == "platforms":
            with self.lock:
                return {"platforms": copy.deepcopy(self.listings.get(rest[1], []))}
        if method == "PUT" and len(rest) == 5 and rest[0] == "venues" and rest[2] == "platforms" and rest[4] == "pace":
            return self._pace(rest[1], rest[3], body)
        if method == "GET" and len(rest) == 5 and rest[0] == "venues" and rest[2] == "platforms" and rest[4] == "adjustments":
            return self._adjustments(rest[1], rest[3])
        if len(rest) == 5 and rest[0] == "venues" and rest[2] == "platforms":
            listing_call = {("PUT", "status"): self._venue_status, ("PUT", "catalog"): self._edit_catalog,
                            ("GET", "mappings"): self._mappings, ("GET", "settings"): self._platform_settings,
                            ("PUT", "settings"): self._platform_settings}.get((method, rest[4]))
            if listing_call:
                return listing_call(rest[1], rest[3], body)
            if method == "GET" and rest[4] == "menu":
                return self._platform_menu(rest[1], rest[3], query)
            if method == "GET" and rest[4] == "categories" and (rest[1], rest[3]) in self.platform_categories:
                return self._platform_category_tree(rest[1], rest[3], query)
        menu_call = self._menu_route(method, rest, query, headers, body)
        if menu_call is not None:
            return menu_call
        if rest[:1] == ["fulfillment"]:
            return self._fulfillment(method, rest[1:], query, body)
        if len(rest) >= 5 and rest[0] == "venues" and rest[2] == "platforms":
            steering = self._steering_call(method, rest[4:])
            if steering:
                return steering(rest[1], rest[3], rest[5:], query, body)
        raise Refusal(501, "not_implemented", f"{method} {path} is not served here")

    def _auth(self, rest, body):
        if not isinstance(body, dict):
            raise Refusal(400, "validation", "the body is not a JSON object")
        if rest == ["enroll"]:
            with self.lock:
                given = self.enroll_answer
                venues = self.enrollment_keys.get(body.get("enrollmentKey"))
            if given is not None:
                status, answer = given
                if status != 200:
                    raise Refusal(status, "unknown", "", raw=answer)
                return answer
            if venues is None:
                raise Refusal(401, "unauthorized", "unknown enrollment key")
            device = self.enrol_device("dev-" + uuid.uuid4().hex[:8], "sec-" + uuid.uuid4().hex)
            return {**device, "venues": venues, **({"locationId": self.location_id} if self.location_id else {})}
        if rest == ["token"]:
            with self.lock:
                known = self.devices.get(body.get("deviceId"))
            if known is None or known != body.get("deviceSecret"):
                raise Refusal(401, "unauthorized", "unknown device credentials")
            return self._session(body["deviceId"])
        if rest == ["refresh"]:
            with self.lock:
                device = self.refresh_tokens.pop(body.get("refreshToken"), None)
            if device is None:
                raise Refusal(401, "unauthorized", "unknown refresh token")
            return self._session(device)
        raise Refusal(501, "not_implemented", "not served here")

    def _orders(self, method, rest, query, body):
        stamp = iso(now())
        if method == "GET" and not rest:
            with self.lock:
                orders = [copy.deepcopy(o) for o in self.orders.values() if o.get("venueId") == query.get("venueId")]
                if "state" in query:
                    orders = [o for o in orders if o["state"] == query["state"]]
                if "updatedSince" in query:
                    orders = [o for o in orders if self.updated[o["id"]] >= query["updatedSince"]]
            return {"orders": orders, "serverTime": stamp}
        if not rest:
            raise Refusal(501, "not_implemented", "not served here")
        with self.lock:
            order = self.orders.get(rest[0])
        if order is None:
            raise Refusal(404, "not_found", "no such order")
        if method == "GET" and len(rest) == 1:
            with self.lock:
                return {"order": copy.deepcopy(order), "serverTime": stamp}
        if method != "POST" or len(rest) != 2:
            raise Refusal(501, "not_implemented", "not served here")
        verb = rest[1]
        if verb == "refresh":
            # The platform asked afresh, with no body: the order as it stands, nothing changed.
            if order["id"] in self.unreadable:
                raise Refusal(503, "platform_unavailable", "the platform did not answer")
            with self.lock:
                return {"order": copy.deepcopy(order), "fetchedAt": stamp}
        if not isinstance(body, dict):
            raise Refusal(400, "validation", "the body is not a JSON object")
        with self.lock:
            if verb in ("accept", "reject"):
                prep = body.get("prepTimeMinutes")
                if verb == "accept" and prep is not None and (not isinstance(prep, int) or isinstance(prep, bool) or prep < 0):
                    raise Refusal(400, "validation", "prepTimeMinutes is not a whole number of minutes")
                if verb == "reject" and not isinstance(body.get("reason", ""), str):
                    raise Refusal(400, "validation", "reason is not a text")
                if order["state"] != "pending":
                    raise Refusal(409, "conflict", f"the order is already {order['state']}")
                order["state"] = "accepted" if verb == "accept" else "rejected"
            elif verb == "cancel":
                if order["state"] in TERMINAL:
                    raise Refusal(409, "conflict", f"the order is already {order['state']}")
                order["state"] = "cancelled"
            elif verb == "ready-soon":
                order["readySoonAt"] = stamp
            elif verb == "status":
                if not isinstance(body.get("state"), str):
                    raise Refusal(400, "validation", "state is not a text")
                if "picked" in body:
                    problem = "picked lines go with ready" if body["state"] != "ready" else picked_problem(body["picked"])
                    if problem:
                        raise Refusal(400, "validation", problem)
                    # A picked order carries what was packed from then on, as the platform has it.
                    order["picked"] = copy.deepcopy(body["picked"])
                order["state"] = body["state"]
            else:
                raise Refusal(501, "not_implemented", "not served here")
            self.updated[order["id"]] = stamp
            answer = {"order": copy.deepcopy(order)}
        if verb == "accept":
            answer["kitchenTicket"] = {"platform": order["platform"], "orderRef": order.get("displayCode", order["id"]),
                                       "placedAt": order.get("placedAt", stamp),
                                       "items": [{"name": i["name"], "quantity": i["quantity"], "modifiers": []}
                                                 for i in order.get("items", [])]}
        return answer

    def _pace(self, venue, platform, body):
        """A listing's pace: its default prep time or a busy delay, within what the listing allows."""
        if not isinstance(body, dict) or not ({"defaultPrepMinutes", "busy"} & body.keys()):
            raise Refusal(400, "validation", "a pace update names a default prep time or busy mode")
        with self.lock:
            listing = next((l for l in self.listings.get(venue, []) if l.get("platform") == platform), None)
            if listing is None:
                raise Refusal(404, "not_found", "no such listing")
            busy = body.get("busy")
            allowed = listing.get("venueCapabilities", {}).get("pace", {}).get("busy")
            if busy is not None:
                if not allowed or not isinstance(busy, dict):
                    raise Refusal(400, "validation", "this listing takes no busy mode")
                if busy.get("delayMinutes", 0) > allowed["maxDelayMinutes"] or busy.get("forMinutes", 0) > allowed["maxForMinutes"]:
                    raise Refusal(400, "validation", "busy mode beyond what the listing allows")
            self.paces.setdefault((venue, platform), {}).update(body)
        return {"ok": True}

    def _listing(self, venue, platform):
        listing = next((l for l in self.listings.get(venue, []) if l.get("platform") == platform), None)
        if listing is None:
            raise Refusal(404, "not_found", "no such listing")
        return listing

    def _venue_status(self, venue, platform, body):
        """Opens or closes a listing on the platform; the status read afterwards says so."""
        if not isinstance(body, dict) or body.get("state") not in ("open", "closed"):
            raise Refusal(400, "validation", "state is open or closed")
        with self.lock:
            listing = self._listing(venue, platform)
            durations = listing.get("venueCapabilities", {}).get("closureDurations") or []
            if not durations:
                raise Refusal(501, "unsupported", "this platform cannot be opened or closed through the bridge")
            if body["state"] == "closed" and body.get("duration") not in durations:
                raise Refusal(400, "validation", "a close names one of the listing's closure durations")
            status = listing.setdefault("status", {})
            status.update({"isOpen": body["state"] == "open", "fetchedAt": iso(now())})
            return {"status": copy.deepcopy(status)}

    def _edit_catalog(self, venue, platform, body):
        items = body.get("items") if isinstance(body, dict) else None
        if not isinstance(items, list) or not items:
            raise Refusal(400, "validation", "a catalog edit names at least one item")
        with self.lock:
            self._listing(venue, platform)
            self.catalog_edits.append({"venue": venue, "platform": platform, "items": copy.deepcopy(items)})
            refusal = self.catalog_refusals.get((venue, platform))
            if refusal:
                raise Refusal(502, "platform_error", refusal)
            self._apply_catalog_edits(venue, platform, items)
        return {"edited": len(items)}

    def _adjustments(self, venue, platform):
        with self.lock:
            self._listing(venue, platform)
            return {"adjustments": copy.deepcopy(self.adjustments.get((venue, platform), [])), "asOf": iso(now())}

    def _apply_catalog_edits(self, venue, platform, items):
        """Availability shows at once; a price only once the listing's delay has passed. Holds the lock."""
        menu = self.platform_menus.get((venue, platform))
        if menu is None:
            return
        for edit in items:
            for item in (i for i in menu if i.get("sku") == edit.get("sku")):
                if "active" in edit:
                    item["available"] = bool(edit["active"])
                    if edit["active"]:
                        item.pop("availabilitySent", None)
                    else:
                        item["availabilitySent"] = {"state": "unavailable"}
                if "availability" in edit:
                    item["available"] = edit["availability"] == "available"
                    if edit["availability"] == "available":
                        item.pop("availabilitySent", None)
                    else:
                        sent = {"state": edit["availability"]}
                        if edit.get("availableAt"):
                            sent["until"] = edit["availableAt"]
                        item["availabilitySent"] = sent
            if "priceMinor" in edit:
                due = time.monotonic() + self.price_delays.get((venue, platform), 0)
                self.pending_prices.append((due, venue, platform, edit["sku"], edit["priceMinor"]))

    def _platform_menu(self, venue, platform, query):
        """Pages of the platform's items (100 unless asked otherwise; Bolt in one page, without a page size), with prices now due."""
        with self.lock:
            self._listing(venue, platform)
            clock = time.monotonic()
            for entry in [p for p in self.pending_prices if p[0] <= clock]:
                self.pending_prices.remove(entry)
                for item in self.platform_menus.get((entry[1], entry[2]), []):
                    if item.get("sku") == entry[3]:
                        item["price"] = entry[4]
            items = copy.deepcopy(self.platform_menus.get((venue, platform), []))
        size = (len(items) or 1) if platform == "bolt" else int(query.get("pageSize", str(MENU_PAGE)))
        page = int(query.get("page", "1"))
        total = max(1, -(-len(items) // size))
        return {"items": items[(page - 1) * size:page * size], "page": page, "totalPages": total, "fetchedAt": iso(now())}

    def _platform_category_tree(self, venue, platform, _query):
        with self.lock:
            return {"categories": copy.deepcopy(self.platform_categories.get((venue, platform), [])), "fetchedAt": iso(now())}

    def _mappings(self, venue, platform, _body):
        with self.lock:
            self._listing(venue, platform)
            return {"mappings": copy.deepcopy(self.mappings.get((venue, platform), []))}

    def name_venue(self, venue, name):
        with self.lock:
            self.venue_names[venue] = name

    def revoke_devices(self):
        """Every device credential and session stops being accepted, as when the venue's enrolment is withdrawn."""
        with self.lock:
            self.devices.clear()
            self.tokens.clear()
            self.refresh_tokens.clear()

    def _venues(self):
        """The venues at this site: every venue a key unlocks or a listing names, with its name when given."""
        with self.lock:
            known = [v for venues in self.enrollment_keys.values() for v in venues] + list(self.listings)
            names = dict(self.venue_names)
        ordered = list(dict.fromkeys(known))
        return {"venues": [{"venueId": v, **({"venueName": names[v]} if v in names else {})} for v in ordered]}

    def _platform_settings(self, venue, platform, body):
        """A listing's settings; a PUT is a patch (a null clears a key, an object is merged one level
        deep) and answers the whole, with whether the listing is enabled."""
        with self.lock:
            listing = self._listing(venue, platform)
            settings = self.platform_settings.setdefault((venue, platform), {})
            if body is not None:
                if not isinstance(body, dict):
                    raise Refusal(400, "validation", "a settings patch is a JSON object")
                if "readySoon" in body and body["readySoon"] not in (None, "with_ready", "estimated"):
                    raise Refusal(400, "validation", "readySoon is with_ready, estimated or null")
                for key, value in body.items():
                    if value is None:
                        settings.pop(key, None)
                    elif isinstance(value, dict) and isinstance(settings.get(key), dict):
                        settings[key].update(value)
                    else:
                        settings[key] = value
            return {"settings": {"enabled": listing.get("enabled", True), **copy.deepcopy(settings)}}

    # ---- steering a listing: settings, hours, credentials, the menu and its mapping ----------

    def _steering_call(self, method, rest):
        return {("PUT", "opening-times"): self._opening_times, ("PUT", "credentials"): self._put_credentials,
                ("DELETE", "credentials"): self._delete_credentials,
                ("POST", "reconcile"): self._reconcile, ("POST", "reconcile/apply"): self._apply_reconciliation,
                ("PUT", "mapping"): self._put_mapping, ("DELETE", "mapping"): self._delete_mapping,
                }.get((method, "mapping" if rest[0] == "mappings" and len(rest) == 2 else "/".join(rest)))

    def _opening_times(self, venue, platform, _rest, _query, body):
        """A regular week; the listing keeps it as sent, and the status reads it back where the platform can."""
        windows = body.get("windows") if isinstance(body, dict) else None
        days = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"}
        if not isinstance(windows, list) or not windows or not all(
                isinstance(w, dict) and w.get("openingDay") in days and w.get("closingDay") in days
                and isinstance(w.get("openingTime"), str) and isinstance(w.get("closingTime"), str) for w in windows):
            raise Refusal(400, "validation", "opening times are a non-empty list of windows")
        with self.lock:
            listing = self._listing(venue, platform)
            if not listing.get("venueCapabilities", {}).get("canWriteOpeningTimes"):
                raise Refusal(501, "unsupported", "this platform takes no opening times from a terminal")
            listing["sentOpeningTimes"] = {"windows": copy.deepcopy(windows), "sentAt": iso(now())}
            status = listing.setdefault("status", {"fetchedAt": iso(now())})
            return {"status": copy.deepcopy(status)}

    def _put_credentials(self, venue, platform, _rest, _query, body):
        """Stores a pair; the answer carries the checks the test set for the listing (none by default)."""
        credentials = body.get("credentials") if isinstance(body, dict) else None
        if not isinstance(credentials, dict) or not credentials:
            raise Refusal(400, "validation", "credentials are a JSON object")
        with self.lock:
            listing = self._listing(venue, platform)
            self.credentials[(venue, platform)] = {"credentials": copy.deepcopy(credentials),
                                                   "externalIds": copy.deepcopy(body.get("externalIds") or {})}
            checks = copy.deepcopy(self.credential_checks.get((venue, platform), {}))
            if checks.get("check", {}).get("ok"):
                listing["connection"] = {"state": "connected", "via": "client credentials", "connectedAt": iso(now())}
                if checks.get("externalIdsApplied", True) and body.get("externalIds"):
                    listing["externalIds"] = copy.deepcopy(body["externalIds"])
        return {"stored": True, **checks}

    def _delete_credentials(self, venue, platform, _rest, _query, _body):
        with self.lock:
            listing = self._listing(venue, platform)
            self.credentials.pop((venue, platform), None)
            listing["connection"] = {"state": "not_connected"}
        return {"removed": True}

    def _reconcile(self, venue, platform, _rest, _query, body):
        """Matches platform items to the terminal's by a shared barcode or an identical SKU; with
        `reconcile_by_name` also by an identical name, as a careless bridge would."""
        platform_items = body.get("platformItems") if isinstance(body, dict) else None
        pos_items = body.get("posItems") if isinstance(body, dict) else None
        if not isinstance(platform_items, list) or not isinstance(pos_items, list):
            raise Refusal(400, "validation", "a reconciliation takes platformItems and posItems")
        matched, unmatched = [], []
        for item in platform_items:
            barcodes = set(item.get("barcodes") or [])
            by = next(((p, "gtin") for p in pos_items if p.get("gtin") and p["gtin"] in barcodes), None) \
                or next(((p, "sku") for p in pos_items if p.get("sku") == item.get("sku")), None)
            if by is None and self.reconcile_by_name:
                by = next(((p, "name") for p in pos_items if p.get("name") == item.get("name")), None)
            if by:
                matched.append({"externalItemId": item["sku"], "posVariantId": by[0]["posRef"]["variantId"], "by": by[1]})
            else:
                unmatched.append(item.get("sku"))
        return {"matched": matched, "unmatchedPlatform": unmatched}

    def _apply_reconciliation(self, venue, platform, _rest, _query, body):
        report = body.get("report") if isinstance(body, dict) else None
        if not isinstance(report, dict) or not isinstance(report.get("matched"), list):
            raise Refusal(400, "validation", "apply takes the reconciliation report")
        applied = skipped = 0
        with self.lock:
            self._listing(venue, platform)
            held = self.mappings.setdefault((venue, platform), [])
            for match in report["matched"]:
                if any(m["externalItemId"] == match.get("externalItemId") for m in held):
                    skipped += 1
                    continue
                held.append({"externalItemId": match["externalItemId"], "posVariantId": match["posVariantId"]})
                applied += 1
        return {"applied": applied, "skipped": skipped}

    def _put_mapping(self, venue, platform, rest, _query, body):
        variant = body.get("posVariantId") if isinstance(body, dict) else None
        if not isinstance(variant, str) or not variant:
            raise Refusal(400, "validation", "a mapping names its posVariantId")
        external = urllib.parse.unquote(rest[0])
        with self.lock:
            self._listing(venue, platform)
            held = [m for m in self.mappings.get((venue, platform), []) if m["externalItemId"] != external]
            self.mappings[(venue, platform)] = held + [{"externalItemId": external, "posVariantId": variant}]
        return {"stored": True}

    def _delete_mapping(self, venue, platform, rest, _query, _body):
        external = urllib.parse.unquote(rest[0])
        with self.lock:
            self._listing(venue, platform)
            self.mappings[(venue, platform)] = [m for m in self.mappings.get((venue, platform), []) if m["externalItemId"] != external]
        return {"removed": True}

    def _fulfillment(self, method, rest, query, body):
        venue = query.get("venueId") or (body.get("venueId") if isinstance(body, dict) else None)
        if method == "GET" and rest == ["providers"]:
            with self.lock:
                return {"providers": list(self.providers.get(venue, []))}
        if method == "GET" and rest == ["bookings"]:
            since = query.get("updatedSince")
            with self.lock:
                mine = sorted((b for b in self.bookings.values() if b["venueId"] == venue), key=lambda b: b["updatedAt"])
            if since:
                mine = [b for b in mine if b["updatedAt"] >= since]
            return {"bookings": copy.deepcopy(mine[:PAGE]), "serverTime": iso(now())}
        if not isinstance(body, dict):
            raise Refusal(400, "validation", "the body is not a JSON object")
        if method == "POST" and rest == ["quote"]:
            return {"quote": {"provider": body.get("provider"), "quoteRef": "q-" + uuid.uuid4().hex[:8], "binding": True,
                              "fee": {"amountMinor": 450, "currency": "EUR"}, "pickupEtaMinutes": 10}}
        if method == "POST" and rest == ["bookings"]:
            if not body.get("posRef"):
                raise Refusal(400, "validation", "posRef is required", reason="validation")
            with self.lock:
                if any(b["posRef"] == body["posRef"] and b["status"] != "cancelled" for b in self.bookings.values()):
                    raise Refusal(409, "conflict", "this order already has a courier", reason="already_booked")
                stamp = iso(now())
                booking = {"id": "bk-" + uuid.uuid4().hex[:8], "venueId": venue, "provider": body.get("provider"),
                           "posRef": body["posRef"], "providerRef": "wd-" + uuid.uuid4().hex[:8], "status": "booked",
                           "createdAt": stamp, "updatedAt": stamp,
                           "fee": {"amountMinor": 450, "currency": "EUR"}}
                self.bookings[booking["id"]] = booking
            return {"outcome": "booked", "booking": copy.deepcopy(booking)}
        if method == "POST" and len(rest) == 3 and rest[0] == "bookings" and rest[2] == "cancel":
            with self.lock:
                booking = self.bookings.get(rest[1])
                if booking is None:
                    raise Refusal(404, "not_found", "no such booking", reason="not_booked")
                booking["status"], booking["updatedAt"] = "cancelled", iso(now())
                return {"booking": copy.deepcopy(booking)}
        raise Refusal(501, "not_implemented", "not served here")


    # ---- menus: settings, pages, publication, photos, edits, the catalog owner ---------------

    def set_platform_settings(self, venue, platform, settings):
        with self.lock:
            self.platform_settings[(venue, platform)] = copy.deepcopy(settings)

    def answer_publications(self, status, body):
        """The answer the next publications get (status 200 with {pushed, jobRef?}, or a refusal's status and body)."""
        with self.lock:
            self.publish_answer = (status, copy.deepcopy(body))

    def push_sync_step(self, venue, platform, phase, step=None, last_error=None):
        """A `sync.status` event with the job's current step ({key, plan?, checks?})."""
        event = {"type": "sync.status", "venueId": venue, "platform": platform, "phase": phase, "serverTime": iso(now())}
        if step:
            event["step"] = step
        if last_error:
            event["lastError"] = last_error
        self.push(venue, event)

    def photo(self, photo_id):
        with self.lock:
            return self.photos.get(photo_id)

    def _served_photo(self, photo_id):
        with self.lock:
            held = self.photos.get(photo_id)
        if held is None:
            raise Refusal(404, "not_found", "no such photo")
        return held

    def _menu_route(self, method, rest, query, headers, body):
        """The menu operations, or None for a path that is not one."""
        if method == "PUT" and len(rest) == 3 and rest[0] == "venues" and rest[2] == "photos":
            return self._upload_photo(rest[1], headers, body)
        if len(rest) != 5 or rest[0] != "venues" or rest[2] != "platforms":
            return None
        venue, platform, what = rest[1], rest[3], rest[4]
        calls = {("POST", "menu"): self._author_menu,
                 ("GET", "categories"): self._categories, ("POST", "publish"): self._publish,
                 ("GET", "publish"): self._last_publish, ("PUT", "catalog-owner"): self._take_over}
        call = calls.get((method, what))
        if call is None:
            return None
        with self.lock:
            self._listing(venue, platform)
        token = headers.get("authorization", "").removeprefix("Bearer ")
        return call(venue, platform, {"query": query, "body": body, "token": token})

    def _categories(self, venue, platform, _request):
        with self.lock:
            names = sorted({c["name"] for i in self.platform_menus.get((venue, platform), []) for c in i.get("categories", [])})
        return {"categories": [{"path": [n]} for n in names]}

    def _author_menu(self, venue, platform, request):
        ops = request["body"].get("ops") if isinstance(request["body"], dict) else None
        if not isinstance(ops, list) or not ops:
            raise Refusal(400, "validation", "a menu edit names at least one op")
        with self.lock:
            self.menu_ops.append({"venue": venue, "platform": platform, "ops": copy.deepcopy(ops)})
            menu = self.platform_menus.setdefault((venue, platform), [])
            for op in ops:
                if op.get("op") == "deleteCategory":
                    name = op.get("path", [""])[-1]
                    if any(c.get("name") == name for i in menu for c in i.get("categories", [])):
                        raise Refusal(409, "conflict", "the category still has items")
        return {"applied": len(ops)}

    def _publish(self, venue, platform, request):
        body = request["body"]
        if not isinstance(body, dict) or not isinstance(body.get("posItems"), list):
            raise Refusal(400, "validation", "a publication carries posItems")
        with self.lock:
            self.publishes.append({"venue": venue, "platform": platform, "body": copy.deepcopy(body)})
            given = copy.deepcopy(self.publish_answer)
        if given is not None and given[0] != 200:
            raise Refusal(given[0], "unknown", "", raw=given[1])
        answer = given[1] if given else {"pushed": True}
        stamp = iso(now())
        with self.lock:
            # What the platform then reads back: the items sent, as platform menu items.
            if answer.get("pushed"):
                self.platform_menus[(venue, platform)] = [
                    {"sku": i.get("sku"), "name": i.get("name"), "price": i.get("basePrice"), "currency": i.get("currency"),
                     "available": i.get("available", True), "images": [i["imageUrl"]] if i.get("imageUrl") else [],
                     "categories": [{"name": n} for n in i.get("categoryPath", [])]}
                    for i in body["posItems"]]
            self.last_publish[(venue, platform)] = {"state": "running" if answer.get("jobRef") else "done",
                                                    **({"jobRef": answer["jobRef"]} if answer.get("jobRef") else {}),
                                                    "startedAt": stamp}
        return answer

    def _last_publish(self, venue, platform, _request):
        with self.lock:
            held = self.last_publish.get((venue, platform))
        if held is None:
            raise Refusal(404, "not_found", "nothing was published here")
        return copy.deepcopy(held)

    def _take_over(self, venue, platform, request):
        body = request["body"]
        if not isinstance(body, dict) or body.get("source") not in ("terminal", "pos"):
            raise Refusal(400, "validation", "source is terminal or pos")
        with self.lock:
            device = self.token_devices.get(request["token"])
            owner = {"publisher": {"kind": "device", "deviceId": device, "deviceName": "This terminal"}, "since": iso(now())}
            self._listing(venue, platform)["catalogOwner"] = owner
            return copy.deepcopy(owner)

    def _upload_photo(self, venue, headers, body):
        kind = headers.get("content-type", "")
        if kind not in ("image/jpeg", "image/png"):
            raise Refusal(415, "validation", "a photo is JPEG or PNG")
        if not isinstance(body, (bytes, bytearray)) or not body or len(body) > LONGEST_PHOTO:
            raise Refusal(413, "validation", "a photo is at most 10,485,760 bytes")
        photo_id = uuid.uuid4().hex
        with self.lock:
            self.photos[photo_id] = (kind, bytes(body))
        expires = iso(now() + datetime.timedelta(minutes=30))
        return {"url": f"{self.base_url}/delivery/photos/{photo_id}", "expiresAt": expires}


def peer_main(argv):
    """The peer-process form: commands on standard input, one answer line each."""
    args = dict(zip(argv[::2], argv[1::2]))
    bridge = FakeOrderBridge(cert=args.get("--cert"), key=args.get("--key"),
                             lifetime_seconds=int(args.get("--lifetime", "3600"))).start()
    print(json.dumps({"baseUrl": bridge.base_url, "port": bridge.port}), flush=True)
    for line in sys.stdin:
        command = json.loads(line)
        op = command.get("op")
        answer = {"ok": True}
        if op == "enroll_answer":
            with bridge.lock:
                bridge.enroll_answer = (command["status"], command["body"])
        elif op == "enrollment_key":
            with bridge.lock:
                bridge.enrollment_keys[command["key"]] = command["venues"]
        elif op == "device":
            bridge.enrol_device(command["deviceId"], command["deviceSecret"])
        elif op == "listings":
            bridge.set_listings(command["venue"], command["listings"])
        elif op == "mappings":
            with bridge.lock:
                bridge.mappings[(command["venue"], command["platform"])] = command["mappings"]
        elif op == "venue_alert":
            bridge.push_venue_alert(command["venue"], command["platform"], command["kind"], command["status"],
                                    command.get("detectedAt"))
        elif op == "sync_status":
            bridge.push_sync_status(command["venue"], command["platform"], command["phase"], command.get("lastError"))
        elif op == "catalog_edits":
            with bridge.lock:
                answer = {"edits": copy.deepcopy(bridge.catalog_edits)}
        elif op == "venue_name":
            bridge.name_venue(command["venue"], command["name"])
        elif op == "contract":
            with bridge.lock:
                bridge.contract_version = command["version"]
        elif op == "revoke_devices":
            bridge.revoke_devices()
        elif op == "platform_settings":
            with bridge.lock:
                answer = {"settings": copy.deepcopy(bridge.platform_settings.get((command["venue"], command["platform"]), {}))}
        elif op == "requests":
            answer = {"requests": bridge.seen()}
        else:
            answer = {"ok": False, "error": f"unknown op {op}"}
        print(json.dumps(answer), flush=True)
    print(json.dumps({"requests": bridge.seen()}), flush=True)
    bridge.stop()


# ---- a product edited in place on the listing's own catalog --------------------------------------

def _authored_into_catalog(author_menu):
    """An accepted `upsertItem` or `deleteItem` also shows in the listing's own catalog, when the test
    gave it one: the upserted item replaces the one with its code (or is added), a deleted one goes."""
    def author(self, venue, platform, request):
        answer = author_menu(self, venue, platform, request)
        with self.lock:
            catalog = self.platform_menus.get((venue, platform))
            if catalog is None:
                return answer
            for op in request["body"]["ops"]:
                if op.get("op") == "deleteItem":
                    catalog[:] = [i for i in catalog if i.get("sku") != op.get("sku")]
                elif op.get("op") == "upsertItem":
                    sent = op.get("item") or {}
                    held = next((i for i in catalog if i.get("sku") == sent.get("sku")), None)
                    item = {"sku": sent.get("sku"), "name": sent.get("name"), "price": sent.get("basePrice"),
                            "currency": sent.get("currency"), "available": sent.get("available", True),
                            "images": held.get("images", []) if held else [],
                            "categories": [{"name": n} for n in sent.get("categoryPath", [])]}
                    for key in ("nameLocalized", "description", "descriptionLocalized"):
                        if key in sent:
                            item[key] = sent[key]
                    if held is None:
                        catalog.append(item)
                    else:
                        held.clear()
                        held.update(item)
        return answer
    return author


FakeOrderBridge._author_menu = _authored_into_catalog(FakeOrderBridge._author_menu)


if __name__ == "__main__":
    peer_main(sys.argv[1:])
