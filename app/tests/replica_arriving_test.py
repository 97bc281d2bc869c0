"""An order a till took offline is paid on the master only once all of it is there: two programs
without a window (a master and a replica paired by curl) in a network namespace the test makes.
The till takes an order of many lines while nftables cuts it off; the link comes back and the
till replays the order row by row; the link is cut again partway through, so the master holds the
order with only some of its lines. A cashier on the master then cannot pay or close it (refused,
nothing stored), the master started again still refuses, and once the link is back for good and
the last row is in, the order is paid once. Every wait is bounded."""
import os
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import namespaced, port_cut, private_env  # noqa: E402
import replica_follow_test as follow  # noqa: E402
from replica_offline_test import (NFT, PROOF, SKIP, Partition, Program, Till, pair_till, rows,  # noqa: E402
                                  set_up_master, within)

NAMESPACED = "CORVANTO_REPLICA_ARRIVING_NS"
LINES = 40  # enough rows that the replay is still going when the cut lands
PRICES = {"soup": 500, "burger": 1200}
WAITING = "this order is still arriving from Till 2 \u2014 wait a moment"


def take_long_order(till, name):
    """An order opened, LINES lines added and sent, all kept offline; its local id."""
    opened = till.submit(f"{name}-open", "order.open", {"orderType": "dine_in", "channel": "dine_in", "brand": "main"})
    assert opened["ok"] is True, opened
    local = opened["value"]["bufferedLocalOrderId"]
    for n in range(LINES):
        item = "soup" if n % 2 else "burger"
        kept = till.submit(f"{name}-line-{n}", "item.add", {"orderId": local, "catalogItemId": item, "brand": "main",
                                                            "qty": 1, "unitPriceMinor": PRICES[item]})
        assert kept["ok"] is True and kept["value"]["bufferedLocalOrderId"] == local, kept
    sent = till.submit(f"{name}-send", "order.send", {"orderId": local})
    assert sent["ok"] is True, sent
    return local


def cashier(master, master_id, ana):
    """Commands as Ana on the master's own window; each answer whole."""
    count = [0]

    def submit(kind, payload):
        count[0] += 1
        return master.ask("submit_command", {"command": {
            "commandId": f"cashier-{count[0]}", "type": kind, "deviceId": master_id, "staffId": ana,
            "issuedAt": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime()), "payload": payload}})
    return submit


def listed(master, order):
    """The order's row in the master's list of open orders, or None."""
    return next((r for r in master.command("list_orders", {"openOnly": True}) if r["id"] == order), None)


