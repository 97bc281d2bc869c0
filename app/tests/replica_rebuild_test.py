"""A till rebuilds its read tables from its own log while it follows a real master: a seeded random
workload (orders, lines, the kitchen, discounts, comps and voids, splits, payments and refunds,
voids and reopenings) is sent from the master and from the till; the till's tables are damaged by
hand; the rebuild runs while the master goes on storing events. Once the till has caught up, its
tables equal the master's row for row. A second till paired only after trading began got its
tables from a snapshot its own log cannot give again: its rebuild is refused and changes nothing.
Master and tills are programs without a window, in a network namespace of their own when the
machine allows one. CORVANTO_REBUILD_SEED replays a run's choices."""
import json
import os
import random
import sqlite3
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import headless_env, keep_lan, namespaced, pair_over_lan  # noqa: E402
import replica_chaos_test as chaos  # noqa: E402
import replica_follow_test as follow  # noqa: E402
import replica_offline_test as offline  # noqa: E402

NAMESPACED = "CORVANTO_REPLICA_REBUILD_NS"
COMMANDS = int(os.environ.get("CORVANTO_REBUILD_COMMANDS", "400"))
REFUSED = "rebuild failed: this database's read tables came with a master's snapshot at "


class Workload:
    """Commands chosen from what the master's file shows at the moment, sent as Ana from the
    master or from the till; a refusal is an answer like any other."""

    def __init__(self, rng, master_db, senders, ana):
        self.rng, self.master_db, self.senders, self.ana = rng, master_db, senders, ana
        self.count = 0
        self.tally = {}

    def ids(self, sql):
        return [r[0] for r in offline.rows(self.master_db, sql)]

    def due(self, order):
        return offline.rows(self.master_db, "SELECT COALESCE(SUM(line_total_minor), 0) - (SELECT COALESCE(SUM("
                                            "amount_minor), 0) FROM tenders WHERE order_id = ?1) FROM order_items "
                                            "WHERE order_id = ?1 AND status NOT IN ('voided', 'comped')", (order,))[0][0]

    def choose(self):
        rng = self.rng
        open_orders = self.ids("SELECT id FROM orders WHERE status = 'open' ORDER BY id")
        lines = self.ids("SELECT i.id FROM order_items i JOIN orders o ON o.id = i.order_id WHERE o.status = 'open' "
                         "AND i.status IN ('pending', 'fired', 'no_kitchen') ORDER BY i.id")
        roll = rng.random()
        if not open_orders or roll < 0.12:
            return "order.open", {"orderType": rng.choice(["dine_in", "take_away"]), "channel": "dine_in",
                                  "brand": "main"}
        order = rng.choice(open_orders)
        if roll < 0.40:
            dish, price = rng.choice([("soup", 500), ("burger", 1200)])
            return "item.add", {"orderId": order, "catalogItemId": dish, "brand": "main",
                                "qty": rng.randint(1, 3), "unitPriceMinor": price}
        if roll < 0.50 and lines:
            line = rng.choice(lines)
            return rng.choice([
                ("item.set_qty", {"orderItemId": line, "qty": rng.randint(1, 4)}),
                ("item.note", {"orderItemId": line, "note": rng.choice(["no salt", ""])}),
                ("item.remove", {"orderItemId": line}),
                ("item.comp", {"orderItemId": line, "reason": "birthday"}),
                ("item.void", {"orderItemId": line, "reason": "wrong dish"}),
                ("discount.apply", {"orderId": order, "orderItemId": line, "kind": "percent",
                                    "value": rng.randint(50, 900), "reason": "regular guest"}),
            ])
        if roll < 0.58:
            return "order.send", {"orderId": order}
        if roll < 0.62:
            tickets = self.ids("SELECT id FROM kds_tickets ORDER BY id")
            if tickets:
                return "ticket.bump", {"ticketId": rng.choice(tickets),
                                       "to": rng.choice(["in_progress", "ready", "served"])}
        if roll < 0.66:
            due = self.due(order)
            if due >= 2:
                return "order.split", {"orderId": order, "checks": [{"amountMinor": due // 2},
                                                                    {"amountMinor": due - due // 2}]}
            return "order.unsplit", {"orderId": order}
        if roll < 0.82:
            due = self.due(order)
            if due > 0:
                if rng.random() < 0.3:
                    return "tender.apply", {"orderId": order, "method": "card", "amountMinor": max(1, due // 2)}
                return "tender.apply", {"orderId": order, "method": "cash", "amountMinor": due + rng.randint(0, 500)}
        if roll < 0.86:
            tenders = self.ids("SELECT id FROM tenders ORDER BY id")
            if tenders:
                return "refund.apply", {"originalTenderId": rng.choice(tenders), "amountMinor": rng.randint(1, 300),
                                        "reason": "cold food"}
        if roll < 0.90:
            closed = self.ids("SELECT id FROM orders WHERE status = 'closed' ORDER BY id")
            if closed:
                return "order.reopen", {"orderId": rng.choice(closed), "reason": "guest came back"}
        return rng.choice([("order.void", {"orderId": order, "reason": "walked out"}),
                           ("order.close", {"orderId": order})])

    def step(self):
        kind, payload = self.choose()
        program, device = self.rng.choice(self.senders)
        self.count += 1
        answer = program.ask("submit_command", {"command": {
            "commandId": f"rebuild-{self.count}", "type": kind, "deviceId": device, "staffId": self.ana,
            "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}})
        word = f"{kind} {'applied' if answer['ok'] is True else 'refused'}"
        self.tally[word] = self.tally.get(word, 0) + 1


def dump(db_path):
    return {table: chaos.table_dump(db_path, table) for table in chaos.REPLICATED}


def cursor(db_path):
    found = offline.rows(db_path, "SELECT value FROM sync_state WHERE key = 'replica_cursor'")
    return found[0][0] if found else None


def caught_up(till_db, master_db):
    offline.within(120, lambda: cursor(till_db) == chaos.master_head(master_db), "the till caught up")


def differences(left, right):
    return {t: (sorted(set(left[t]) - set(right[t]))[:3], sorted(set(right[t]) - set(left[t]))[:3])
            for t in left if left[t] != right[t]}


def main():
    namespaced(NAMESPACED)
    seed = int(os.environ.get("CORVANTO_REBUILD_SEED", str(time.time_ns() % 1_000_000_007)))
    print(f"replica rebuild: seed {seed} (CORVANTO_REBUILD_SEED={seed} replays the choices)", flush=True)
    rng = random.Random(seed)

    with tempfile.TemporaryDirectory(prefix="corvanto-rebuild-") as scratch:
        env = headless_env(os.environ, scratch)
        master_dir = os.path.join(scratch, "master")
        master_db = os.path.join(master_dir, "corvanto.db")
        port = follow.free_port()
        master = offline.Program(master_dir, env, master=True)
        master.until(lambda l: "ready" in l)
        ana = offline.set_up_master(master, master_db, port)
        master = offline.Program(master_dir, env, master=True)
        tills = []
        try:
            master.until(lambda l: "ready" in l)
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": offline.PROOF}) == "accepted"
            # Another test may have bound the port first; the master then moves to a free one.
            port = keep_lan(master, ana, port)
            master_id = offline.rows(master_db, "SELECT id FROM device_registry WHERE role = 'master'")[0][0]

            def till(name):
                folder = os.path.join(scratch, name)
                os.makedirs(folder, mode=0o700)
                code = master.command("generate_pairing_code", {"actorStaffId": ana})["code"]
                paired = pair_over_lan(port, code, name=name)
                with open(os.path.join(folder, "device.json"), "w") as f:
                    json.dump({"role": "terminal", "masterUrl": f"https://127.0.0.1:{port}",
                               "deviceId": paired["deviceId"], "deviceName": name,
                               "deviceToken": paired["deviceToken"], "masterCertSha256": paired["certSha256"]}, f)
                program = offline.Program(folder, env)
                tills.append(program)
                program.until(lambda l: "ready" in l)
                program.until(follow.status_line("live"))
                offline.within(60, lambda: any(m["name"] == "Ana" for m in program.command("get_staff")),
                               "the roster copied")
                assert program.command("verify_staff_pin", {"staffId": ana, "pinProof": offline.PROOF}) == "accepted"
                return program, os.path.join(folder, "replica.db"), paired["deviceId"]

            # Paired before any trading: its log holds everything its tables will hold.
            first, first_db, first_id = till("Till 2")
            opened = master.ask("submit_command", {"command": {
                "commandId": "register-open", "type": "register.open", "deviceId": master_id, "staffId": ana,
                "issuedAt": "2026-03-14T12:00:00Z", "payload": {"openingFloatMinor": 0}}})
            assert opened["ok"] is True, opened
            work = Workload(rng, master_db, [(master, master_id), (first, first_id)], ana)
            for _ in range(COMMANDS):
                work.step()
            print("replica rebuild: " + ", ".join(f"{n} {k}" for k, n in sorted(work.tally.items())), flush=True)
            caught_up(first_db, master_db)
            assert dump(first_db) == dump(master_db), "the till's tables differ from the master's before the rebuild"

            # Damage by hand, then the rebuild while the master goes on storing events.
            with sqlite3.connect(first_db, timeout=30) as db:
                db.execute("DELETE FROM order_items WHERE rowid % 2 = 0")
                db.execute("UPDATE tenders SET amount_minor = amount_minor + 1")
                db.execute("INSERT INTO purchasing_suppliers (id, document) VALUES ('stray', '{}')")
            during = Workload(random.Random(seed + 1), master_db, [(master, master_id)], ana)
            during.count = 100_000
            stop = threading.Event()
            failures = []

            def keep_going():
                try:
                    while not stop.is_set():
                        during.step()
                except BaseException as e:  # noqa: BLE001 - handed to the main thread
                    failures.append(e)

            traffic = threading.Thread(target=keep_going, daemon=True)
            traffic.start()
            time.sleep(0.5)
            report = first.command("rebuild_projections")
            time.sleep(0.5)
            stop.set()
            traffic.join(timeout=120)
            assert not failures, failures
            assert report["skipped"] == 0, report
            events = offline.rows(first_db, "SELECT COUNT(*) FROM order_events")[0][0]
            assert 0 < report["applied"] <= events, (report, events)
            caught_up(first_db, master_db)
            left, right = dump(first_db), dump(master_db)
            assert left == right, differences(left, right)
            print(f"replica rebuild: {report['applied']} events replayed, {during.count - 100_000} commands meanwhile, "
                  "the till's tables equal the master's", flush=True)

            # Paired after trading began: its snapshot holds rows its log never had.
            late, late_db, _ = till("Till 3")
            caught_up(late_db, master_db)
            before = dump(late_db)
            answer = late.ask("rebuild_projections")
            assert answer["ok"] is False and REFUSED in json.dumps(answer["value"], ensure_ascii=False), answer
            assert dump(late_db) == before
            for program in [master] + tills:
                program.stop()
        finally:
            for program in [master] + tills:
                program.kill()
    print("replica rebuild: ok")


if __name__ == "__main__":
    main()
