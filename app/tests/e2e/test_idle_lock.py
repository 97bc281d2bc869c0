#!/usr/bin/env python3
"""The idle lock on the real program, at a venue that locks after a minute: a tap on the open
screen restarts the idle clock, so the terminal is still open a minute after sign-in and locks a
minute after the tap instead."""
import hashlib
import time

import program as e2e
from selenium.webdriver.common.action_chains import ActionChains

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
LOCK_SECONDS = 60
# When, after sign-in, the tap comes and the screen is looked at: the tap half way through the
# first minute, the look past that minute's end but well before a minute after the tap, so that
# a loaded machine's slow steps fall on neither side of either edge.
TAP_AT = 30
LOOK_AT = 70


class IdleLock(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        ana = program.add_staff("Ana", "owner", PROOF)
        # Ana writes the idle settings as herself, then the window starts again at the roster.
        program.sign_window_in(ana, PROOF)
        program.command("set_venue_config_as", {"actorStaffId": ana, "entries": [
            ["security.idleMode", "lock"], ["security.lockAfterMinutes", str(LOCK_SECONDS // 60)]]})
        program.command("report_presence", {"staffId": None})
        program.driver.refresh()
        program.wait_booted()

    def locked(self):
        return self.program.find_all("dialog", "Locked")

    def test_a_tap_restarts_the_idle_clock(self):
        program = self.program
        program.tap_sign_in("Ana", PIN)
        # The clock started no later than the till showing.
        screen = program.find("heading", "No open order")
        signed_in = time.monotonic()
        time.sleep(max(0.0, signed_in + TAP_AT - time.monotonic()))
        ActionChains(program.driver).move_to_element(screen).click().perform()
        time.sleep(max(0.0, signed_in + LOOK_AT - time.monotonic()))
        self.assertEqual(self.locked(), [], "locked a minute after sign-in despite the tap")
        # The clock still runs from the tap: the lock comes.
        lock = program.find("dialog", "Locked", seconds=LOCK_SECONDS + 30)
        self.assertIn("Ana", lock.text)


if __name__ == "__main__":
    e2e.main()
