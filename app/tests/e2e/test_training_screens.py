#!/usr/bin/env python3
"""Training from the screens of the real program: the staff tab starts it, the program comes back
on the training copy under the training strip, "Leave training" brings the real venue back, and
the finished training is then recorded in the real log once. Read from the data folder."""
import json
import os
import pathlib
import signal

from selenium.common.exceptions import WebDriverException

import program as e2e
from test_backups import started_again


class TrainingScreens(e2e.OwnerTest):
    display = "1920x1080x24"

    def follow_restart(self, act):
        """Does what restarts the program, waits for it to execute itself again, and attaches a new
        session to it (the driver loses the old one as it goes)."""
        program = self.program
        (pid,) = program.program_pids()
        cmdline = pathlib.Path(f"/proc/{pid}/cmdline")
        try:
            act()
        except WebDriverException:
            pass
        started_again(cmdline)
        os.kill(pid, signal.SIGTERM)
        e2e.wait_until(lambda: not pathlib.Path(f"/proc/{pid}").exists(), e2e.START_SECONDS, "the program to end")
        program.stop_program()
        program.attach()
        program.wait_booted()

    def sign_in(self):
        program = self.program
        program.tap_sign_in("Ana", self.pin)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")

    def test_start_from_the_staff_tab_leave_from_the_strip_and_the_end_is_recorded(self):
        program = self.program
        data = program.data
        program.driver.refresh()
        program.wait_booted()
        self.sign_in()
        program.open_settings_board()
        program.click("button", "Staff", program.find("navigation", "Settings pages"))
        program.click("button", "Start training on this terminal")
        dialog = program.find("dialog", "Start training?")
        program.wait_text("This is the main terminal. Devices paired to it cannot reach the venue until it leaves training.")
        self.follow_restart(lambda: program.click("button", "Start training", dialog))

        profile = json.loads((data / "device.json").read_text())
        self.assertIn("training", profile)
        started = program.query("SELECT COUNT(*) FROM order_events WHERE type = 'training.started'")[0][0]
        self.assertEqual(started, 1)
        # The program comes back with Ana still signed in, behind its lock.
        for digit in self.pin:
            program.click("button", digit)
        program.click("button", "Enter")
        program.wait_text("TRAINING since")
        for width, height in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            # The strip takes its room from the work area: nothing is pushed out of view.
            page = e2e.wait_until(lambda: program.driver.execute_script(
                "const s = document.scrollingElement; return {w: s.scrollWidth, h: s.scrollHeight, iw: innerWidth, ih: innerHeight}"), what="the page")
            self.assertLessEqual((page["w"], page["h"]), (page["iw"], page["ih"]), f"the page scrolls at {width} × {height}")
            self.assertGreaterEqual(program.find("button", "Leave training").rect["height"], 47.5)
            self.assertTrue(program.find("button", "Sign out").is_displayed())
        leave = program.find("button", "Leave training")
        self.follow_restart(leave.click)

        # Back on the real venue, once Ana unlocks, the recorder sends the end once and the
        # profile forgets it.
        for digit in self.pin:
            program.click("button", digit)
        program.click("button", "Enter")
        e2e.wait_until(lambda: "lastTraining" not in json.loads((data / "device.json").read_text()), 60, "the end to be recorded")
        self.assertEqual(program.query("SELECT COUNT(*) FROM order_events WHERE type = 'training.ended'")[0][0], 1)
        self.assertFalse(program.find_all("button", "Leave training"))


if __name__ == "__main__":
    e2e.main()
