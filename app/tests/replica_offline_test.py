"""A till keeps taking orders while its master is away: two programs without a window (a master
and a replica paired with it by curl, each with its own data folder) in a network namespace the
test makes. The master is killed outright once and cut off by nftables drops twice (a long cut
that ends the stream, a short one the stream outlives); the orders the till took meanwhile reach
the master once the link is back, each command once, nothing lost and nothing doubled. Every wait
is bounded."""
import hashlib
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import namespaced, pair_over_lan, private_env  # noqa: E402
import replica_follow_test as follow  # noqa: E402

NAMESPACED = "CORVANTO_REPLICA_OFFLINE_NS"
NFT = "/usr/sbin/nft"
PIN = "4321"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500, "taxRate": "std"},
    {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 1200, "taxRate": "std"},
]}]}]}
SETTINGS = [["tax.rates", '[{"id":"std","bp":2000}]'], ["stations", '[{"id":"grill","name":"Grill"}]']]
SKIP = 77


class Program(follow.Headless):
    def ask(self, cmd, payload=None, window="main"):
        """One command's whole answer line, whether it passed or not."""
        self.ids += 1
        line = json.dumps({"id": self.ids, "cmd": cmd, "payload": payload or {}, "window": window})
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        return self.until(lambda l, i=self.ids: l.get("id") == i and "ok" in l)

    def after_now(self, wanted, seconds=follow.WAIT_SECONDS):
        """The first line from now on that is `wanted`; what came before is passed over."""
        self.taken.update(range(len(self.lines)))
        return self.until(wanted, seconds)


def rows(db_path, sql, args=()):
    with sqlite3.connect(db_path, timeout=30) as db:
        return db.execute(sql, args).fetchall()