def main():
    if not os.path.exists(NFT) or not namespaced(NAMESPACED, timeout=600):
        print("no network namespace or nftables on this machine")
        sys.exit(SKIP)

    with tempfile.TemporaryDirectory(prefix="corvanto-arriving-") as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        master_dir = os.path.join(scratch, "master")
        replica_dir = os.path.join(scratch, "replica")
        os.makedirs(replica_dir, mode=0o700)
        master_db = os.path.join(master_dir, "corvanto.db")
        replica_db = os.path.join(replica_dir, "replica.db")
        port = follow.free_port()

        master = Program(master_dir, env, master=True)
        master.until(lambda l: "ready" in l)
        ana = set_up_master(master, master_db, port)

        def start_master(reachable=True):
            program = Program(master_dir, env, master=True)
            program.until(lambda l: "ready" in l)
            if reachable:
                follow.wait_listening(port)
            assert program.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            return program

        master = start_master()
        replica = None
        cut = None
        try:
            master_id = rows(master_db, "SELECT id FROM device_registry WHERE role = 'master'")[0][0]
            pay = cashier(master, master_id, ana)
            assert pay("register.open", {"openingFloatMinor": 0})["ok"] is True
            replica, paired = pair_till(master, ana, port, replica_dir, env)
            within(60, lambda: any(m["name"] == "Ana" for m in replica.command("get_staff")), "the roster copied")
            assert replica.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            till = Till(replica, replica_db, paired["deviceId"], ana)

            # The order taken while the till is cut off, every row of it kept on the till. The cut
            # refuses the till outright, as a stopped master's port does: the stream ends and each
            # command is kept at once. A cut that drops packets makes the till wait out its limits
            # (10 s a command, 30 s the stream), which the offline test checks.
            with port_cut(port):
                local = take_long_order(till, "long")
                replica.after_now(follow.status_line("stale"), seconds=90)
            assert till.pending() == LINES + 2

            # The link back, and cut again once the replay is under way.
            replica.command("lan_retry_now")
            deadline = time.monotonic() + 120
            while till.statuses(local).count("replayed") < 2:
                assert time.monotonic() < deadline, "the replay did not start"
                time.sleep(0.005)
            cut = Partition(port).__enter__()
            time.sleep(1)
            statuses = till.statuses(local)
            assert 2 <= statuses.count("replayed") < LINES + 2 and "rejected" not in statuses, statuses
            order = rows(replica_db, "SELECT order_id FROM offline_commands WHERE local_order_id = ? "
                                     "AND order_id IS NOT NULL", (local,))[0][0]
            held_lines = rows(master_db, "SELECT COUNT(*) FROM order_items WHERE order_id = ?", (order,))[0][0]
            assert held_lines < LINES, held_lines

            # On the master the list marks it, and a cashier can neither pay nor close it.
            def refused_now():
                assert listed(master, order)["arrivingFrom"] == "Till 2"
                events = rows(master_db, "SELECT COUNT(*) FROM order_events")[0][0]
                total = listed(master, order)["totalMinor"]
                for kind, payload in (("tender.apply", {"orderId": order, "method": "card", "amountMinor": total}),
                                      ("order.close", {"orderId": order})):
                    answer = pay(kind, payload)
                    assert answer["ok"] is False and answer["value"]["rejection"]["message"] == WAITING, (kind, answer)
                assert rows(master_db, "SELECT COUNT(*) FROM order_events")[0][0] == events
                assert rows(master_db, "SELECT COUNT(*) FROM tenders WHERE order_id = ?", (order,))[0][0] == 0
            refused_now()
            master.stop()
            master = start_master(reachable=False)
            pay = cashier(master, master_id, ana)
            refused_now()

            # The link back for good: the rest of the order arrives, and then it is paid once.
            cut.__exit__(None, None, None)
            cut = None
            replica.command("lan_retry_now")
            within(150, lambda: till.statuses(local) == ["replayed"] * (LINES + 2), "the rest of the order replayed")
            row = listed(master, order)
            assert row["arrivingFrom"] is None and row["itemCount"] == LINES, row
            total = sum(PRICES["soup" if n % 2 else "burger"] for n in range(LINES))
            assert row["totalMinor"] == total, row
            paid = pay("tender.apply", {"orderId": order, "method": "card", "amountMinor": total})
            assert paid["ok"] is True and "order.closed" in [e["type"] for e in paid["value"]["events"]], paid

            # Both databases hold every line and one payment.
            # The replica takes the master's events one at a time, so the payment can be there a
            # moment before the close it brought: both are waited for.
            for db in (master_db, replica_db):
                within(60, lambda db=db: rows(db, "SELECT COUNT(*) FROM tenders WHERE order_id = ?", (order,))[0][0] == 1
                       and rows(db, "SELECT status FROM orders WHERE id = ?", (order,))[0][0] == "closed",
                       f"the payment and the close in {db}")
                assert rows(db, "SELECT COUNT(*), SUM(line_total_minor) FROM order_items WHERE order_id = ?",
                            (order,))[0] == (LINES, total), db
            doubled = rows(master_db, "SELECT command_id FROM order_events WHERE command_id LIKE 'long-%' "
                                      "GROUP BY command_id, type HAVING COUNT(*) > 1")
            assert doubled == [], doubled
            replica.stop()
            replica = None
            master.stop()
            master = None
        finally:
            if cut:
                cut.__exit__(None, None, None)
            for program in (master, replica):
                if program:
                    program.kill()
    print("replica arriving: ok")


if __name__ == "__main__":
    main()
