"""Exactly once under chaos: three tills take 300 orders each (open, two lines, send) while their
master is killed outright twice and nftables drops on its port come and go every 5 to 20 seconds.
Once all is calm again, every command a till acknowledged (answered with events, or kept offline)
has its events in the master's log once; no command's events are stored twice; no till's order became two
master orders; nothing is left pending; and each till's copy of the replicated tables and of the
reference tables equals the master's. Master and tills are programs without a window in a network
namespace the test makes. The random choices come from one seed, printed first
(CORVANTO_CHAOS_SEED replays a run); every wait is bounded."""
import json
import os
import pathlib
import queue
import random
import select
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import headless_env, namespaced, pair_over_lan  # noqa: E402
import replica_follow_test as follow  # noqa: E402
import replica_offline_test as offline  # noqa: E402

NAMESPACED = "CORVANTO_REPLICA_CHAOS_NS"
TILLS = 3
# Beside them a fourth till takes its orders of LATE_LINES lines kept offline, and adds one line
# more the moment the order's replay is under way, while a cashier on the master tries to pay
# that order every 20 ms; it keeps going while the three tills do, and for at least
# CORVANTO_CHAOS_LATE_ROUNDS such replays when that is set (a longer run).
LATE_LINES = 6
LATE_ROUNDS = int(os.environ.get("CORVANTO_CHAOS_LATE_ROUNDS", "0"))
WAITING = "still arriving from"
ORDERS = int(os.environ.get("CORVANTO_CHAOS_ORDERS", "300"))
# The whole traffic phase; a run past it fails. A minute more for each round asked for.
RUN_SECONDS = 900 + 60 * LATE_ROUNDS
ANSWER_SECONDS = 60
# The copies compared: the replicated tables, then the reference data a till keeps of the master.
REPLICATED = [
    "customers", "reservation_resources", "reservations", "order_deliveries", "pre_order_deposits",
    "pre_order_lines", "pre_orders", "shifts", "loyalty_members", "loyalty_entries", "loyalty_holds",
    "purchase_receipts", "purchase_orders", "purchasing_suppliers", "stock_movements", "stock_units",
    "external_order_picking", "external_orders", "cash_movements", "register_sessions", "refunds",
    "return_lines", "returns", "tenders", "kds_ticket_items", "kds_tickets", "ticket_flags", "kiosk_pause",
    "write_offs", "voids", "comps", "discounts", "order_charges", "check_lines", "checks",
    "order_item_modifiers", "order_items", "orders", "shelf_label_bindings", "price_labels_printed",
    "kiosk_maintenance_latest",
]
REFERENCE = ["catalog_cache", "venue_config", "staff"]


