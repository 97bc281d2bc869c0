"""The program without a window, driven as another device's test would drive it: a master set up
in a fresh data folder, commands one per line on standard input, answers and window events read
back as JSON lines, and the database read afterwards with sqlite3."""
import json
import os
import select
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_harness import private_env  # noqa: E402

PROGRAM = sys.argv[1]
WAIT_SECONDS = 60


class Headless:
    def __init__(self, data_dir, env, before=()):
        self.process = subprocess.Popen([*before, PROGRAM, "--headless", "--master", "--data-dir", data_dir],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env)
        self.pending = b""
        self.lines = []
        self.taken = set()

    def send(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def command(self, id_, cmd, payload=None):
        self.send(json.dumps({"id": id_, "cmd": cmd, "payload": payload or {}}))

    def read_line(self, deadline):
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no line within {WAIT_SECONDS} s; so far: {self.lines}")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    raise AssertionError(f"the program ended; so far: {self.lines}")
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        parsed = json.loads(line)
        self.lines.append(parsed)
        return parsed

    def until(self, wanted):
        """The first line not taken yet that satisfies `wanted`, reading more as needed: an event
        may come before or after the answer to the command that caused it."""
        deadline = time.monotonic() + WAIT_SECONDS
        index = 0
        while True:
            while index < len(self.lines):
                if index not in self.taken and wanted(self.lines[index]):
                    self.taken.add(index)
                    return self.lines[index]
                index += 1
            self.read_line(deadline)


def answer_to(id_):
    return lambda line: line.get("id") == id_ and "ok" in line


def main():
    with tempfile.TemporaryDirectory(prefix="corvanto-headless-") as scratch:
        env = private_env(os.environ, scratch)
        env.pop("DISPLAY", None)  # no window may be needed
        env.pop("WAYLAND_DISPLAY", None)
        data_dir = os.path.join(scratch, "data")
        before = time.monotonic_ns()
        # Started with the usual soft limit of 1,024 open files, which a crowd of connections
        # exhausts; the program raises it towards the hard limit at once.
        program = Headless(data_dir, env, before=("prlimit", "--nofile=1024:4096"))
        try:
            ready = program.until(lambda line: "ready" in line)
            assert ready["ready"] is True
            with open(f"/proc/{program.process.pid}/limits") as limits:
                files = next(line for line in limits if line.startswith("Max open files")).split()
            assert files[3:5] == ["4096", "4096"], files

            program.command(1, "get_staff")
            staff = program.until(answer_to(1))
            assert staff["ok"] is True, staff
            assert staff["value"] == [], staff

            # While nobody can sign in, the first person may be added without an actor; the
            # stored event reaches the windows as it would a window's page.
            program.command("add", "staff_create", {"name": "Ana", "role": "owner"})
            added = program.until(answer_to("add"))
            assert added["ok"] is True, added
            event = program.until(lambda line: line.get("event") == "corvanto://event"
                                  and line["payload"].get("type") == "staff.updated")
            assert event["window"] is None
            assert event["payload"]["seq"] >= 1

            program.send("not json")
            refused = program.until(lambda line: "ok" in line and line.get("id") is None)
            assert refused == {**refused, "ok": False, "value": "a command line is one JSON object"}, refused
            program.command(3, "no_such_command")
            missing = program.until(answer_to(3))
            assert missing["ok"] is False and missing["value"] == "Command no_such_command not found", missing
            # A line names the window it comes from, and that window's rights hold.
            program.send(json.dumps({"id": 4, "cmd": "staff_update", "window": "kds",
                                     "payload": {"id": "x", "name": "Bo"}}))
            unsigned = program.until(answer_to(4))
            assert unsigned["ok"] is False, unsigned
            assert unsigned["value"] == "Command staff_update not allowed by ACL", unsigned

            program.process.stdin.close()
            assert program.process.wait(timeout=WAIT_SECONDS) == 0
        finally:
            if program.process.poll() is None:
                program.process.kill()
                program.process.wait()
        after = time.monotonic_ns()

        stamps = [line["monoNs"] for line in program.lines]
        assert all(before <= stamp <= after for stamp in stamps), (before, stamps, after)
        assert stamps == sorted(stamps), stamps

        with sqlite3.connect(os.path.join(data_dir, "corvanto.db")) as db:
            rows = db.execute("SELECT name, role FROM staff WHERE name = 'Ana'").fetchall()
            kinds = [row[0] for row in db.execute("SELECT type FROM order_events ORDER BY seq")]
        assert rows == [("Ana", "owner")], rows
        assert "staff.updated" in kinds, kinds
    print("headless: ok")


if __name__ == "__main__":
    main()
