"""A kiosk paired with the real program without a window, in a network namespace of the test's own
when the machine allows one. The master serves its device port on loopback; a kiosk and two tills
pair with curl through POST /v1/pair and send their commands to POST /v1/commands with curl. What
the master refuses a kiosk is read from the answer and from the database with sqlite3; the tills
pause the kiosks, two at once. Then a kiosk program (a replica whose profile says "kiosk") pulls a
film the master received in pieces, through a recording relay that presents the master's own
certificate: the ranges it asked for, a pull stopped by killing the kiosk and its resumption, and a
complete part left unfinished. Last, the kiosk answers its reads with the master stopped, and the
device facts name the address of the interface its route to the master takes, port by port.
"""
import base64
import hashlib
import json
import os
import select
import socket
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import Headless, keep_lan, namespaced, pair_over_lan, private_env  # noqa: E402

PROGRAM = sys.argv[1]
NAMESPACED = "CORVANTO_KIOSK_TEST_NS"
PROOF = hashlib.sha256(b"4321").hexdigest()
WAIT_SECONDS = 60
PIECE = 4_194_304
MENU = {"brands": [{"brand": "main", "sections": [
    {"id": "mains", "items": [
        {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 1000, "taxRate": "std"},
        {"id": "beer", "name": {"en": "Beer"}, "priceMinor": 450, "taxRate": "std", "minimumAge": 18},
        {"id": "retired", "name": {"en": "Retired"}, "priceMinor": 300, "taxRate": "std", "active": False}]},
    {"id": "drinks", "items": [{"id": "cola", "name": {"en": "Cola"}, "priceMinor": 300, "taxRate": "std"}],
     "sections": [{"id": "secret", "items": [
         {"id": "secret_soda", "name": {"en": "Soda"}, "priceMinor": 250, "taxRate": "std"}]}]}]}]}
COUNTERS = "a kiosk may open, fill, send and void its own order, and nothing else — {} is the counter's"
NOT_SOLD = "this item is not sold at the kiosk"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rows(db_path, sql, *args):
    with sqlite3.connect(db_path) as db:
        return db.execute(sql, args).fetchall()


def set_config(db_path, pairs):
    with sqlite3.connect(db_path) as db:
        for key, value in pairs:
            db.execute("INSERT INTO venue_config (key, value) VALUES (?, ?) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, value))


def curl(url, *args):
    """Status, headers and body of one request; nothing is checked."""
    out = subprocess.run(["timeout", "60", "curl", "-sk", "--http1.1", "-m", "50", "-D", "-", *args, url],
                         capture_output=True, check=True)
    head, _, body = out.stdout.partition(b"\r\n\r\n")
    lines = head.decode().split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:] if ": " in line)
    return int(lines[0].split()[1]), {k.lower(): v for k, v in headers.items()}, body


class Device:
    """A paired device sending commands to POST /v1/commands with curl, as the staff member given."""

    def __init__(self, port, paired, staff_id, name):
        self.url = f"https://127.0.0.1:{port}/v1/commands"
        self.id, self.token, self.staff_id, self.name = paired["deviceId"], paired["deviceToken"], staff_id, name
        self.sent = 0

    def body(self, kind, payload, device_id=None):
        self.sent += 1
        return json.dumps({"commandId": f"{self.name}-{self.sent}", "type": kind,
                           "deviceId": device_id or self.id, "staffId": self.staff_id,
                           "issuedAt": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime()), "payload": payload})

    def args(self, body):
        return ["-X", "POST", "-H", "Content-Type: application/json", "-H", f"Authorization: Bearer {self.token}",
                "--data-binary", body]

    def send(self, kind, payload, device_id=None):
        status, _, body = curl(self.url, *self.args(self.body(kind, payload, device_id)))
        return status, json.loads(body)

    def events(self, kind, payload, device_id=None):
        status, answer = self.send(kind, payload, device_id)
        assert status == 200, (kind, payload, status, answer)
        return answer["events"]

    def refusal(self, kind, payload):
        status, answer = self.send(kind, payload)
        assert status == 422, (kind, payload, status, answer)
        return answer["error"]


