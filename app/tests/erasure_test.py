"""A guest erased through the real program without a window: the preview the customer screen asks
for, the erasure noted in "erasures.json", a backup from before it restored, the next start
erasing the guest again, the start after finding nothing, and a register that does not read set
aside. The database is read with sqlite3 between the starts."""
import hashlib
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import Headless, private_env  # noqa: E402

PROGRAM = sys.argv[1]
WAIT_SECONDS = 60
PROOF = hashlib.sha256(b"4321").hexdigest()
AGAIN = "1 erased guest(s) were back in this database (a restored backup) and were erased again"


class Master(Headless):
    def __init__(self, data_dir, env, log_path):
        self.log = open(log_path, "ab")
        super().__init__(PROGRAM, data_dir, env, master=True, log=self.log, wait_seconds=WAIT_SECONDS)
        self.until(lambda l: "ready" in l)

    def submit(self, kind, payload, staff_id):
        command = {"commandId": f"{kind}-{self.ids}-{time.monotonic_ns()}", "type": kind, "deviceId": "master",
                   "staffId": staff_id, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        return self.command("submit_command", {"command": command})["events"]

    def kill(self):
        super().kill()
        self.log.close()


def rows(db_path, sql):
    with sqlite3.connect(db_path) as db:
        return db.execute(sql).fetchall()


def main():
    with tempfile.TemporaryDirectory(prefix="corvanto-erasure-") as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        data = os.path.join(scratch, "data")
        db_path = os.path.join(data, "corvanto.db")
        register = os.path.join(data, "erasures.json")
        log_path = os.path.join(scratch, "program.log")
        started = []

        def start():
            master = Master(data, env, log_path)
            started.append(master)
            return master

        def log_text():
            with open(log_path, encoding="utf-8", errors="replace") as f:
                return f.read()

        try:
            master = start()
            master.command("staff_create", {"name": "Ana", "role": "owner"})
            ana = next(m["id"] for m in master.command("get_staff") if m["name"] == "Ana")
            master.command("set_staff_pin", {"staffId": ana, "pinHash": PROOF})
            master.stop()
            with sqlite3.connect(db_path) as db:
                for key, value in (("customers.enabled", "true"), ("loyalty.enabled", "true"),
                                   ("reservations.enabled", "true"),
                                   ("loyalty.programs", json.dumps(
                                       {"programs": [{"id": "a", "name": "A", "unit": "points"}]}))):
                    db.execute("INSERT INTO venue_config (key, value) VALUES (?, ?) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, value))

            master = start()
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            guest = master.submit("customer.create", {"fields": {"kind": "individual", "displayName": "Zofia Q",
                                                                 "phone": "+386 41 777 999"}}, ana)[0]["payload"]["customerId"]
            master.submit("loyalty.enrol", {"customerId": guest, "programId": "a", "consentMethod": "paper"}, ana)
            order = master.submit("order.open", {"orderType": "dine_in", "channel": "dine_in", "brand": "main"},
                                  ana)[0]["orderId"]
            master.submit("order.assign_customer", {"orderId": order, "customerId": guest}, ana)
            booking = master.submit("reservation.create", {"fields": {
                "partyName": "Q", "startsAt": "2026-03-20T19:00", "durationMin": 90, "customerId": guest}},
                ana)[0]["payload"]["reservationId"]

            preview = master.command("customer_erasure_preview", {"customerId": guest})
            assert preview == {
                "customerId": guest, "erased": False, "blockingOrders": 1, "blockingBookings": 1, "orders": 0,
                "loyalty": [{"programId": "a", "balance": 0}], "loyaltyShared": False, "keptDocuments": []}, preview
            missing = master.ask("customer_erasure_preview", {"customerId": "nobody"})
            assert missing["ok"] is False, missing

            backup = os.path.join(scratch, "before.db")
            subprocess.run(["sqlite3", db_path, f".backup {backup}"], check=True, timeout=60)

            master.submit("order.clear_customer", {"orderId": order}, ana)
            master.submit("reservation.cancel", {"reservationId": booking}, ana)
            erased = master.submit("customer.erase", {"customerId": guest}, ana)
            at = erased[-1]["createdAt"]
            assert master.command("customer_erasure_preview", {"customerId": guest})["erased"] is True
            master.stop()
            with open(register, "rb") as f:
                assert f.read() == (
                    "{\n"
                    "  \"version\": 1,\n"
                    "  \"erasures\": [\n"
                    "    {\n"
                    f"      \"customerId\": \"{guest}\",\n"
                    f"      \"erasedAt\": \"{at}\",\n"
                    "      \"origin\": \"local\"\n"
                    "    }\n"
                    "  ]\n"
                    "}").encode()

            # The copy from before the erasure comes back.
            for suffix in ("-wal", "-shm"):
                if os.path.exists(db_path + suffix):
                    os.remove(db_path + suffix)
            shutil.copyfile(backup, db_path)
            assert rows(db_path, f"SELECT display_name FROM customers WHERE id = '{guest}'") == [("Zofia Q",)]
            start().stop()
            assert log_text().count(AGAIN) == 1, log_text()
            assert rows(db_path, f"SELECT display_name, phone FROM customers WHERE id = '{guest}'") == [("\u2205", None)]
            again = rows(db_path, "SELECT actor_staff_id, device_id, payload FROM order_events "
                                  "WHERE type = 'customer.erased'")
            assert len(again) == 1 and again[0][:2] == ("system", "master"), again
            payload = json.loads(again[0][2])
            assert payload == {"customerId": guest, "origin": "local"}, payload

            start().stop()
            assert log_text().count(AGAIN) == 1, log_text()

            with open(register, "w") as f:
                f.write("{")
            start().stop()
            assert os.path.exists(register + ".unreadable")
            assert "the erasure register could not be read (" in log_text(), log_text()
            assert "); keeping it aside" in log_text()
        finally:
            for master in started:
                master.kill()
    print("erasure: ok")


if __name__ == "__main__":
    main()
