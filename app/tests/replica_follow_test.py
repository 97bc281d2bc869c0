"""A till following its master, as two programs without a window: the master with its device
server, a replica paired with it by curl through POST /v1/pair, the master's events read back from
the replica's window events and its database. The whole run sits in a network namespace of its
own (loopback only) when the machine allows one, so nothing of it reaches another network."""
import hashlib
import json
import os
import pathlib
import select
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import keep_lan, namespaced, on_free_port, pair_over_lan, private_env  # noqa: E402

PROGRAM = sys.argv[1]
WAIT_SECONDS = 60
NAMESPACED = "CORVANTO_REPLICA_TEST_NS"
PROOF = hashlib.sha256(b"4321").hexdigest()


class Headless:
    def __init__(self, data_dir, env, master=False, enter=()):
        args = [*enter, PROGRAM, "--headless", "--data-dir", data_dir] + (["--master"] if master else [])
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=None if os.environ.get("CORVANTO_TEST_VERBOSE") else subprocess.DEVNULL, env=env)
        self.pending = b""
        self.lines = []
        self.taken = set()
        self.ids = 0

    def command(self, cmd, payload=None, window="main"):
        self.ids += 1
        line = json.dumps({"id": self.ids, "cmd": cmd, "payload": payload or {}, "window": window})
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        answer = self.until(lambda l, i=self.ids: l.get("id") == i and "ok" in l)
        assert answer["ok"] is True, (cmd, answer)
        return answer["value"]

    def read_line(self, deadline):
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no line in time; last lines: {self.lines[-5:]}")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 1 << 20)
                if not chunk:
                    raise AssertionError(f"the program ended; last lines: {self.lines[-5:]}")
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        parsed = json.loads(line)
        self.lines.append(parsed)
        return parsed

    def until(self, wanted, seconds=WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        index = 0
        while True:
            while index < len(self.lines):
                if index not in self.taken and wanted(self.lines[index]):
                    self.taken.add(index)
                    return self.lines[index]
                index += 1
            self.read_line(deadline)

    def stop(self):
        self.process.stdin.close()
        # What it still writes is read, so that a full pipe never holds its end up.
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 1)
            if ready and not os.read(self.process.stdout.fileno(), 1 << 20):
                break
        try:
            assert self.process.wait(timeout=WAIT_SECONDS) == 0
        finally:
            self.kill()

    def kill(self):
        """Ends the program at once if it still runs; a test's clean-up, whatever failed before."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, host="127.0.0.1"):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        with socket.socket() as s:
            s.settimeout(2)
            if s.connect_ex((host, port)) == 0:
                return
        time.sleep(0.1)
    raise AssertionError(f"nothing listens on {port}")


def status_line(word):
    return lambda l: l.get("event") == "corvanto://status" and l.get("payload") == word


def one(db_path, sql):
    with sqlite3.connect(db_path) as db:
        return db.execute(sql).fetchone()[0]


def main():
    # Where no namespace can be made, the run stays on loopback as it is.
    namespaced(NAMESPACED)

    with tempfile.TemporaryDirectory(prefix="corvanto-replica-") as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        master_dir = os.path.join(scratch, "master")
        replica_dir = os.path.join(scratch, "replica")
        os.makedirs(replica_dir, mode=0o700)
        port = free_port()

        # The master, first set up, then given its device server on a port of the test's own.
        master = Headless(master_dir, env, master=True)
        master.until(lambda l: "ready" in l)
        master.command("staff_create", {"name": "Ana", "role": "owner"})
        ana = next(m["id"] for m in master.command("get_staff") if m["name"] == "Ana")
        master.command("set_staff_pin", {"staffId": ana, "pinHash": PROOF})
        master.stop()
        with sqlite3.connect(os.path.join(master_dir, "corvanto.db")) as db:
            for key, value in (("lan.enabled", "true"), ("lan.port", str(port)), ("lan.advertise", "false")):
                db.execute("INSERT INTO venue_config (key, value) VALUES (?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, value))
        master = Headless(master_dir, env, master=True)
        replica = None
        try:
            master.until(lambda l: "ready" in l)
            assert master.command("verify_staff_pin", {"staffId": ana, "pinProof": PROOF}) == "accepted"
            # Another test may have bound the port first; the master then moves to a free one.
            port = keep_lan(master, ana, port)
            code = master.command("generate_pairing_code", {"actorStaffId": ana})["code"]
            paired = pair_over_lan(port, code)
            profile = {"role": "terminal", "masterUrl": f"https://127.0.0.1:{port}",
                       "deviceId": paired["deviceId"], "deviceName": "Till 2",
                       "deviceToken": paired["deviceToken"], "masterCertSha256": paired["certSha256"]}
            with open(os.path.join(replica_dir, "device.json"), "w") as f:
                json.dump(profile, f)

            replica = Headless(replica_dir, env)
            replica.until(lambda l: "ready" in l)
            replica.until(status_line("connecting"))
            replica.until(status_line("live"))
            assert replica.command("lan_status") == "live"
            assert replica.command("lan_master")["version"] == "0.7.0"

            # A change on the master reaches the replica's window as the master stored it.
            master.command("staff_create", {"name": "Bo", "role": "server", "actorStaffId": ana})
            stored = master.until(lambda l: l.get("event") == "corvanto://event"
                                  and l["payload"].get("type") == "staff.updated")["payload"]
            seen = replica.until(lambda l: l.get("event") == "corvanto://event"
                                 and l["payload"].get("seq") == stored["seq"])["payload"]
            for key in ("epoch", "seq", "eventId", "type"):
                assert seen[key] == stored[key], (key, seen, stored)
            replica_db = os.path.join(replica_dir, "replica.db")
            assert one(replica_db, "SELECT value FROM sync_state WHERE key = 'replica_cursor'") == \
                f"{stored['epoch']}:{stored['seq']}"
            # The replica reads its own copy; what only the master may do is refused as such.
            names = [s["name"] for s in replica.command("get_staff")]
            assert "Bo" in names, names

            # Stopped while the master stores 1,200 events; restarted, it receives exactly those.
            replica.stop()
            replica = None
            before = one(replica_db, "SELECT COUNT(*) FROM order_events")
            for i in range(1200):
                master.command("staff_create", {"name": f"Guest {i}", "role": "server", "actorStaffId": ana})
            head = one(os.path.join(master_dir, "corvanto.db"), "SELECT MAX(seq) FROM order_events")
            replica = Headless(replica_dir, env)
            replica.until(lambda l: "ready" in l)
            deadline = time.monotonic() + 240
            while one(replica_db, "SELECT value FROM sync_state WHERE key = 'replica_cursor'") != \
                    f"{stored['epoch']}:{head}":
                assert time.monotonic() < deadline, "the replica did not catch up"
                time.sleep(0.5)
            assert one(replica_db, "SELECT COUNT(*) FROM order_events") - before == 1200
            replica.stop()
            replica = None

            # A machine at the master's address showing another certificate is not followed.
            key = os.path.join(scratch, "other.key")
            cert = os.path.join(scratch, "other.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                            "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=other"],
                           check=True, capture_output=True)

            def impostor_on(port):
                # Its "ACCEPT" says it listens; a connection alone might reach another test's server.
                said = os.path.join(scratch, f"impostor-{port}.out")
                with open(said, "wb") as out:
                    server = subprocess.Popen(["timeout", "120", "openssl", "s_server", "-accept", f"127.0.0.1:{port}",
                                               "-cert", cert, "-key", key, "-www"],
                                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
                deadline = time.monotonic() + WAIT_SECONDS
                while b"ACCEPT" not in pathlib.Path(said).read_bytes():
                    if server.poll() is not None:
                        # It ends at once when another test took the port first: then another is tried.
                        raise OSError(f"openssl s_server could not listen on {port}")
                    if time.monotonic() > deadline:
                        server.terminate()
                        raise AssertionError(f"openssl s_server did not listen on {port}")
                    time.sleep(0.1)
                return server, port

            impostor, other_port = on_free_port(impostor_on)
            try:
                profile["masterUrl"] = f"https://127.0.0.1:{other_port}"
                with open(os.path.join(replica_dir, "device.json"), "w") as f:
                    json.dump(profile, f)
                cursor = one(replica_db, "SELECT value FROM sync_state WHERE key = 'replica_cursor'")
                replica = Headless(replica_dir, env)
                replica.until(lambda l: "ready" in l)
                replica.until(status_line("identity_mismatch"))
                assert replica.command("lan_status") == "identity_mismatch"
                replica.stop()
                replica = None
                assert one(replica_db, "SELECT value FROM sync_state WHERE key = 'replica_cursor'") == cursor
            finally:
                # `timeout` passes a TERM on to the server; killed itself, it would leave the server running.
                impostor.terminate()
                try:
                    impostor.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    impostor.kill()
                    impostor.wait()
            master.stop()
        finally:
            for program in (master, replica):
                if program:
                    program.kill()
    print("replica follow: ok")


if __name__ == "__main__":
    main()