def dine_in(**extra):
    return {"orderType": "dine_in", "channel": "dine_in", "brand": "main", **extra}


def line(order, item, price=1000, **extra):
    return {"orderId": order, "catalogItemId": item, "brand": "main", "qty": 1, "unitPriceMinor": price, **extra}


def forbidden(message):
    return {"code": "FORBIDDEN", "message": message, "reason": None}


class Relay:
    """The kiosk's way to the master: TLS ended with the master's own certificate and key (so the
    kiosk's pin holds) and every connection passed on to the master, each media request of it
    recorded. A media request beyond `hold_after` of them is kept waiting, never passed on."""

    def __init__(self, master_port, cert, key):
        self.master_port = master_port
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.upstream = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        self.upstream.check_hostname = False
        self.upstream.verify_mode = ssl.CERT_NONE
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.ranges = []
        self.hold_after = None
        self.held = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def media_ranges(self):
        with self.lock:
            taken, self.ranges = self.ranges, []
        return taken

    def _accept(self):
        while True:
            try:
                raw, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(raw,), daemon=True).start()

    def _serve(self, raw):
        try:
            with self.context.wrap_socket(raw, server_side=True) as client:
                client.settimeout(WAIT_SECONDS)
                upstream = None
                taken = b""
                try:
                    while True:
                        head, taken = self._read_head(client, taken)
                        if head is None:
                            return
                        request = head.decode("latin-1").split("\r\n")
                        if " /v1/media/" not in request[0]:
                            # Anything else goes on as it is, to the connection's end.
                            upstream = upstream or self._upstream()
                            upstream.sendall(head + taken)
                            self._pipe(client, upstream)
                            return
                        wanted = next((h.split(":", 1)[1].strip() for h in request[1:] if h.lower().startswith("range:")), None)
                        with self.lock:
                            self.ranges.append(wanted)
                            hold = self.hold_after is not None and len(self.ranges) > self.hold_after
                        if hold:
                            self.held.set()
                            client.settimeout(None)
                            while client.recv(65536):  # until the kiosk is gone
                                pass
                            return
                        # Each media request of a kept connection is passed on and its answer
                        # brought back whole before the next is read.
                        upstream = upstream or self._upstream()
                        upstream.sendall(head)
                        answer, rest = self._read_head(upstream, b"")
                        if answer is None:
                            return
                        fields = answer.decode("latin-1").lower().split("\r\n")
                        length = next((int(f.split(":", 1)[1]) for f in fields if f.startswith("content-length:")), 0)
                        while len(rest) < length:
                            chunk = upstream.recv(65536)
                            if not chunk:
                                return
                            rest += chunk
                        client.sendall(answer + rest)
                        if any(f.startswith("connection:") and "close" in f for f in fields):
                            return
                finally:
                    if upstream:
                        upstream.close()
        except (OSError, ssl.SSLError):
            return

    def _upstream(self):
        return self.upstream.wrap_socket(socket.create_connection(("127.0.0.1", self.master_port)))

    @staticmethod
    def _read_head(sock, taken):
        """A message's head (through its blank line) and what came after it; none at the end."""
        while b"\r\n\r\n" not in taken:
            chunk = sock.recv(65536)
            if not chunk:
                return None, b""
            taken += chunk
        head, rest = taken.split(b"\r\n\r\n", 1)
        return head + b"\r\n\r\n", rest

    @staticmethod
    def _pipe(a, b):
        a.setblocking(False)
        b.setblocking(False)
        ends = {a: b, b: a}
        while True:
            ready = [s for s in ends if s.pending()] or select.select(list(ends), [], [], WAIT_SECONDS)[0]
            if not ready:
                return
            for s in ready:
                try:
                    chunk = s.recv(65536)
                except (ssl.SSLWantReadError, BlockingIOError):
                    continue
                if not chunk:
                    return
                other = ends[s]
                other.setblocking(True)
                other.sendall(chunk)
                other.setblocking(False)

    def close(self):
        self.listener.close()


