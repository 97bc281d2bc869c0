#!/usr/bin/env python3
"""The idle lock on the real program, at a venue that locks after 12 seconds: a tap on the open
screen restarts the idle clock, so the terminal locks a whole delay after the tap, not a delay
after sign-in.

The page itself notes when the till showed, when the tap reached it and when the lock came, on its
own clock: a timer never fires early, so the lock coming less than a delay after the tap is the
fault whatever the machine's load, and the harness's own slow steps count for nothing."""
import hashlib
import time

import program as e2e
from selenium.webdriver.common.action_chains import ActionChains

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
# The venue's lock delay: the setting takes fractions of a minute.
LOCK_MINUTES = "0.2"
LOCK_MS = 12_000
# The tap comes half way through the delay after sign-in: were it not to restart the clock, the
# lock would come half a delay after it.
TAP_AFTER_S = LOCK_MS / 2000

# The page notes the times (performance.now()) of the till's first showing, of the last press
# (noted before the idle timer's own listener hears it) and of the lock's first showing.
RECORD = r"""
const seen = (window.__idle = { shown: null, tap: null, locked: null });
addEventListener('pointerdown', () => { seen.tap = performance.now(); }, { capture: true });
const look = () => {
  const now = performance.now();
  if (seen.shown === null && [...document.querySelectorAll('h1,h2,h3')].some((h) => h.textContent.trim() === 'No open order'))
    seen.shown = now;
  if (seen.locked === null && document.querySelector('[role="dialog"][aria-label="Locked"]')) seen.locked = now;
};
new MutationObserver(look).observe(document.documentElement, { childList: true, subtree: true, attributes: true });
look();
"""


class IdleLock(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        ana = program.add_staff("Ana", "owner", PROOF)
        # Ana writes the idle settings as herself, then the window starts again at the roster.
        program.sign_window_in(ana, PROOF)
        program.command("set_venue_config_as", {"actorStaffId": ana, "entries": [
            ["security.idleMode", "lock"], ["security.lockAfterMinutes", LOCK_MINUTES]]})
        program.command("report_presence", {"staffId": None})
        program.driver.refresh()
        program.wait_booted()

    def noted(self):
        return self.program.driver.execute_script("return window.__idle")

    def test_a_tap_restarts_the_idle_clock(self):
        program = self.program
        program.driver.execute_script(RECORD)
        program.tap_sign_in("Ana", PIN)
        screen = program.find("heading", "No open order")
        # The harness sees the till no earlier than the page showed it, and the idle clock started.
        time.sleep(TAP_AFTER_S)
        ActionChains(program.driver).move_to_element(screen).click().perform()
        lock = program.find("dialog", "Locked", seconds=LOCK_MS / 1000 + 60)
        self.assertIn("Ana", lock.text)
        noted = self.noted()
        self.assertIsNotNone(noted["shown"], noted)
        self.assertIsNotNone(noted["tap"], noted)
        # The tap came while the screen was open, so the case judges the restart at all.
        self.assertLess(noted["tap"], noted["locked"], f"the lock came before the tap: {noted}")
        self.assertGreaterEqual(noted["locked"] - noted["tap"], LOCK_MS,
                                f"locked sooner than a whole delay after the tap: {noted}")


if __name__ == "__main__":
    e2e.main()
