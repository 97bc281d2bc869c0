"""The master's own back-office worker on the real program without a window, against the fake back
office on loopback: a page's request with the venue's credential is refused once nobody is signed
in; a close the back office could not take stays queued across a restart; and the restarted
master, idle and with nobody signed in, sends that close, a guest's finished order, a purchase
request and a day of hours worked by itself, and puts the shelf-label state, reading only what the
fake received and what the database and the page store hold."""
import hashlib
import json
import os
import pathlib
import select
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE / "e2e"))
from program_harness import private_env  # noqa: E402
from fake_backoffice import FakeBackoffice  # noqa: E402

PROGRAM = sys.argv[1]
WAIT_SECONDS = 60
PIN = hashlib.sha256(b"2468").hexdigest()
SCOPE = "bo-1/org-1"
MILL, REQUEST, LINE = (str(uuid.uuid4()) for _ in range(3))


class Master:
    """A master without a window; commands go as the window "main" sends them."""

    def __init__(self, data_dir, env):
        self.log = open(pathlib.Path(data_dir).parent / "program.log", "ab")
        self.process = subprocess.Popen([PROGRAM, "--headless", "--master", "--data-dir", str(data_dir)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, env=env)
        self.pending = b""
        self.ids = 0
        self.submitted = 0

    def call(self, cmd, payload=None):
        self.ids += 1
        line = json.dumps({"id": self.ids, "cmd": cmd, "payload": payload or {}, "window": "main"})
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            while b"\n" in self.pending:
                raw, self.pending = self.pending.split(b"\n", 1)
                answer = json.loads(raw)
                if answer.get("id") == self.ids and "ok" in answer:
                    return answer
            left = deadline - time.monotonic()
            assert left > 0, f"{cmd} was not answered"
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 1 << 20)
                assert chunk, "the program ended"
                self.pending += chunk

    def ask(self, cmd, payload=None):
        answer = self.call(cmd, payload)
        assert answer["ok"], (cmd, answer)
        return answer["value"]

    def submit(self, kind, payload, staff_id):
        self.submitted += 1
        command = {"commandId": f"worker-{self.submitted}", "type": kind, "deviceId": "master", "staffId": staff_id,
                   "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        return self.ask("submit_command", {"command": command})["events"]

    def stop(self):
        self.process.stdin.close()
        assert self.process.wait(timeout=WAIT_SECONDS) == 0
        self.log.close()


def wait_until(check, what, log=None):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        got = check()
        if got:
            return got
        time.sleep(0.2)
    said = "".join(log.read_text(errors="replace").splitlines(True)[-30:]) if log and log.exists() else ""
    raise AssertionError(f"no {what} within {WAIT_SECONDS} s\n{said}")


def rows(db, sql, *args):
    with sqlite3.connect(db) as conn:
        return conn.execute(sql, args).fetchall()


def set_up_venue(master, fake):
    """Ana, the owner, signed in on "main"; the venue paired, its feeds handed over, and one of
    everything the feeds send: a guest's paid order, a purchase request, a shift, a shelf label."""
    master.ask("staff_create", {"name": "Ana", "role": "owner"})
    ana = next(m["id"] for m in master.ask("get_staff") if m["name"] == "Ana")
    master.ask("set_staff_pin", {"staffId": ana, "pinHash": PIN})
    assert master.ask("verify_staff_pin", {"staffId": ana, "pinProof": PIN}) == "accepted"
    master.ask("backoffice_pair", {"baseUrl": fake.base, "code": "ROSA-W"})
    assert master.ask("backoffice_resync")["ok"] is True
    assert master.ask("backoffice_status")["purchasingScope"] == SCOPE
    master.ask("set_venue_config_as", {"actorStaffId": ana, "entries": [
        ["customers.enabled", "true"], ["customers.source", "backoffice"], ["timeclock.enabled", "true"],
        ["inventory.enabled", "true"], ["purchasing.enabled", "true"], ["shelfLabels.enabled", "true"],
        ["shelfLabels.connections", json.dumps([{"id": "aisle", "type": "solum", "settings": {}}])]]})

    guest = master.submit("customer.create", {"fields": {"kind": "individual", "displayName": "Mia Roe"}}, ana)[0]
    customer = guest["payload"]["customerId"]
    master.submit("register.open", {"openingFloatMinor": 0}, ana)
    order = master.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "rosa"}, ana)[0]["orderId"]
    master.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": "rosa", "qty": 1, "unitPriceMinor": 650}, ana)
    master.submit("order.assign_customer", {"orderId": order, "customerId": customer}, ana)
    paid = master.submit("tender.apply", {"orderId": order, "method": "card", "amountMinor": 650}, ana)
    assert "order.closed" in [e["type"] for e in paid], paid

    flour = master.submit("inventory.track", {"name": "Flour", "unit": "g"}, ana)[0]["payload"]["stockUnitId"]
    master.submit("purchasing.supplier_save", {"expectedRevision": 0, "supplier": {
        "id": MILL, "revision": 0, "name": "Local Mill", "email": "", "phone": "", "address": "",
        "identifiers": [], "archived": False}}, ana)
    line = {"id": LINE, "stockUnitId": flour, "name": "Flour", "supplierSku": None, "measure": "g", "qtyMilli": 12000,
            "packMilli": None, "unitCostMinor": 2, "packCostMinor": None}
    master.submit("purchasing.order_save", {"id": REQUEST, "expectedRevision": 0, "supplierId": MILL, "reference": "PO-1",
                                            "note": "", "lines": [line]}, ana)
    # The venue's own draft, submitted once purchasing is handed to the back office.
    master.ask("set_venue_config_as", {"actorStaffId": ana, "entries": [
        ["purchasing.authority", "backoffice"], ["purchasing.scope", SCOPE]]})
    master.submit("purchasing.order_transition", {"id": REQUEST, "expectedRevision": 1, "status": "submitted",
                                                  "reason": None}, ana)

    master.submit("timeclock.clock_in", {"pinProof": PIN}, ana)
    master.submit("timeclock.clock_out", {"pinProof": PIN}, ana)
    master.submit("shelf_label.bind", {"connectionId": "aisle", "code": "A1B2C3", "brand": "rosa", "itemId": "soup"}, ana)
    return ana, order


