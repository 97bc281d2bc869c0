#!/usr/bin/env python3
"""The doors a page has to this computer, tried from the kitchen window and a signed-out till on the
real program. Bytes go only to saved printers, named by id; a printer that is not saved is tried
only by someone who may change the hardware, and never on this computer. A person's wait after
wrong PINs stays in the window that typed them. A window cannot back-date an order. A fiscal line
needs someone signed in. Last, the doors that once opened the venue's database as a picture or a
port are tried, `sqlite3` reads the database beside the program, the program is killed, and every
order it acknowledged is still there."""
import hashlib
import json
import os
import pathlib
import signal
import subprocess

import program as e2e
from test_printing import FakePrinter

PIN = "1234"
DORA_PIN = "4321"
MENU = {"brands": [{"brand": "main", "sections": [{"id": "s", "name": "Soups", "items": [
    {"id": "soup", "name": "Soup", "priceMinor": 650}]}]}]}
OPS = [{"op": "text", "text": "hello"}, {"op": "cut"}]
NOT_PREPARED = "Input error: the picture is not one prepared for printing"


def proof(pin):
    return hashlib.sha256(pin.encode()).hexdigest()


def gone(pid):
    """Ended: no process, or one left for its parent to reap."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return True
    return stat[stat.rindex(")") + 2] == "Z"


def refusal(answer):
    """The words of a refused call, whichever kind of failure it was."""
    assert not answer["ok"], answer
    value = answer["value"]
    if isinstance(value, dict):
        return (value.get("rejection") or value).get("message")
    return value


class HostDoors(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        scratch = pathlib.Path(program.scratch)
        cls.till = FakePrinter(scratch / "till-printer")
        # A service of this computer that is no printer: nothing may reach it.
        cls.service = FakePrinter(scratch / "loopback-service")
        cls.addClassCleanup(cls.till.stop)
        cls.addClassCleanup(cls.service.stop)
        cls.dora = program.add_staff("Dora", "waiter", proof(DORA_PIN))
        cls.configure([
            ["printers", json.dumps([{"id": "till", "name": "Till", "transport": "network", "address": "127.0.0.1",
                                      "port": cls.till.port, "roles": ["receipt"]}])],
            ["timeclock.enabled", "true"],
        ])
        program.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
        program.open_kitchen_window()
        program.switch_to("main")

    def service_target(self):
        return {"kind": "network", "host": "127.0.0.1", "port": self.service.port}

    def test_a_bytes_go_to_saved_printers_only(self):
        program = self.program
        program.switch_to("kds")
        self.assertTrue(program.call("print_ops", {"printerId": "till", "ops": OPS})["ok"])
        e2e.wait_until(lambda: len(self.till.jobs()) == 1, what="the kitchen's job on the saved printer")
        for cmd, payload in [("print_ops", {"target": self.service_target(), "ops": OPS}),
                             ("print_label_job", {"target": self.service_target(), "bytes": [71, 69, 84]}),
                             ("print_ops", {"printerId": "nowhere", "ops": OPS})]:
            with self.subTest(window="kds", cmd=cmd, payload=payload):
                self.assertFalse(program.call(cmd, payload)["ok"])
        program.switch_to("main")
        program.command("report_presence", {"staffId": None})
        query = {"target": self.service_target(), "payload": [16, 4, 1], "timeoutMs": 300}
        self.assertEqual(refusal(program.call("query_printer", query)), "sign in on this screen first")
        self.assertTrue(program.call("query_printer", {"printerId": "till", "payload": [16, 4, 1], "timeoutMs": 300})["ok"])
        # Signed in with the right to change the hardware, a printer on this computer is still
        # reached only once it is saved.
        program.sign_window_in(self.ana, self.proof)
        self.assertEqual(refusal(program.call("query_printer", query)),
                         "127.0.0.1 is this computer or a link-local address: save the printer first")
        saved = {"kind": "network", "host": "127.0.0.1", "port": self.till.port}
        self.assertTrue(program.call("print_ops", {"target": saved, "ops": OPS})["ok"])
        # A picture is one the program spooled: any other path, there or not, reads the same.
        for path in ["/etc/hostname", "/nonexistent/logo.png", str(program.data / "corvanto.db")]:
            with self.subTest(path=path):
                image = [{"op": "image", "path": path}, {"op": "cut"}]
                self.assertEqual(refusal(program.call("print_ops", {"printerId": "till", "ops": image})), NOT_PREPARED)
        self.assertEqual(self.service.jobs(), [], "the loopback service heard nothing")

    def test_b_a_persons_wait_stays_in_the_window_that_filled_it(self):
        program = self.program
        program.switch_to("kds")
        for _ in range(4):
            answer = program.call("submit_command", {"command": self.clock_in("0000")})
            self.assertFalse(answer["ok"])
        # The last failure stamped in the future holds Dora's wait still, however slow the run.
        subprocess.run(["sqlite3", str(program.data / "corvanto.db")], check=True, timeout=30, input=(
            f"UPDATE staff SET pin_attempt_at = '2999-01-01T00:00:00.000Z' WHERE id = '{self.dora}';"), text=True)
        self.assertEqual(refusal(program.call("submit_command", {"command": self.clock_in(DORA_PIN)})),
                         "too many wrong PINs — wait 1s and try again")
        program.switch_to("main")
        self.assertTrue(program.call("submit_command", {"command": self.clock_in(DORA_PIN)})["ok"])
        self.assertEqual(program.query("SELECT COUNT(*) FROM shifts WHERE staff_id = ? AND clocked_out_at IS NULL", self.dora),
                         [(1,)])

    clocked = 0

    def clock_in(self, pin):
        type(self).clocked += 1
        return {"commandId": f"clock-{self.clocked}", "type": "timeclock.clock_in", "deviceId": "master",
                "staffId": self.dora, "issuedAt": "2026-03-14T12:00:00Z", "payload": {"pinProof": proof(pin)}}

    def test_c_a_window_cannot_back_date_an_order(self):
        program = self.program
        program.switch_to("main")
        program.sign_window_in(self.ana, self.proof)
        today = program.command("get_business_date")
        events = program.submit("order.open", {"orderType": "dine_in", "channel": "dine_in", "brand": "main",
                                               "takenAt": "2020-01-01T12:00:00.000Z"}, self.ana, "dev-1")
        self.assertEqual(program.query("SELECT business_date FROM orders WHERE id = ?", events[0]["orderId"]), [(today,)])

    def test_d_a_fiscal_line_needs_someone_signed_in(self):
        program = self.program
        program.switch_to("main")
        program.command("report_presence", {"staffId": None})
        for cmd, payload in [("fiscal_port_open", {"path": "/dev/ptmx", "baud": 9600}),
                             ("fiscal_port_write", {"path": "/dev/ptmx", "base64": "AQID"})]:
            with self.subTest(cmd=cmd):
                self.assertEqual(refusal(program.call(cmd, payload)), "sign in on this screen first")
        program.sign_window_in(self.ana, self.proof)

    def open_order(self):
        return self.program.submit("order.open", {"orderType": "dine_in", "channel": "dine_in", "brand": "main"},
                                   self.ana, "master")[0]["orderId"]

    def test_z_no_door_drops_the_databases_locks(self):
        program = self.program
        program.switch_to("main")
        program.sign_window_in(self.ana, self.proof)
        database = program.data / "corvanto.db"
        acknowledged = [self.open_order(), self.open_order()]
        files = [str(database), f"{database}-wal", f"{database}-shm"]
        program.switch_to("kds")
        for path in files:
            program.call("print_ops", {"printerId": "till", "ops": [{"op": "image", "path": path}]})
            program.call("print_ops", {"target": {"kind": "network", "host": "127.0.0.1", "port": self.till.port},
                                       "ops": [{"op": "image", "path": path}]})
        program.switch_to("main")
        program.command("report_presence", {"staffId": None})
        for path in files:
            for cmd, payload in [("fiscal_port_open", {"path": path, "baud": 9600}),
                                 ("open_serial_scanner", {"path": path, "baud": 9600, "idleMs": 0}),
                                 ("open_scale", {"path": path, "heartbeatMs": 500})]:
                with self.subTest(cmd=cmd, path=path):
                    self.assertFalse(program.call(cmd, payload)["ok"])
        # Another reader of the file, as a backup tool or `corvanto --stats` would be: had the
        # program's locks gone, it would take the log away from under the running program.
        read = subprocess.run(["sqlite3", str(database), "SELECT COUNT(*) FROM orders"], capture_output=True, text=True,
                              timeout=30, check=True)
        self.assertGreaterEqual(int(read.stdout.strip()), 2)
        program.sign_window_in(self.ana, self.proof)
        acknowledged += [self.open_order(), self.open_order()]
        pids = program.program_pids()
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        e2e.wait_until(lambda: all(gone(pid) for pid in pids), what="the program to be gone")
        kept = subprocess.run(["sqlite3", str(database), "SELECT id FROM orders"], capture_output=True, text=True,
                              timeout=30, check=True).stdout.split()
        self.assertEqual([order for order in acknowledged if order not in kept], [], "every acknowledged order is kept")


if __name__ == "__main__":
    e2e.main()