def film(path, size):
    """`size` bytes from `head -c`, named as `sha256sum` names them."""
    with open(path, "wb") as out:
        subprocess.run(["head", "-c", str(size), "/dev/urandom"], stdout=out, check=True)
    return subprocess.run(["sha256sum", path], capture_output=True, text=True, check=True).stdout.split()[0]


def upload(master, path, sha):
    """As the back office installs a skin's film: 3 MiB pieces, then the finish."""
    master.command("kiosk_media_begin", {"sha": sha})
    with open(path, "rb") as f:
        offset = 0
        while piece := f.read(3_145_728):
            offset = master.command("kiosk_media_append", {"sha": sha, "offset": offset,
                                                           "base64": base64.b64encode(piece).decode()})
    return master.command("kiosk_media_finish", {"sha": sha})


def failure(answer):
    assert answer["ok"] is False, answer
    return answer["value"].get("message")


def start_program(started, data, env, master=False):
    program = Headless(PROGRAM, data, env, master=master)
    started.append(program)
    program.until(lambda l: "ready" in l)
    return program


def order_rules(db, kiosk, other_kiosk, till, master, ana):
    """The kiosk's own orders pass, stamped as the kiosk's; everything else is refused with its
    code, reason and sentence, and nothing is stored."""
    count = lambda: rows(db, "SELECT COUNT(*) FROM order_events")[0][0]  # noqa: E731
    own = kiosk.events("order.open", dine_in(), device_id="written-by-kiosk")[0]["orderId"]
    kiosk.events("item.add", line(own, "burger"))
    tills = till.events("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"})[0]["orderId"]
    fired = kiosk.events("order.open", dine_in())[0]["orderId"]
    kiosk.events("item.add", line(fired, "burger"))
    kiosk.events("order.send", {"orderId": fired})
    paid = kiosk.events("order.open", dine_in())[0]["orderId"]
    kiosk.events("item.add", line(paid, "burger"))
    kiosk.events("order.send", {"orderId": paid})
    till.events("register.open", {"openingFloatMinor": 0})
    till.events("tender.apply", {"orderId": paid, "method": "card", "amountMinor": 100, "tipMinor": 0})
    stamped = rows(db, "SELECT DISTINCT actor_staff_id, device_id FROM order_events WHERE command_id LIKE 'kiosk-%'")
    assert stamped == [("kiosk", kiosk.id)], stamped

    approval = {"staffId": ana, "pinProof": PROOF}
    cases = [
        ("order.close", {"orderId": own}, forbidden(COUNTERS.format("order.close"))),
        ("tender.apply", {"orderId": own, "method": "card", "amountMinor": 1000, "tipMinor": 0},
         {"code": "FORBIDDEN", "reason": "kiosk_payment_unavailable", "message":
          "paying at the kiosk is not available here — no terminal this kiosk owns has an automatic driver; "
          "the guest pays at the counter"}),
        ("order.open", dine_in(tableId="t-1"),
         forbidden("a kiosk knows no table — a dine-in kiosk order is called by its number")),
        ("order.open", dine_in(tabName="Bob"), forbidden("a kiosk order carries no name — it is called by its number")),
        ("order.open", dine_in(reservationId="r-1"), forbidden("a booking is seated at the counter, not at a kiosk")),
        ("order.open", dine_in(orderType="delivery", channel="delivery"),
         forbidden("this kiosk does not sell delivery orders")),
        ("order.open", dine_in(orderType="take_away"), forbidden("a kiosk order's channel is its order type's")),
        ("item.add", line(own, "burger", labelPriceMinor=900),
         forbidden("a kiosk sells at the catalog's price — it sends no label price")),
        ("item.add", line(own, "beer", 450), forbidden("this item is only sold at the counter")),
        ("item.add", line(own, "retired", 300), forbidden("this item is not on sale")),
        ("item.add", line(own, "secret_soda", 250), forbidden(NOT_SOLD)),
        ("order.void", {"orderId": own, "reason": "changed_mind"},
         forbidden("a kiosk voids with kiosk_abandoned or kiosk_declined only")),
        ("order.void", {"orderId": own, "reason": "kiosk_abandoned", "approval": approval},
         forbidden("a kiosk asks nobody for approval")),
        ("item.add", line(tills, "burger"), forbidden("this order was not opened at this kiosk")),
        ("item.add", line(fired, "burger"), forbidden("this order is with the kitchen — the counter looks after it now")),
        ("item.add", line(paid, "burger"), forbidden("this order has been paid toward — the counter looks after it now")),
    ]
    for kind, payload, expected in cases:
        before = count()
        error = kiosk.refusal(kind, payload)
        assert error == expected, (kind, payload, error)
        assert count() == before, (kind, payload)

    # Two orders with lines and no payment are this kiosk's cap; an empty one, one whose line was
    # taken off and one paid toward do not count, and another kiosk is not held back.
    kiosk.events("order.void", {"orderId": own, "reason": "kiosk_declined"})
    master.command("set_venue_config_as", {"actorStaffId": ana, "entries": [["kiosk.maxOpenUnpaid", "2"]]})
    other_kiosk.events("order.open", dine_in())
    emptied = other_kiosk.events("order.open", dine_in())[0]["orderId"]
    item = other_kiosk.events("item.add", line(emptied, "burger"))[0]["payload"]["orderItemId"]
    other_kiosk.events("item.remove", {"orderItemId": item})
    part_paid = other_kiosk.events("order.open", dine_in())[0]["orderId"]
    other_kiosk.events("item.add", line(part_paid, "burger"))
    till.events("tender.apply", {"orderId": part_paid, "method": "card", "amountMinor": 100, "tipMinor": 0})
    for _ in range(2):
        other_kiosk.events("item.add", line(other_kiosk.events("order.open", dine_in())[0]["orderId"], "cola", 300))
    before = count()
    assert other_kiosk.refusal("order.open", dine_in()) == {
        "code": "ILLEGAL_STATE", "reason": "kiosk_unpaid_cap",
        "message": "Please pay for your earlier orders at the counter first"}
    assert count() == before
    kiosk.events("order.open", dine_in())


