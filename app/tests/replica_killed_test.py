"""A till killed outright (kill -9) while its master stores a burst of events: started again it
goes on from its cursor, and ends with exactly the master's events, none lost and none twice. Two
programs without a window, paired by curl, each with its own data folder on disk. Every wait is
bounded."""
import json
import os
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import keep_lan, namespaced, private_env  # noqa: E402
from replica_follow_test import free_port  # noqa: E402
from replica_offline_test import PROOF, Program, pair_till, set_up_master  # noqa: E402

NAMESPACED = "CORVANTO_REPLICA_KILLED_NS"
BURST = 600  # commands, in rounds of 50


def rows(db_path, sql):
    with sqlite3.connect(db_path, timeout=30) as db:
        return db.execute(sql).fetchall()


def cursor_of(replica_db):
    found = rows(replica_db, "SELECT value FROM sync_state WHERE key = 'replica_cursor'")
    return tuple(int(p) for p in found[0][0].split(":")) if found else (0, 0)


def main():
    namespaced(NAMESPACED)
    # On disk: the relaxed commits of the master's events are what this is about.
    base = os.environ.get("CORVANTO_TEST_DISK_DIR", os.getcwd())
    with tempfile.TemporaryDirectory(prefix="corvanto-killed-", dir=base) as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        master_dir = os.path.join(scratch, "master")
        replica_dir = os.path.join(scratch, "replica")
        os.makedirs(replica_dir, mode=0o700)
        master_db = os.path.join(master_dir, "corvanto.db")
        replica_db = os.path.join(replica_dir, "replica.db")
        port = free_port()

        master = Program(master_dir, env, master=True)
        master.until(lambda l: "ready" in l)
        ana = set_up_master(master, master_db, port)
        master = Program(master_dir, env, master=True)
        replica = None
        try:
            master.until(lambda l: "ready" in l)
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            # Another test may have bound the port first; the master then moves to a free one.
            port = keep_lan(master, ana, port)
            replica, _ = pair_till(master, ana, port, replica_dir, env)
            start = cursor_of(replica_db)

            # The burst goes to the master in rounds of 50 commands sent at once (their answers read
            # after each round, so that no pipe fills); the till is killed outright while it follows
            # the third round, and started again during the sixth.
            def burst_round(r):
                first = master.ids + 1
                for i in range(50):
                    master.ids += 1
                    line = {"id": master.ids, "cmd": "staff_create", "window": "main",
                            "payload": {"name": f"Guest {r}-{i}", "role": "server", "actorStaffId": ana}}
                    master.process.stdin.write((json.dumps(line) + "\n").encode())
                master.process.stdin.flush()
                return first

            since = f"FROM order_events WHERE epoch = {start[0]} AND seq > {start[1]}"
            killed_at = None
            for r in range(BURST // 50):
                first = burst_round(r)
                if r == 2:
                    deadline = time.monotonic() + 60
                    while cursor_of(replica_db)[1] < start[1] + 110:
                        assert time.monotonic() < deadline, "the till did not follow the burst"
                        time.sleep(0.005)
                    replica.process.kill()
                    replica.process.wait()
                    replica = None
                    # What it kept is whole: its cursor names the last event it holds, and it holds
                    # every event of the burst up to there, once.
                    killed_at = cursor_of(replica_db)
                    assert killed_at[0] == start[0], (start, killed_at)
                    held = rows(replica_db, f"SELECT COUNT(*), COUNT(DISTINCT seq), MAX(seq) {since}")[0]
                    assert held == (killed_at[1] - start[1],) * 2 + (killed_at[1],), (held, start, killed_at)
                if r == 5:
                    replica = Program(replica_dir, env)
                for n in range(first, master.ids + 1):
                    answer = master.until(lambda l, n=n: l.get("id") == n and "ok" in l, seconds=120)
                    assert answer["ok"] is True, answer
            head = rows(master_db, "SELECT epoch, MAX(seq) FROM order_events GROUP BY epoch ORDER BY epoch DESC")[0]
            deadline = time.monotonic() + 240
            while cursor_of(replica_db) != tuple(head):
                assert time.monotonic() < deadline, f"the till stopped at {cursor_of(replica_db)} of {head}"
                time.sleep(0.25)
            assert tuple(head) > killed_at, (killed_at, head)
            events = f"SELECT epoch, seq, event_id, type {since} ORDER BY epoch, seq"
            assert rows(replica_db, events) == rows(master_db, events)
            staff = "SELECT id, name FROM staff ORDER BY id"
            assert rows(replica_db, staff) == rows(master_db, staff)
            replica.stop()
            replica = None
            master.stop()
            master = None
        finally:
            for program in (master, replica):
                if program:
                    program.kill()
    print("replica killed mid-burst: ok")


if __name__ == "__main__":
    main()