class Program:
    """A program without a window whose output is read all the time by a thread of its own, so a
    full pipe never holds it up: answers are kept by id, status words in order, the rest dropped."""

    def __init__(self, data_dir, env, master=False):
        args = [follow.PROGRAM, "--headless", "--data-dir", data_dir] + (["--master"] if master else [])
        # Its log is kept beside its folder: a program that ended by itself (a sanitizer's report)
        # is told with it when the run fails.
        self.log = data_dir.rstrip("/") + ".log"
        with open(os.devnull if os.environ.get("CORVANTO_TEST_VERBOSE") else self.log, "ab") as log:
            self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=None if os.environ.get("CORVANTO_TEST_VERBOSE") else log, env=env)
        self.answers = {}
        self.statuses = []
        self.ready = threading.Event()
        self.changed = threading.Condition()
        self.ids = 0
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self.process.stdout.fileno(), 1 << 20)
            if not chunk:
                break
            pending += chunk
            *whole, pending = pending.split(b"\n")
            for raw in whole:
                line = json.loads(raw)
                with self.changed:
                    if "ready" in line:
                        self.ready.set()
                    elif line.get("event") == "corvanto://status":
                        self.statuses.append(line.get("payload"))
                    elif "ok" in line and line.get("id") is not None:
                        self.answers[line["id"]] = line
                    self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def ended(self):
        """How the program ended when it ended unasked, with the end of its log; None while it runs."""
        status = self.process.poll()
        if status is None:
            return None
        tail = pathlib.Path(self.log).read_text(errors="replace")[-3000:] if os.path.exists(self.log) else ""
        return f"ended with status {status}; its log ends:\n{tail}"

    def wait_ready(self):
        assert self.ready.wait(ANSWER_SECONDS), "the program did not start"

    def ask(self, cmd, payload=None, seconds=ANSWER_SECONDS):
        """One command's whole answer line, whether it passed or not. Asked from one thread at a time."""
        self.ids += 1
        wanted = self.ids
        line = json.dumps({"id": wanted, "cmd": cmd, "payload": payload or {}, "window": "main"})
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        deadline = time.monotonic() + seconds
        with self.changed:
            while wanted not in self.answers:
                left = deadline - time.monotonic()
                assert left > 0 and self.reader.is_alive(), f"no answer to {cmd} in {seconds} s"
                self.changed.wait(left)
            return self.answers.pop(wanted)

    def command(self, cmd, payload=None):
        answer = self.ask(cmd, payload)
        assert answer["ok"] is True, (cmd, answer)
        return answer["value"]

    def stop(self):
        self.process.stdin.close()
        try:
            assert self.process.wait(timeout=ANSWER_SECONDS) == 0
        finally:
            self.kill()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=10)