def switched_off_closed_and_maintenance(db, kiosk, till, master, ana):
    master.command("set_venue_config_as", {"actorStaffId": ana, "entries": [["kiosk.enabled", "false"]]})
    assert kiosk.refusal("order.open", dine_in()) == {
        "code": "FORBIDDEN", "reason": "kiosk_off",
        "message": "the kiosk is switched off at this venue — please order at the counter"}
    sent = {"action": "unlocked", "occurredAt": "2024-05-01T10:00:00+02:00"}
    kiosk.events("kiosk.maintenance", sent)
    stored = json.loads(rows(db, "SELECT payload FROM order_events WHERE type = 'kiosk.maintenance'")[-1][0])
    assert stored == {**sent, "deviceId": kiosk.id}, stored
    for payload, message in (({"action": "restart_device", "occurredAt": sent["occurredAt"]},
                              "restart_device is not a maintenance action"),
                             ({"action": "unlocked", "occurredAt": "2024-05-01 10:00"},
                              "occurredAt must be an RFC 3339 time")):
        assert kiosk.refusal("kiosk.maintenance", payload)["message"] == message
    assert till.refusal("kiosk.maintenance", sent)["message"] == "only a kiosk records its own maintenance"

    # Open again, but only three days a week from now: closed today.
    weekday = time.gmtime().tm_wday
    master.command("set_venue_config_as", {"actorStaffId": ana, "entries": [
        ["kiosk.enabled", "true"], ["kiosk.hours", json.dumps([{"day": (weekday + 3) % 7, "open": "18:00",
                                                                 "close": "19:00"}])]]})
    error = kiosk.refusal("order.open", dine_in())
    assert error["reason"] == "kiosk_closed", error
    master.command("set_venue_config_as", {"actorStaffId": ana, "entries": [["kiosk.hours", "[]"]]})


