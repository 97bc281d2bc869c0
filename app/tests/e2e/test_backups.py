#!/usr/bin/env python3
"""Restoring a backup and training on the real program: once the command has answered, the
program executes itself again and its window comes back, on the copy's venue or the training copy.
What happened is read from the data folder with sqlite3 and from the process itself."""
import contextlib
import hashlib
import json
import os
import pathlib
import signal
import sqlite3
import unittest

from selenium.common.exceptions import WebDriverException

import program as e2e


def setting(data, key):
    with sqlite3.connect(f"file:{data / 'corvanto.db'}?mode=ro", uri=True) as db:
        row = db.execute("SELECT value FROM venue_config WHERE key = ?", (key,)).fetchone()
    return row[0] if row else None


def started_again(cmdline):
    """Waits for the process to run again with its data folder and without --master. While it
    executes itself its command line reads empty for a moment, which is neither."""
    def again():
        with contextlib.suppress(OSError):
            line = cmdline.read_bytes()
            return b"--data-dir" in line and b"--master" not in line
        return False
    e2e.wait_until(again, what="the program to start again")


class Backups(e2e.OwnerTest):
    def windows_of(self, pid):
        return e2e.find_windows(self.program.env, "--onlyvisible", "--pid", str(pid), "--name", "Corvanto POS") or []

    def restarts(self, cmd, payload):
        """Calls a command that restarts the program and follows the restart: the same process
        executed again without --master, its window back; then a session of the test's own on it."""
        program = self.program
        (pid,) = program.program_pids()
        cmdline = pathlib.Path(f"/proc/{pid}/cmdline")
        self.assertIn(b"--master", cmdline.read_bytes())
        # The driver loses the program as it executes itself again, and with it the answer.
        try:
            program.call(cmd, payload)
        except WebDriverException:
            pass
        started_again(cmdline)
        e2e.wait_until(lambda: self.windows_of(pid), e2e.START_SECONDS, "the window to come back")
        self.assertNotIn("could not start again", program.stderr())
        os.kill(pid, signal.SIGTERM)
        e2e.wait_until(lambda: not pathlib.Path(f"/proc/{pid}").exists(), e2e.START_SECONDS, "the program to end")
        program.stop_program()  # the lost session
        program.attach()

    def test_b_training_runs_on_its_copy_and_the_real_books_stay_as_they_were(self):
        program = self.program
        data = program.data
        real_profile = json.loads((data / "device.json").read_text())
        program.sign_window_in(self.ana, self.proof)
        self.restarts("enter_training", {"staffId": self.ana})
        self.assertEqual(oct((data / "device.real.json").stat().st_mode & 0o777), "0o600")
        self.assertEqual(json.loads((data / "device.real.json").read_text()), real_profile)
        self.assertEqual(program.command("database_stats")["dbFile"], "training.db")
        real = hashlib.sha256((data / "corvanto.db").read_bytes()).hexdigest()

        # Practice writes reach the copy only.
        program.sign_window_in(self.ana, self.proof)
        self.configure([["service.manualOrderTypes", '["dine_in","take_away"]']])
        with sqlite3.connect(f"file:{data / 'training.db'}?mode=ro", uri=True) as db:
            self.assertEqual(db.execute("SELECT value FROM venue_config WHERE key = 'lan.enabled'").fetchone(), ("false",))
            self.assertGreater(db.execute("SELECT count(*) FROM order_events").fetchone()[0], 0)
        self.assertEqual(hashlib.sha256((data / "corvanto.db").read_bytes()).hexdigest(), real)

        self.restarts("leave_training", {})
        self.assertFalse((data / "device.real.json").exists())
        back = json.loads((data / "device.json").read_text())
        self.assertEqual(set(back["lastTraining"]), {"startedAt", "startedByStaffId", "endedAt"})
        self.assertEqual(back["lastTraining"]["startedByStaffId"], self.ana)
        del back["lastTraining"]
        self.assertEqual(back, real_profile)
        self.assertEqual(program.command("database_stats")["dbFile"], "corvanto.db")

    def test_a_restore_restarts_the_program_on_the_copy(self):
        program = self.program
        self.configure([["service.manualOrderTypes", '["take_away"]']])
        program.sign_window_in(self.ana, self.proof)
        copy = program.command("create_backup", {"reason": "before lunch"})
        self.assertTrue(copy["name"].endswith("-before_lunch.db"), copy)
        self.configure([["service.manualOrderTypes", '["dine_in"]']])
        self.restarts("restore_backup", {"name": copy["name"], "staffId": self.ana, "pinProof": self.proof})
        self.assertEqual(setting(program.data, "service.manualOrderTypes"), '["take_away"]')
        backups = sorted(p.name for p in (program.data / "backups").glob("*.db"))
        self.assertEqual(len(backups), 2, backups)
        self.assertTrue(any(name.endswith("-pre_restore.db") for name in backups), backups)
        stats = program.command("database_stats")
        self.assertEqual(stats["dbFile"], "corvanto.db")
        self.assertEqual(setting(program.data, "service.manualOrderTypes"), '["take_away"]')


    def test_c_clearing_restarts_on_an_emptied_history_beside_its_backup_and_report(self):
        program = self.program
        program.sign_window_in(self.ana, self.proof)
        self.configure([["venue.name", '"Corner"']])
        stored = program.query("SELECT value FROM sync_state WHERE key = 'venue_epoch'")
        epoch = int(stored[0][0]) if stored else 0
        self.assertGreater(program.query("SELECT count(*) FROM order_events")[0][0], 0)
        self.restarts("clear_trading_history", {"confirmVenueName": "CORNER", "reason": "", "staffId": self.ana,
                                                "pinProof": self.proof})
        self.assertEqual(program.query("SELECT value FROM sync_state WHERE key = 'venue_epoch'"), [(str(epoch + 1),)])
        self.assertEqual(program.query("SELECT count(*) FROM orders"), [(0,)])
        (copy,) = [p for p in (program.data / "backups").glob("*-pre_clear.db")]
        report = copy.with_suffix(".txt").read_text()
        self.assertTrue(report.startswith("CORVANTO RESET REPORT\nAction:      Clear trading history\n"), report)
        self.assertIn("REASON GIVEN\n(none required)\n", report)
        self.assertEqual(program.query("SELECT count(*) FROM staff WHERE id = ?", self.ana), [(1,)])

    def test_z_a_factory_reset_comes_back_as_a_terminal_never_set_up(self):
        program = self.program
        program.sign_window_in(self.ana, self.proof)
        self.configure([["venue.name", '"Corner"']])
        data = program.data
        (pid,) = program.program_pids()
        cmdline = pathlib.Path(f"/proc/{pid}/cmdline")
        try:
            program.call("factory_reset_master", {"confirmVenueName": "Corner", "reason": "moving", "staffId": self.ana,
                                                  "pinProof": self.proof})
        except WebDriverException:
            pass
        started_again(cmdline)
        e2e.wait_until(lambda: self.windows_of(pid), e2e.START_SECONDS, "the window to come back")
        # Only the backups beside the folder hold the venue now: the program came back without a
        # profile, a database or its credentials.
        self.assertFalse((data / "device.json").exists())
        self.assertFalse((data / "corvanto.db").exists())
        self.assertFalse((data / "secrets.json").exists())
        (copy,) = (data.parent / "data-backups" / "backups").glob("*-pre_factory_reset.db")
        self.assertTrue(copy.with_suffix(".txt").exists())
        with sqlite3.connect(f"file:{copy}?mode=ro", uri=True) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone(), ("ok",))
            self.assertEqual(db.execute("SELECT count(*) FROM staff WHERE id = ?", (self.ana,)).fetchone(), (1,))
        os.kill(pid, signal.SIGTERM)
        e2e.wait_until(lambda: not pathlib.Path(f"/proc/{pid}").exists(), e2e.START_SECONDS, "the program to end")
        program.stop_program()  # the lost session


if __name__ == "__main__":
    e2e.main()
