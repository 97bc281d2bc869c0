#!/usr/bin/env python3
"""How much a signed-in person's `order.open` slows while requests to the outside world stall (not
a test: it prints figures). A master without a window (`--headless`), Ana signed in as its owner;
the median time of `order.open` through `submit_command` quiet, then again while four update checks
wait on a feed that completes TLS and sends nothing and four mails trickle through an SMTP server
that sends one byte a second; the ratio of the two (the goal is at most 2).

Usage: python3 bench_outbound_stall.py PROGRAM [SAMPLES]. Each order.open is waited for at most
WAIT seconds; one that takes longer counts as WAIT."""
import hashlib
import json
import os
import pathlib
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from program_harness import private_env  # noqa: E402

PROGRAM = sys.argv[1]
SAMPLES = int(sys.argv[2]) if len(sys.argv) > 2 else 20
WAIT = 20.0
PROOF = hashlib.sha256(b"2468").hexdigest()


class Program:
    def __init__(self, data_dir, env):
        self.process = subprocess.Popen([PROGRAM, "--headless", "--master", "--data-dir", data_dir],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env)
        self.pending = b""
        self.answers = {}
        self.ids = 0

    def send(self, cmd, payload=None):
        self.ids += 1
        line = json.dumps({"id": self.ids, "cmd": cmd, "payload": payload or {}, "window": "main"})
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()
        return self.ids

    def wait(self, id_, seconds):
        deadline = time.monotonic() + seconds
        while id_ not in self.answers:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.process.stdout.fileno(), 1 << 20)
            if not chunk:
                raise SystemExit("the program ended")
            self.pending += chunk
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                parsed = json.loads(line)
                if "id" in parsed and "ok" in parsed:
                    self.answers[parsed["id"]] = parsed
        return self.answers.pop(id_)

    def ask(self, cmd, payload=None):
        answer = self.wait(self.send(cmd, payload), 60)
        assert answer and answer["ok"], (cmd, answer)
        return answer["value"]


def trickling_smtp():
    """A mail server on loopback that answers its greeting one byte a second, for as long as the
    client stays; its port."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def serve(conn):
        try:
            with conn:
                for byte in b"220-" + b"x" * 600:
                    conn.sendall(bytes([byte]))
                    time.sleep(1)
        except OSError:
            pass

    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def open_order(program, n):
    command = {"commandId": f"bench-{n}", "type": "order.open", "deviceId": "master", "staffId": program.ana,
               "issuedAt": "2026-03-14T12:00:00Z",
               "payload": {"orderType": "take_away", "channel": "takeaway", "brand": "main"}}
    start = time.monotonic()
    answer = program.wait(program.send("submit_command", {"command": command}), WAIT)
    elapsed = (time.monotonic() - start) * 1000
    if answer is not None:
        assert answer["ok"], answer
    return elapsed


def main():
    with tempfile.TemporaryDirectory(prefix="corvanto-bench-outbound-") as scratch:
        feed = subprocess.Popen([sys.executable, str(HERE / "update_feed.py"), scratch], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        facts = json.loads(feed.stdout.readline())
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["SSL_CERT_FILE"] = facts["ca"]
        program = Program(os.path.join(scratch, "data"), env)
        try:
            program.ask("staff_create", {"name": "Ana", "role": "owner"})
            program.ana = next(m["id"] for m in program.ask("get_staff") if m["name"] == "Ana")
            program.ask("set_staff_pin", {"staffId": program.ana, "pinHash": PROOF})
            assert program.ask("verify_staff_pin", {"staffId": program.ana, "pinProof": PROOF}) == "accepted"
            for n in range(3):
                open_order(program, f"warm-{n}")
            quiet = statistics.median(open_order(program, f"quiet-{n}") for n in range(SAMPLES))
            smtp = trickling_smtp()
            # Saved as the venue's server: a server a page names on this machine is refused at once.
            program.ask("set_venue_config_as", {"actorStaffId": program.ana, "entries": [
                ["email.transport", json.dumps({"kind": "smtp", "host": "127.0.0.1", "port": smtp, "security": "none"})]]})
            stalled = [program.send("update_check", {"endpoint": f"https://127.0.0.1:{facts['port']}/hold"})
                       for _ in range(4)]
            mail = {"config": {"host": "127.0.0.1", "port": smtp, "security": "none"},
                    "message": {"from": "till@example.com", "to": "guest@example.com", "subject": "receipt",
                                "text": "thanks"}}
            stalled += [program.send("email_smtp_send", mail) for _ in range(4)]
            time.sleep(1)
            loaded = statistics.median(open_order(program, f"loaded-{n}") for n in range(SAMPLES))
            pending = sum(1 for id_ in stalled if program.wait(id_, 0.01) is None)
            print(json.dumps({"quietMs": round(quiet, 2), "stalledMs": round(loaded, 2),
                              "ratio": round(loaded / quiet, 2), "stillPending": pending}))
        finally:
            program.process.kill()
            program.process.wait()
            feed.stdin.close()
            feed.wait(timeout=30)


if __name__ == "__main__":
    main()