def pausing(db, kiosk, till, other_till):
    pause_row = "SELECT paused, reason FROM kiosk_pause"
    assert till.refusal("kiosk.resume", {})["message"] == "the kiosks are not paused"
    events = till.events("kiosk.pause", {"reason": "   "})
    assert "reason" not in events[0]["payload"], events
    assert rows(db, pause_row) == [(1, None)]
    assert kiosk.refusal("order.open", dine_in())["message"] == "the kiosks are paused — please order at the counter"
    till.events("kiosk.resume", {})
    # Two tills at once: one pause is stored, the other is told the kiosks already are.
    count = lambda: rows(db, "SELECT COUNT(*) FROM order_events WHERE type = 'kiosk.paused'")[0][0]  # noqa: E731
    before = count()
    racing = [subprocess.Popen(["timeout", "60", "curl", "-sk", "--http1.1", "-m", "50", "-w", "\n%{http_code}",
                                *device.args(device.body("kiosk.pause", {"reason": "rush"})), device.url],
                               stdout=subprocess.PIPE, text=True) for device in (till, other_till)]
    answers = sorted(p.communicate()[0].rsplit("\n", 1)[::-1] for p in racing)
    assert [a[0] for a in answers] == ["200", "422"], answers
    assert json.loads(answers[1][1])["error"]["message"] == "the kiosks are already paused", answers
    assert count() == before + 1
    assert rows(db, pause_row) == [(1, "rush")]


def films(master, master_dir, scratch, port, kiosk_token):
    """Received in pieces on the master, served in closed ranges to curl."""
    sha = film(os.path.join(scratch, "film"), 10_000_000)
    assert upload(master, os.path.join(scratch, "film"), sha) is True
    with open(os.path.join(scratch, "film"), "rb") as f:
        whole = f.read()
    url = f"https://127.0.0.1:{port}/v1/media/{sha}"
    auth = ["-H", f"Authorization: Bearer {kiosk_token}"]
    status, headers, body = curl(url, *auth, "-r", "8388608-12582911")
    assert (status, headers["content-range"], body) == (206, "bytes 8388608-9999999/10000000", whole[8388608:]), \
        (status, headers)
    assert curl(url, *auth)[0] == 400
    assert curl(url, *auth, "-r", "10000000-10000001")[0] == 416
    assert master.command("kiosk_media_fetch", {"sha": sha}) is True
    assert master.command("kiosk_media_fetch", {"sha": "0" * 64}) is False

    # The piece limit, inclusive; one byte more is refused.
    other = hashlib.sha256(b"other").hexdigest()
    eight = base64.b64encode(bytes(8_388_608)).decode()
    assert master.command("kiosk_media_append", {"sha": other, "offset": 0, "base64": eight}) == 8_388_608
    too_big = base64.b64encode(bytes(8_388_609)).decode()
    assert failure(master.ask("kiosk_media_append", {"sha": other, "offset": 8_388_608, "base64": too_big})) == \
        "the file is larger than a film may be"
    # The film limit, on a part file made sparse up to just below it: its last byte passes, the
    # next removes the part.
    part = os.path.join(master_dir, "kiosk-media", other + ".part")
    os.truncate(part, 157_286_399)
    one = base64.b64encode(b"x").decode()
    assert master.command("kiosk_media_append", {"sha": other, "offset": 157_286_399, "base64": one}) == 157_286_400
    assert failure(master.ask("kiosk_media_append", {"sha": other, "offset": 157_286_400, "base64": one})) == \
        "the file is larger than a film may be"
    assert not os.path.exists(part)
    # A finish of bytes that are not the named film is false and leaves nothing.
    master.command("kiosk_media_append", {"sha": other, "offset": 0, "base64": one})
    assert master.command("kiosk_media_finish", {"sha": other}) is False
    assert not [n for n in os.listdir(os.path.join(master_dir, "kiosk-media")) if n.startswith(other)]
    return sha, whole