def main():
    fake = FakeBackoffice()
    fake.codes("ROSA-W")
    fake.config["capabilities"].update({"customerOrders": {"version": 1}, "labour": {"version": 1},
                                        "shelfLabels": {"version": 1},
                                        "purchasing": {"version": 1, "authority": "backoffice"}})
    # The served role map keeps Ana's role, so she still writes the settings after the pull.
    fake.staff["roles"].append({"role": "owner", "label": "Owner", "bundle": "full"})
    with tempfile.TemporaryDirectory(prefix="corvanto-bo-worker-") as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        data = pathlib.Path(scratch) / "data"
        db = data / "corvanto.db"

        # The back office cannot take anything yet: what the worker tries stays where it was.
        fake.set("/v2/close", status=503, body={"error": {"code": "UNAVAILABLE", "message": "later"}})
        fake.feeds.down = True
        master = Master(data, env)
        ana, order = set_up_venue(master, fake)
        closed = master.submit("register.close", {"countedMinor": 0}, ana)
        day = closed[0]["businessDate"]
        wait_until(lambda: rows(db, "SELECT status, attempts FROM close_queue WHERE business_date = ?", day) ==
                   [("pending", 1)], "close tried once and left pending", pathlib.Path(scratch) / "program.log")

        # Only the person signed in on the window may hand a hold back; signed out, nothing goes.
        hold = {"method": "DELETE", "path": "/v2/loyalty/holds/h-1"}
        assert master.call("backoffice_request", hold)["ok"], "Ana may hand a hold back"
        master.ask("report_presence", {"staffId": None})
        asked = len(fake.seen())
        for cmd, payload in [("backoffice_request", hold),
                             ("backoffice_request", {"method": "POST", "path": "/v2/close", "body": "{}"}),
                             ("backoffice_feed_run", {"feed": "customers"}), ("backoffice_push_closes", {})]:
            refused = master.call(cmd, payload)
            assert not refused["ok"], (cmd, refused)
            assert cmd != "backoffice_request" or payload["path"] == "/v2/close" or \
                "sign in on this screen first" in json.dumps(refused["value"]), refused
        assert "POST /v2/close is not a request the backoffice feeds send" in json.dumps(
            master.call("backoffice_request", {"method": "POST", "path": "/v2/close", "body": "{}"})["value"])
        # The hours-worked feed sends the closed day by itself, whenever its turn comes; nothing else went.
        sent = [r for r in fake.seen()[asked:] if not r["path"].startswith("/v2/labour/")]
        assert not sent, sent
        master.stop()

        # Started again, idle, nobody signed in and no command sent: everything goes by itself.
        fake.set("/v2/close", status=200, body={"businessDate": day, "warnings": []})
        fake.feeds.down = False
        master = Master(data, env)
        wait_until(lambda: rows(db, "SELECT status, attempts FROM close_queue WHERE business_date = ?", day) ==
                   [("pushed", 2)], "the close pushed after the restart", pathlib.Path(scratch) / "program.log")
        close = [json.loads(r["body"]) for r in fake.seen() if r["path"] == "/v2/close"][-1]
        assert (close["businessDate"], close["revision"], close["currency"]) == (day, 1, "EUR"), close
        assert close["payments"] == [{"method": "card", "amountMinor": 650}], close

        orders = wait_until(lambda: fake.feeds.pushes("venue-1", "customers/orders"), "the guest's order")
        sent = orders[order]
        assert (sent["status"], sent["totalMinor"], sent["currency"], sent["currencyDigits"]) == ("closed", 650, "EUR", 2), sent
        assert [(l["productId"], l["quantity"], l["lineTotalMinor"]) for l in sent["lines"]] == [("soup", 1000, 650)], sent
        requests = wait_until(lambda: fake.feeds.pushes("venue-1", "purchasing/requests"), "the purchase request")
        assert list(requests) == [REQUEST], requests
        assert (requests[REQUEST]["supplierName"], requests[REQUEST]["lines"][0]["qtyMilli"]) == ("Local Mill", 12000)
        # Taken, it is acknowledged in the log as the system.
        wait_until(lambda: rows(db, "SELECT actor_staff_id FROM order_events WHERE type = 'purchasing.request_synced'"),
                   "the request acknowledged")
        days = wait_until(lambda: fake.feeds.pushes("venue-1", "labour/days"), "the day of hours worked")
        worked = days[day]["rows"]
        assert [(r["staffId"], r["staffName"], len(r["shifts"])) for r in worked] == [(ana, "Ana", 1)], worked
        # The state as it stands once the label was bound (the first turn may have put an earlier one).
        def bound():
            return [s for s in fake.shelf_states if [(c["id"], c["system"], [l["code"] for l in c["labels"]])
                                                     for c in s["connections"]] == [("aisle", "solum", ["A1B2C3"])]]
        label = wait_until(bound, "the shelf-label state with its label")[0]["connections"][0]["labels"][0]
        assert label["items"] == [{"brand": "rosa", "itemId": "soup"}], label

        # Each feed's place is kept in the page store, after the item the back office took.
        store = json.loads((data / "pos-storage.json").read_text())
        assert store.get("sync_customer_orders_pushed", "").count(":") == 1, store
        assert store.get(f"sync_purchasing_pushed:{SCOPE}", "").count(":") == 1, store
        assert day in store.get("sync_labour_sent", {}), store
        assert store["sync_shelf_labels_sent"]["key"], store
        master.stop()
    fake.stop()
    print("ok")


if __name__ == "__main__":
    main()
