#!/usr/bin/env python3
"""Restoring a backup on the real program: once the command has answered, the program executes
itself again and its window comes back, on the copy's venue. What happened is read from the data
folder with sqlite3 and from the process itself."""
import os
import pathlib
import signal
import sqlite3
import subprocess
import unittest

from selenium.common.exceptions import WebDriverException

import program as e2e


def setting(data, key):
    with sqlite3.connect(f"file:{data / 'corvanto.db'}?mode=ro", uri=True) as db:
        row = db.execute("SELECT value FROM venue_config WHERE key = ?", (key,)).fetchone()
    return row[0] if row else None


class Backups(e2e.OwnerTest):
    def windows_of(self, pid):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "Corvanto POS"],
                               env=self.program.env, capture_output=True, text=True)
        return found.stdout.split()

    def test_a_restore_restarts_the_program_on_the_copy(self):
        program = self.program
        self.configure([["service.manualOrderTypes", '["take_away"]']])
        copy = program.command("create_backup", {"reason": "before lunch"})
        self.assertTrue(copy["name"].endswith("-before_lunch.db"), copy)
        self.configure([["service.manualOrderTypes", '["dine_in"]']])
        (pid,) = program.program_pids()
        cmdline = pathlib.Path(f"/proc/{pid}/cmdline")
        self.assertIn(b"--master", cmdline.read_bytes())

        # The driver loses the program as it executes itself again, and with it the answer.
        try:
            program.call("restore_backup", {"name": copy["name"], "staffId": self.ana, "pinProof": self.proof})
        except WebDriverException:
            pass
        # The same process, executed again with the program's arguments less --master.
        e2e.wait_until(lambda: b"--master" not in cmdline.read_bytes(), what="the program to start again")
        self.assertIn(b"--data-dir", cmdline.read_bytes())
        e2e.wait_until(lambda: self.windows_of(pid), e2e.START_SECONDS, "the window to come back")
        self.assertNotIn("could not start again", program.stderr())
        self.assertEqual(setting(program.data, "service.manualOrderTypes"), '["take_away"]')
        backups = sorted(p.name for p in (program.data / "backups").glob("*.db"))
        self.assertEqual(len(backups), 2, backups)
        self.assertTrue(any(name.endswith("-pre_restore.db") for name in backups), backups)

        # A session of its own on what the restart left: the copy's venue, running.
        os.kill(pid, signal.SIGTERM)
        e2e.wait_until(lambda: not pathlib.Path(f"/proc/{pid}").exists(), e2e.START_SECONDS, "the program to end")
        program.stop_program()  # the lost session
        program.attach()
        stats = program.command("database_stats")
        self.assertEqual(stats["dbFile"], "corvanto.db")
        self.assertEqual(setting(program.data, "service.manualOrderTypes"), '["take_away"]')


if __name__ == "__main__":
    e2e.main()