def kiosk_pull(kiosk_program, kiosk_dir, relay, sha, whole, started, env):
    media = os.path.join(kiosk_dir, "kiosk-media")
    first = [f"bytes={a}-{a + PIECE - 1}" for a in (0, 4_194_304, 8_388_608)]
    assert kiosk_program.command("kiosk_media_fetch", {"sha": sha}) is True
    assert relay.media_ranges() == first
    with open(os.path.join(media, sha), "rb") as f:
        assert f.read() == whole

    # Stopped after two pieces, killed while it waits for the third: the next pull asks for the
    # third only.
    assert kiosk_program.command("kiosk_media_prune", {"keep": []}) == 1
    relay.hold_after = 2
    relay.held.clear()
    kiosk_program.process.stdin.write((json.dumps({"id": 999, "cmd": "kiosk_media_fetch", "payload": {"sha": sha},
                                                   "window": "main"}) + "\n").encode())
    kiosk_program.process.stdin.flush()
    assert relay.held.wait(WAIT_SECONDS), relay.ranges
    kiosk_program.kill()
    assert relay.media_ranges() == first
    assert os.path.getsize(os.path.join(media, sha + ".part")) == 8_388_608
    relay.hold_after = None
    kiosk_program = start_program(started, kiosk_dir, env)
    assert kiosk_program.command("kiosk_media_fetch", {"sha": sha}) is True
    assert relay.media_ranges() == [first[2]]
    assert hashlib.sha256(open(os.path.join(media, sha), "rb").read()).hexdigest() == sha

    # A part holding the whole film, left unfinished, is finished by the next pull.
    os.rename(os.path.join(media, sha), os.path.join(media, sha + ".part"))
    assert kiosk_program.command("kiosk_media_fetch", {"sha": sha}) is True
    assert relay.media_ranges() == [f"bytes=10000000-{10_000_000 + PIECE - 1}"]
    assert os.listdir(media) == [sha]
    return kiosk_program


def device_facts(kiosk_program, kiosk_dir, profile):
    """The address of the interface the route to the master leaves by, for the master's port:
    port 443 and port 80 are routed out of two different interfaces here."""
    steps = (["link", "add", "via80", "type", "veth", "peer", "name", "end80"],
             ["addr", "add", "10.81.0.1/24", "dev", "via80"],
             ["link", "add", "via443", "type", "veth", "peer", "name", "end443"],
             ["addr", "add", "10.82.0.1/24", "dev", "via443"],
             *(["link", "set", name, "up"] for name in ("via80", "end80", "via443", "end443")),
             ["route", "add", "default", "dev", "via80"],
             ["route", "add", "default", "dev", "via443", "table", "443"],
             ["rule", "add", "ipproto", "udp", "dport", "443", "lookup", "443"])

    def facts(master_url):
        with open(os.path.join(kiosk_dir, "device.json"), "w") as f:
            json.dump({**profile, "masterUrl": master_url}, f)
        return kiosk_program.command("kiosk_device_facts")

    no_network = facts("https://10.9.9.9")
    assert no_network["localAddress"] is None, no_network
    assert (no_network["platform"], no_network["name"]) == ("linux", "Front kiosk"), no_network
    for step in steps:
        subprocess.run(["ip", *step], check=True, capture_output=True, timeout=30)
    assert facts("https://10.9.9.9")["localAddress"] == "10.82.0.1"
    assert facts("http://10.9.9.9")["localAddress"] == "10.81.0.1"
    assert facts("https://10.9.9.9:80")["localAddress"] == "10.81.0.1"
    assert facts("http://10.9.9.9:443")["localAddress"] == "10.82.0.1"