class Driver(threading.Thread):
    """One till's traffic: its orders one after another, each command's answer noted."""

    def __init__(self, number, program, device_id, staff_id, progress):
        super().__init__(daemon=True)
        self.number, self.program, self.device_id, self.staff_id = number, program, device_id, staff_id
        self.progress = progress
        self.acknowledged = []  # command ids answered with events, or kept offline
        self.empty = []         # answered with no event: a send whose two lines never reached the master
        self.refused = []       # (command id, message): neither; they may or may not have reached the master
        self.failure = None

    def submit(self, command_id, kind, payload):
        command = {"commandId": command_id, "type": kind, "deviceId": self.device_id, "staffId": self.staff_id,
                   "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        answer = self.program.ask("submit_command", {"command": command})
        if answer["ok"] is True:
            # A command the master takes may store nothing (a send finding no line to send); only
            # what it stored can be looked for in its log.
            value = answer["value"]
            stored_nothing = value.get("events") == [] and value.get("bufferedLocalOrderId") is None
            (self.empty if stored_nothing else self.acknowledged).append(command_id)
            return value
        self.refused.append((command_id, answer["value"]))
        return None

    def run(self):
        try:
            for i in range(ORDERS):
                name = f"t{self.number}-{i}"
                opened = self.submit(f"{name}-open", "order.open",
                                     {"orderType": "dine_in", "channel": "dine_in", "brand": "main"})
                if opened is not None:
                    order = opened.get("bufferedLocalOrderId") or next(
                        e["orderId"] for e in opened["events"] if e["type"] == "order.opened")
                    for suffix, kind, payload in (
                            ("soup", "item.add", {"orderId": order, "catalogItemId": "soup", "brand": "main",
                                                  "qty": 1, "unitPriceMinor": 500}),
                            ("burger", "item.add", {"orderId": order, "catalogItemId": "burger", "brand": "main",
                                                    "qty": 1, "unitPriceMinor": 1200}),
                            ("send", "order.send", {"orderId": order})):
                        self.submit(f"{name}-{suffix}", kind, payload)
                self.progress.put(1)
        except BaseException as e:  # noqa: BLE001 - handed to the main thread
            self.failure = e
        finally:
            self.progress.put(None)


class LateLines(Driver):
    """The fourth till: each order kept offline whole (open, lines, send), then one line more
    taken once the master has the order's first row and while rows of it still wait; the order
    is handed to the cashier at that moment. Runs until `stop` is set and it has had `rounds`
    such replays."""

    def __init__(self, number, program, db_path, device_id, staff_id, progress, stop, cashier):
        super().__init__(number, program, device_id, staff_id, progress)
        self.db_path, self.stop, self.cashier = db_path, stop, cashier
        self.late = []     # the late lines acknowledged
        self.rounds = 0    # replays a late line was taken in

    def statuses(self, local):
        return [r[0] for r in offline.rows(self.db_path, "SELECT status FROM offline_commands "
                                                         "WHERE local_order_id = ? ORDER BY seq", (local,))]

    def run(self):
        try:
            i = 0
            while not (self.stop.is_set() and self.rounds >= LATE_ROUNDS):
                name = f"t{self.number}-{i}"
                i += 1
                opened = self.submit(f"{name}-open", "order.open",
                                     {"orderType": "dine_in", "channel": "dine_in", "brand": "main"})
                local = opened.get("bufferedLocalOrderId") if opened else None
                if not local:
                    time.sleep(0.2)  # online: only a kept order shows the race
                    continue
                for n in range(LATE_LINES):
                    self.submit(f"{name}-line{n}", "item.add", {"orderId": local, "catalogItemId": "soup",
                                                                 "brand": "main", "qty": 1, "unitPriceMinor": 500})
                self.submit(f"{name}-send", "order.send", {"orderId": local})
                # The replay under way: the master holds the order, rows of it still wait.
                deadline = time.monotonic() + ANSWER_SECONDS
                while time.monotonic() < deadline:
                    statuses = self.statuses(local)
                    if "replayed" in statuses and "pending" in statuses:
                        break
                    if "pending" not in statuses:
                        break  # replayed whole before it was seen under way
                    time.sleep(0.002)
                else:
                    continue
                under_way = "pending" in self.statuses(local)
                order = offline.rows(self.db_path, "SELECT order_id FROM offline_commands WHERE local_order_id = ? "
                                                   "AND order_id IS NOT NULL", (local,))
                if order:
                    self.cashier.pay(order[0][0])
                if under_way:
                    self.rounds += 1
                    taken = self.submit(f"{name}-late", "item.add", {"orderId": local, "catalogItemId": "soup",
                                                                     "brand": "main", "qty": 1, "unitPriceMinor": 500})
                    if taken is not None:
                        self.late.append(f"{name}-late")
                    if LATE_ROUNDS:
                        kept = "kept" if taken and taken.get("bufferedLocalOrderId") else "sent" if taken else "refused"
                        print(f"replica chaos: round {self.rounds}: a line taken during the replay, {kept}", flush=True)
        except BaseException as e:  # noqa: BLE001 - handed to the main thread
            self.failure = e
        finally:
            self.progress.put(None)


class Cashier(threading.Thread):
    """Ana on the master paying each order handed to her the moment the master lets her: a card
    for the order's total, tried every 20 ms while the master says it is still arriving. Follows
    the master across its restarts (`current` is read at each try)."""

    def __init__(self, current, master_db, master_id, ana):
        super().__init__(daemon=True)
        self.current, self.master_db, self.master_id, self.ana = current, master_db, master_id, ana
        self.orders = queue.Queue()
        self.count = 0
        self.paid = 0
        self.waited = 0  # tries refused as still arriving
        self.signed_in = None
        self.failure = None

    def pay(self, order):
        self.orders.put(order)

    def submit(self, kind, payload):
        master = self.current()
        if self.signed_in is not master:
            assert master.command("verify_staff_pin", {"staffId": self.ana, "pinProof": offline.PROOF}) == "accepted"
            self.signed_in = master
        self.count += 1
        return master.ask("submit_command", {"command": {
            "commandId": f"cashier-{self.count}", "type": kind, "deviceId": self.master_id, "staffId": self.ana,
            "issuedAt": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime()), "payload": payload}})

    def run(self):
        try:
            while True:
                order = self.orders.get()
                if order is None:
                    return
                deadline = time.monotonic() + 2 * ANSWER_SECONDS
                while time.monotonic() < deadline:
                    # The order's state and lines read from the master's file: asking the master
                    # for its whole list of open orders every 20 ms would hold up the tills.
                    status = offline.rows(self.master_db, "SELECT status FROM orders WHERE id = ?", (order,))
                    if not status or status[0][0] != "open":
                        break  # closed, or not there (a kill took it back with its till's rows)
                    total = offline.rows(self.master_db, "SELECT COALESCE(SUM(line_total_minor), 0) FROM order_items "
                                                         "WHERE order_id = ?", (order,))[0][0]
                    try:
                        answer = self.submit("tender.apply", {"orderId": order, "method": "card",
                                                              "amountMinor": total})
                    except (AssertionError, BrokenPipeError):
                        # The master killed under the question (its answer never came, or it was gone
                        # before the question was written): ask the next one.
                        time.sleep(0.5)
                        self.signed_in = None
                        continue
                    if answer["ok"] is True:
                        self.paid += 1
                        break
                    if WAITING not in json.dumps(answer["value"], ensure_ascii=False):
                        break
                    self.waited += 1
                    time.sleep(0.02)
        except BaseException as e:  # noqa: BLE001 - handed to the main thread
            self.failure = e