def within(seconds, ready, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if ready():
            return
        time.sleep(0.25)
    raise AssertionError(f"not in {seconds} s: {what}")


class Partition:
    """Drops (never refuses) every packet to and from the master's port, as a cable pulled out."""

    def __init__(self, port):
        self.port = port

    def __enter__(self):
        for rule in (["add", "table", "inet", "cut"],
                     ["add", "chain", "inet", "cut", "out", "{ type filter hook output priority 0; policy accept; }"],
                     ["add", "rule", "inet", "cut", "out", "tcp", "dport", str(self.port), "drop"],
                     ["add", "rule", "inet", "cut", "out", "tcp", "sport", str(self.port), "drop"]):
            subprocess.run([NFT, *rule], check=True, timeout=10)
        return self

    def __exit__(self, *exc):
        subprocess.run([NFT, "delete", "table", "inet", "cut"], check=True, timeout=10)


class Till:
    """The replica's side of the test: commands as the signed-in person, and its buffer."""

    def __init__(self, program, db_path, device_id, staff_id):
        self.program, self.db, self.device_id, self.staff_id = program, db_path, device_id, staff_id

    def submit(self, command_id, kind, payload):
        command = {"commandId": command_id, "type": kind, "deviceId": self.device_id, "staffId": self.staff_id,
                   "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        return self.program.ask("submit_command", {"command": command})

    def take_order(self, name):
        """An order opened, two lines added and sent, each answered as kept offline; its local id."""
        opened = self.submit(f"{name}-open", "order.open",
                             {"orderType": "dine_in", "channel": "dine_in", "brand": "main"})
        assert opened["ok"] is True, opened
        local = opened["value"]["bufferedLocalOrderId"]
        assert local == f"offline-{name}-open", opened
        for command_id, kind, payload in (
                (f"{name}-soup", "item.add", {"orderId": local, "catalogItemId": "soup", "brand": "main", "qty": 1,
                                              "unitPriceMinor": 500}),
                (f"{name}-burger", "item.add", {"orderId": local, "catalogItemId": "burger", "brand": "main",
                                                "qty": 1, "unitPriceMinor": 1200}),
                (f"{name}-send", "order.send", {"orderId": local})):
            kept = self.submit(command_id, kind, payload)
            assert kept["ok"] is True and kept["value"]["bufferedLocalOrderId"] == local, kept
        return local

    def pending(self):
        return rows(self.db, "SELECT COUNT(*) FROM offline_commands WHERE status = 'pending'")[0][0]

    def statuses(self, local):
        return [r[0] for r in rows(self.db, "SELECT status FROM offline_commands WHERE local_order_id = ? "
                                            "ORDER BY seq", (local,))]


def set_up_master(master, master_db, port):
    """Gives the started master an owner Ana with PIN, the settings and the menu, stops it, and
    turns its device server on at `port` for its next start; Ana's staff id."""
    master.command("staff_create", {"name": "Ana", "role": "owner"})
    ana = next(m["id"] for m in master.command("get_staff") if m["name"] == "Ana")
    master.command("set_staff_pin", {"staffId": ana, "pinHash": PROOF})
    assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
    master.command("set_venue_config_as", {"actorStaffId": ana, "entries": SETTINGS})
    master.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
    master.stop()
    with sqlite3.connect(master_db) as db:
        for key, value in (("lan.enabled", "true"), ("lan.port", str(port)), ("lan.advertise", "false")):
            db.execute("INSERT INTO venue_config (key, value) VALUES (?, ?) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, value))
    return ana


def pair_till(master, ana, port, replica_dir, env):
    """A replica "Till 2" paired with the started master by a code taken over the LAN, started
    and live; the replica and what the pairing answered."""
    code = master.command("generate_pairing_code", {"actorStaffId": ana})["code"]
    paired = pair_over_lan(port, code)
    with open(os.path.join(replica_dir, "device.json"), "w") as f:
        json.dump({"role": "terminal", "masterUrl": f"https://127.0.0.1:{port}",
                   "deviceId": paired["deviceId"], "deviceName": "Till 2",
                   "deviceToken": paired["deviceToken"], "masterCertSha256": paired["certSha256"]}, f)
    replica = Program(replica_dir, env)
    replica.until(lambda l: "ready" in l)
    replica.until(follow.status_line("live"))
    return replica, paired


def check_booked_once(master_db, name):
    """The order taken as `name` stands once on the master: one order for its open, its two lines,
    a ticket for the kitchen, and every command's events stored once."""
    ids = [f"{name}-open", f"{name}-soup", f"{name}-burger", f"{name}-send"]
    marks = ",".join("?" * len(ids))
    doubled = rows(master_db, f"SELECT command_id, type, COUNT(*) FROM order_events WHERE command_id IN ({marks}) "
                              "GROUP BY command_id, type HAVING COUNT(*) > 1", ids)
    assert doubled == [], doubled
    kinds = dict(rows(master_db, f"SELECT command_id, group_concat(type) FROM order_events "
                                 f"WHERE command_id IN ({marks}) GROUP BY command_id", ids))
    assert set(kinds) == set(ids), kinds
    orders = rows(master_db, "SELECT order_id FROM order_events WHERE command_id = ? AND type = 'order.opened'",
                  (f"{name}-open",))
    assert len(orders) == 1, orders
    order = orders[0][0]
    lines = rows(master_db, "SELECT catalog_item_id FROM order_items WHERE order_id = ? ORDER BY catalog_item_id",
                 (order,))
    assert lines == [("burger",), ("soup",)], lines
    assert rows(master_db, "SELECT COUNT(*) FROM kds_tickets WHERE order_id = ?", (order,))[0][0] >= 1
    return order


def main():
    if not os.path.exists(NFT) or not namespaced(NAMESPACED, timeout=1500):
        print("no network namespace or nftables on this machine")
        sys.exit(SKIP)

    with tempfile.TemporaryDirectory(prefix="corvanto-offline-") as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        master_dir = os.path.join(scratch, "master")
        replica_dir = os.path.join(scratch, "replica")
        os.makedirs(replica_dir, mode=0o700)
        master_db = os.path.join(master_dir, "corvanto.db")
        replica_db = os.path.join(replica_dir, "replica.db")
        port = follow.free_port()

        # The master: an owner with a PIN, a menu and a kitchen station, then its device server.
        master = Program(master_dir, env, master=True)
        master.until(lambda l: "ready" in l)
        ana = set_up_master(master, master_db, port)

        def start_master():
            program = Program(master_dir, env, master=True)
            program.until(lambda l: "ready" in l)
            follow.wait_listening(port)
            return program

        master = start_master()
        replica = None
        try:
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            code = master.command("generate_pairing_code", {"actorStaffId": ana})["code"]
            paired = pair_over_lan(port, code)
            with open(os.path.join(replica_dir, "device.json"), "w") as f:
                json.dump({"role": "terminal", "masterUrl": f"https://127.0.0.1:{port}",
                           "deviceId": paired["deviceId"], "deviceName": "Till 2",
                           "deviceToken": paired["deviceToken"], "masterCertSha256": paired["certSha256"]}, f)
            replica = Program(replica_dir, env)
            replica.until(lambda l: "ready" in l)
            replica.until(follow.status_line("live"))
            within(60, lambda: any(m["name"] == "Ana" for m in replica.command("get_staff")), "the roster copied")
            # Signed in on the till against its own copy of the roster.
            assert replica.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            till = Till(replica, replica_db, paired["deviceId"], ana)

            # 1. The master killed outright: the till keeps taking the order; the master started
            # again, the order reaches it.
            master.process.kill()
            master.process.wait()
            master = None
            replica.after_now(follow.status_line("stale"))
            local = till.take_order("down")
            assert till.pending() == 4
            opened = rows(replica_db, "SELECT charges IS NOT NULL, json_extract(command, '$.payload.takenAt') "
                                      "FROM offline_commands WHERE local_order_id = ? ORDER BY seq LIMIT 1", (local,))
            assert opened[0][0] == 1 and opened[0][1], opened
            master = start_master()
            replica.command("lan_retry_now")
            within(120, lambda: till.statuses(local) == ["replayed"] * 4, "the order taken while the master was down replayed")
            down_order = check_booked_once(master_db, "down")
            within(60, lambda: rows(replica_db, "SELECT COUNT(*) FROM orders WHERE id = ?", (down_order,))[0][0] == 1,
                   "the master's order back on the till")

            # 2. A cut long enough to end the stream: the till still signs people in and takes new
            # orders; what would change an order the master booked is refused, not kept.
            with Partition(port):
                assert replica.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
                local = till.take_order("cut")
                refused = till.submit("cut-close", "order.close", {"orderId": down_order})
                assert refused["ok"] is False and refused["value"]["message"].startswith("master unreachable"), refused
                replica.after_now(follow.status_line("stale"), seconds=90)
                assert till.pending() == 4
            replica.command("lan_retry_now")
            within(150, lambda: till.statuses(local) == ["replayed"] * 4, "the order taken during the cut replayed")
            check_booked_once(master_db, "cut")
            assert rows(master_db, "SELECT COUNT(*) FROM order_events WHERE command_id = 'cut-close'")[0][0] == 0
            if replica.command("lan_status") != "live":
                replica.after_now(follow.status_line("live"), seconds=90)

            # 3. A cut shorter than the stream's 30 s limit: the stream stays up, and the order
            # taken meanwhile goes after a heartbeat once the link is back, with no new session.
            seen = len(replica.lines)
            with Partition(port):
                # The open waits out its 10 s limit: the cut lasts about that long.
                local = till.take_order("blip")
            within(120, lambda: till.statuses(local) == ["replayed"] * 4, "the order taken during the short cut replayed")
            check_booked_once(master_db, "blip")
            words = [l["payload"] for l in replica.lines[seen:] if l.get("event") == "corvanto://status"]
            assert words == [], words
            assert replica.command("lan_status") == "live"

            # Nothing left behind, and every order the till took is one order on the master.
            assert till.pending() == 0
            opens = rows(master_db, "SELECT command_id, COUNT(DISTINCT order_id) FROM order_events "
                                    "WHERE type = 'order.opened' GROUP BY command_id")
            assert all(n == 1 for _, n in opens) and len(opens) == 3, opens
            replica.stop()
            replica = None
            master.stop()
            master = None
        finally:
            for program in (master, replica):
                if program:
                    program.kill()
    print("replica offline: ok")


if __name__ == "__main__":
    main()