def main():
    # Only where the test has a namespace of its own may it add interfaces and routes.
    in_namespace = namespaced(NAMESPACED)

    with tempfile.TemporaryDirectory(prefix="corvanto-kiosk-") as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        master_dir = os.path.join(scratch, "master")
        kiosk_dir = os.path.join(scratch, "kiosk")
        os.makedirs(kiosk_dir, mode=0o700)
        db = os.path.join(master_dir, "corvanto.db")
        port = free_port()
        started = []
        relay = None
        try:
            master = start_program(started, master_dir, env, master=True)
            master.command("staff_create", {"name": "Ana", "role": "owner"})
            ana = next(m["id"] for m in master.command("get_staff") if m["name"] == "Ana")
            master.command("set_staff_pin", {"staffId": ana, "pinHash": PROOF})
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            master.command("set_venue_config_as", {"actorStaffId": ana, "entries": [
                ["venue.currency", "EUR"], ["venue.currencyDigits", "2"], ["venue.timezone", "UTC"],
                ["businessDate.rolloverHour", "0"], ["tax.rates", '[{"id":"std","bp":2000}]']]})
            master.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
            master.stop()
            set_config(db, [("lan.enabled", "true"), ("lan.port", str(port)), ("lan.advertise", "false"),
                            ("kiosk.enabled", "true"), ("kiosk.sendAtConfirm", "true"), ("kiosk.maxOpenUnpaid", "3"),
                            ("kiosk.hidden", '{"categories":["main/secret"],"items":[]}')])
            master = start_program(started, master_dir, env, master=True)
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            # Another test may have bound the port first; the master then moves to a free one.
            port = keep_lan(master, ana, port)

            def paired(name, role):
                code = master.command("generate_pairing_code", {"actorStaffId": ana})["code"]
                return pair_over_lan(port, code, name=name, role=role)

            front = paired("Front kiosk", "kiosk")
            kiosk = Device(port, front, "s-9", "kiosk")
            other_kiosk = Device(port, paired("Side kiosk", "kiosk"), "s-9", "kiosk-side")
            till = Device(port, paired("Till 2", "terminal"), ana, "till")
            other_till = Device(port, paired("Till 3", "terminal"), ana, "till-other")

            order_rules(db, kiosk, other_kiosk, till, master, ana)
            switched_off_closed_and_maintenance(db, kiosk, till, master, ana)
            pausing(db, kiosk, till, other_till)
            sha, whole = films(master, master_dir, scratch, port, kiosk.token)

            relay = Relay(port, os.path.join(master_dir, "lan-cert.pem"), os.path.join(master_dir, "lan-key.pem"))
            profile = {"role": "kiosk", "masterUrl": f"https://127.0.0.1:{relay.port}", "deviceId": front["deviceId"],
                       "deviceName": "Front kiosk", "deviceToken": front["deviceToken"],
                       "masterCertSha256": front["certSha256"]}
            with open(os.path.join(kiosk_dir, "device.json"), "w") as f:
                json.dump(profile, f)
            kiosk_program = start_program(started, kiosk_dir, env)
            kiosk_program = kiosk_pull(kiosk_program, kiosk_dir, relay, sha, whole, started, env)

            # The kiosk joined after its "unlocked" was recorded, so its own log holds no
            # maintenance; the list comes with its copy of the tables, and a record made while it
            # follows reaches it.
            def latest_becomes(action):
                deadline = time.monotonic() + 120
                while True:
                    latest = kiosk_program.command("get_kiosk_maintenance_latest")
                    if latest and latest[0]["action"] == action:
                        return latest
                    assert time.monotonic() < deadline, (action, latest)
                    time.sleep(0.2)

            assert latest_becomes("unlocked") == [{"deviceId": front["deviceId"], "action": "unlocked",
                                                   "occurredAt": "2024-05-01T10:00:00+02:00"}]
            kiosk_db = os.path.join(kiosk_dir, "replica.db")
            assert rows(kiosk_db, "SELECT COUNT(*) FROM order_events WHERE type = 'kiosk.maintenance'") == [(0,)]
            kiosk.events("kiosk.maintenance", {"action": "restarted_app", "occurredAt": "2024-05-02T08:00:00Z"})
            latest_becomes("restarted_app")
            # The kiosk's own copy answers its reads while the master is stopped.
            master.stop()
            assert kiosk_program.command("get_kiosk_pause")["paused"] is True
            assert kiosk_program.command("get_kiosk_config")["enabled"] is True
            latest = kiosk_program.command("get_kiosk_maintenance_latest")
            assert latest == [{"deviceId": front["deviceId"], "action": "restarted_app",
                               "occurredAt": "2024-05-02T08:00:00Z"}], latest
            if in_namespace:
                device_facts(kiosk_program, kiosk_dir, profile)
            else:
                print("kiosk: no network namespace here, the device facts' routes are not checked")
            kiosk_program.stop()
        finally:
            if relay:
                relay.close()
            for program in started:
                program.kill()
    print("kiosk: ok")


if __name__ == "__main__":
    main()