def table_dump(db_path, table):
    """The table's rows sorted, as text lines, without last_seen_at."""
    with sqlite3.connect(db_path, timeout=30) as db:
        columns = [r[1] for r in db.execute(f"PRAGMA table_info({table})") if r[1] != "last_seen_at"]
        if not columns:
            return [f"{table}: no such table"]
        listed = ", ".join(columns)
        return sorted(f"{table}|" + "|".join(repr(v) for v in row)
                      for row in db.execute(f"SELECT {listed} FROM {table}"))


def master_head(master_db):
    epoch, seq = offline.rows(master_db, "SELECT epoch, MAX(seq) FROM order_events "
                                         "WHERE epoch = (SELECT MAX(epoch) FROM order_events)")[0]
    return f"{epoch}:{seq}"


def main():
    if not os.path.exists(offline.NFT) or not namespaced(NAMESPACED, timeout=1500):
        print("no network namespace or nftables on this machine")
        sys.exit(offline.SKIP)
    seed = int(os.environ.get("CORVANTO_CHAOS_SEED", str(time.time_ns() % 1_000_000_007)))
    print(f"replica chaos: seed {seed} (CORVANTO_CHAOS_SEED={seed} replays the choices)", flush=True)
    rng = random.Random(seed)
    started = time.monotonic()

    with tempfile.TemporaryDirectory(prefix="corvanto-chaos-") as scratch:
        env = headless_env(os.environ, scratch)
        master_dir = os.path.join(scratch, "master")
        master_db = os.path.join(master_dir, "corvanto.db")
        port = follow.free_port()

        master = Program(master_dir, env, master=True)
        master.wait_ready()
        ana = offline.set_up_master(master, master_db, port)

        def start_master():
            program = Program(master_dir, env, master=True)
            program.wait_ready()
            follow.wait_listening(port)
            return program

        master = start_master()
        tills = []
        cut = None
        try:
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": offline.PROOF}) == "accepted"
            master_id = offline.rows(master_db, "SELECT id FROM device_registry WHERE role = 'master'")[0][0]
            cashier = Cashier(lambda: master, master_db, master_id, ana)
            opened = cashier.submit("register.open", {"openingFloatMinor": 0})
            assert opened["ok"] is True, opened
            for n in range(TILLS + 1):
                code = master.command("generate_pairing_code", {"actorStaffId": ana})["code"]
                paired = pair_over_lan(port, code, name=f"Till {n + 2}")
                folder = os.path.join(scratch, f"till{n}")
                os.makedirs(folder, mode=0o700)
                with open(os.path.join(folder, "device.json"), "w") as f:
                    json.dump({"role": "terminal", "masterUrl": f"https://127.0.0.1:{port}",
                               "deviceId": paired["deviceId"], "deviceName": f"Till {n + 2}",
                               "deviceToken": paired["deviceToken"], "masterCertSha256": paired["certSha256"]}, f)
                program = Program(folder, env)
                program.wait_ready()
                tills.append((program, os.path.join(folder, "replica.db"), paired["deviceId"]))
            for program, _, _ in tills:
                offline.within(90, lambda p=program: "live" in p.statuses, "a till live")
                offline.within(60, lambda p=program: any(m["name"] == "Ana" for m in p.command("get_staff")),
                               "the roster copied")
                assert program.command("verify_staff_pin", {"staffId": ana, "pinProof": offline.PROOF}) == "accepted"

            # The traffic, and the chaos beside it: the kills fall at random points of the orders
            # taken, the cuts begin and end at random gaps.
            progress = queue.Queue()
            drivers = [Driver(n, program, device_id, ana, progress)
                       for n, (program, _, device_id) in enumerate(tills[:TILLS])]
            traffic_over = threading.Event()
            late_program, late_db, late_device = tills[TILLS]
            late = LateLines(TILLS, late_program, late_db, late_device, ana, progress, traffic_over, cashier)
            cashier.start()
            total = TILLS * ORDERS
            kills = sorted([int(total * rng.uniform(0.15, 0.45)), int(total * rng.uniform(0.55, 0.85))])
            print(f"replica chaos: kills after {kills} orders", flush=True)
            for d in drivers + [late]:
                d.start()
            done, running, events = 0, len(drivers) + 1, []
            flip_at = time.monotonic() + rng.uniform(5, 20)
            deadline = time.monotonic() + RUN_SECONDS
            while running:
                assert time.monotonic() < deadline, f"the traffic took longer than {RUN_SECONDS} s"
                try:
                    item = progress.get(timeout=0.2)
                except queue.Empty:
                    item = 0
                if item is None:
                    running -= 1
                    if running == 1:
                        traffic_over.set()  # only the fourth till left: it ends at its next order
                    continue
                done += item
                if kills and done >= kills[0]:
                    kills.pop(0)
                    if cut:  # healed first: the new master's listening check goes through the port
                        cut.__exit__(None, None, None)
                        cut = None
                    events.append(f"{time.monotonic() - started:.0f}s kill")
                    master.kill()
                    master = start_master()
                    flip_at = time.monotonic() + rng.uniform(5, 20)
                elif time.monotonic() >= flip_at:
                    if cut:
                        cut.__exit__(None, None, None)
                        cut = None
                        events.append(f"{time.monotonic() - started:.0f}s heal")
                    else:
                        cut = offline.Partition(port).__enter__()
                        events.append(f"{time.monotonic() - started:.0f}s cut")
                    flip_at = time.monotonic() + rng.uniform(5, 20)
            if cut:
                cut.__exit__(None, None, None)
                cut = None
            print(f"replica chaos: traffic over after {time.monotonic() - started:.0f} s: {' '.join(events)}",
                  flush=True)
            traffic_over.set()
            for d in drivers + [late]:
                d.join(timeout=ANSWER_SECONDS)
                if d.failure:
                    raise d.failure
            assert not kills, f"the orders ran out before the kills after {kills}"
            drivers.append(late)

            # Quiescence: every till has replayed what it kept and stands at the master's head.
            for program, db_path, _ in tills:
                program.ask("lan_retry_now")
            try:
                offline.within(180, lambda: all(offline.rows(db, "SELECT COUNT(*) FROM offline_commands "
                                                                 "WHERE status = 'pending'")[0][0] == 0
                                                for _, db, _ in tills), "every till's offline rows replayed")
            except AssertionError:
                # Which rows stayed, and what each till last heard, for the failure to be read.
                for number, (program, db, _) in enumerate(tills):
                    left = offline.rows(db, "SELECT seq, local_order_id, error, created_at, substr(command, 1, 160) "
                                            "FROM offline_commands WHERE status = 'pending' ORDER BY seq LIMIT 5")
                    state = offline.rows(db, "SELECT key, value FROM sync_state")
                    print(f"replica chaos: till {number} pending {left} sync_state {state} "
                          f"statuses {program.statuses[-6:]}", flush=True)
                print(f"replica chaos: the master {master.ended() or 'still runs'}", flush=True)
                raise
            # The cashier may still be paying the last order handed to her, which the master logs
            # once its rows are all in: a head read before her tender lands is one no till stops at.
            cashier.orders.put(None)
            cashier.join(timeout=3 * ANSWER_SECONDS)
            assert not cashier.is_alive(), "the cashier did not finish"
            if cashier.failure:
                raise cashier.failure
            def cursors():
                return [offline.rows(db, "SELECT value FROM sync_state WHERE key = 'replica_cursor'")
                        for _, db, _ in tills]

            def at_head():
                # Read at each look, so that nothing the master logs meanwhile is a target no till stops at.
                head = master_head(master_db)
                return all(c == [(head,)] for c in cursors())
            try:
                offline.within(120, at_head, "every till at the master's head")
            except AssertionError:
                print(f"replica chaos: the master's head {master_head(master_db)}, the tills' cursors "
                      f"{cursors()}, their last statuses {[t[0].statuses[-4:] for t in tills]}", flush=True)
                raise

            # Each command once: its events stored at most once, and every acknowledged one there.
            doubled = offline.rows(master_db, "SELECT command_id, type, COUNT(*) FROM order_events "
                                              "WHERE command_id LIKE 't%' GROUP BY command_id, type "
                                              "HAVING COUNT(*) > 1")
            assert doubled == [], doubled[:10]
            logged = {r[0] for r in offline.rows(master_db, "SELECT DISTINCT command_id FROM order_events")}
            acknowledged = [c for d in drivers for c in d.acknowledged]
            missing = [c for c in acknowledged if c not in logged]
            # What became of each one on its till: buffered and rejected on replay, or answered live.
            kept = [(c, offline.rows(db, "SELECT status, error FROM offline_commands WHERE command LIKE ?", (f'%"{c}"%',)))
                    for c in missing[:10] for _, db, _ in tills]
            # And what the same order's other commands were answered.
            siblings = [r for d in drivers for r in d.refused for c in missing[:10] if r[0].rsplit("-", 1)[0] == c.rsplit("-", 1)[0]]
            assert missing == [], (len(missing), [k for k in kept if k[1]] or missing[:10], siblings)
            opens = offline.rows(master_db, "SELECT command_id FROM order_events WHERE type = 'order.opened' "
                                            "GROUP BY command_id HAVING COUNT(DISTINCT order_id) > 1")
            assert opens == [], opens
            for _, db_path, _ in tills:
                two = offline.rows(db_path, "SELECT local_order_id FROM offline_commands WHERE order_id IS NOT NULL "
                                            "GROUP BY local_order_id HAVING COUNT(DISTINCT order_id) > 1")
                assert two == [], (db_path, two)
            refused = [r for d in drivers for r in d.refused]
            print(f"replica chaos: {len(acknowledged)} commands acknowledged, {len(refused)} refused"
                  + (f", e.g. {refused[0]}" if refused else ""), flush=True)
            lost = [c for c in late.late if c not in logged]
            print(f"replica chaos: {late.rounds} replays with a line taken during them, {len(late.late)} such lines "
                  f"acknowledged, {len(lost)} lost; the cashier paid {cashier.paid} orders, refused as still "
                  f"arriving {cashier.waited} times", flush=True)
            assert lost == [], lost

            # Every till's copy is the master's.
            for table in REPLICATED + REFERENCE:
                want = table_dump(master_db, table)
                for _, db_path, _ in tills:
                    got = table_dump(db_path, table)
                    if got != want:
                        only_master = sorted(set(want) - set(got))[:3]
                        only_till = sorted(set(got) - set(want))[:3]
                        raise AssertionError(f"{table} differs on {db_path}: master only {only_master}, "
                                             f"till only {only_till}")

            for program, _, _ in tills:
                program.stop()
            tills = []
            master.stop()
            master = None
        finally:
            if cut:
                cut.__exit__(None, None, None)
            for program in [master] + [t[0] for t in tills]:
                if program:
                    program.kill()
    print(f"replica chaos: ok in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    main()
