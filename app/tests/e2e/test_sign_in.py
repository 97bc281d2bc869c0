#!/usr/bin/env python3
"""Staff sign-in on the real program, from a fresh data folder: a wrong PIN, the right one, the idle
lock over the open screen, a restart that comes back locked, someone else, and the PIN's proof
kept nowhere. Runs once the back end signs staff in (verify_staff_pin and its kin); until then the
file is skipped, and says so."""
import hashlib
import json
import subprocess
import time

import program as e2e
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

PIN, WRONG = "1234", "4321"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()  # 03ac6742…


class SignIn(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        answer = program.call("get_staff")
        if not answer["ok"] and "is not available in this build" in json.dumps(answer["value"]):
            cls.tearDownClass()
            raise e2e.unittest.SkipTest("the back end's staff sign-in is not in this build yet")
        cls.ana = program.add_staff("Ana", "owner", PROOF)
        # The idle settings are a manager's to change, never a script's: Ana signs this window in
        # to write them, then signs it out so that the page starts at the roster.
        program.sign_window_in(cls.ana, PROOF)
        program.command("set_venue_config_as", {"actorStaffId": cls.ana,
                                                "entries": [["security.idleMode", "lock"],
                                                            ["security.lockAfterMinutes", "0.05"]]})
        program.command("report_presence", {"staffId": None})
        program.driver.refresh()
        program.wait_booted()

    def pin_attempts(self):
        return self.program.query("SELECT pin_attempts FROM staff WHERE id = ?", self.ana)[0][0]

    def tap_pin(self, pin, within=None):
        for digit in pin:
            self.program.click("button", digit, within)

    def test_sign_in_lock_restart_and_someone_else(self):
        program = self.program
        program.click("button", "Ana")
        self.tap_pin(WRONG)
        program.click("button", "Enter")
        program.wait_text("Wrong PIN")
        self.assertEqual(program.find("status", "PIN").text, "—")
        self.assertEqual(self.pin_attempts(), 1)

        self.tap_pin(PIN)
        program.click("button", "Enter")
        program.find("heading", "No open order")
        self.assertEqual(program.storage().get("active_staff_id"), self.ana)
        self.assertEqual(self.pin_attempts(), 0)

        # Left alone for the venue's delay (3 s), the terminal locks over the same screen.
        lock = program.find("dialog", "Locked", seconds=10)
        self.assertIn("Locked while nobody was here. Enter your PIN.", lock.text)
        self.assertIn("Ana", lock.text)
        before = program.text()
        ActionChains(program.driver).move_by_offset(5, 5).click().perform()
        self.assertEqual(program.text(), before)
        self.tap_pin(PIN[:3], lock)
        self.assertFalse(program.find("button", "Unlock", lock).is_enabled())
        self.tap_pin(PIN[3:], lock)
        program.click("button", "Unlock", lock)
        program.find("heading", "No open order")
        e2e.wait_until(lambda: not program.find_all("dialog", "Locked"), 10, "the lock to go")

        # A restart comes back locked behind Ana's PIN; someone else signs her out.
        program.restart()
        lock = program.find("dialog", "Locked")
        self.assertIn("Ana", lock.text)
        program.click("button", "Someone else", lock)
        program.find("heading", "Who is working?")
        e2e.wait_until(lambda: "active_staff_id" not in program.storage(), 10, "the key to go")
        refused = program.call("set_venue_config_as", {"actorStaffId": self.ana,
                                                       "entries": [["security.idleMode", "none"]]})
        self.assertFalse(refused["ok"])
        self.assertEqual(refused["value"]["rejection"]["code"], "UNAUTHENTICATED")

        # The PIN's proof is nowhere it could be read back.
        self.assertNotIn(PROOF, program.stderr())
        self.assertNotIn(PROOF, (program.data / "pos-storage.json").read_text())
        self.assertNotIn(PROOF, json.dumps(program.driver.execute_script("return {...localStorage}")))
        for database in program.data.glob("corvanto.db*"):
            self.assertNotIn(PROOF.encode(), database.read_bytes(), database.name)

    def test_throttle(self):
        program = self.program
        program.driver.refresh()
        program.wait_booted()
        program.click("button", "Ana")
        body = program.driver.find_element("css selector", "body")
        start = self.pin_attempts()
        for n in range(1, 5):
            body.send_keys(WRONG + Keys.ENTER)
            e2e.wait_until(lambda: self.pin_attempts() == start + n, 10, f"wrong attempt {n}")
            program.wait_text("Wrong PIN")
            # The count is stored before the answer reaches the pad, which takes no Enter until
            # it has: the earlier attempt's "Wrong PIN" is still on screen meanwhile.
            e2e.wait_until(lambda: program.find("button", "1").is_enabled(), 10, f"the pad after attempt {n}")
        # The fourth failure's wait is one second, which a loaded machine can outlast before the
        # next PIN is typed: as if she had failed eight times, the wait is long enough to meet.
        subprocess.run(["sqlite3", str(program.data / "corvanto.db")], check=True, text=True,
                       input=f"UPDATE staff SET pin_attempts = 8 WHERE id = '{self.ana}';")
        body.send_keys(WRONG + Keys.ENTER)
        program.wait_text("Cannot sign in just now")
        self.assertRegex(program.text(), r"too many wrong PINs — wait (1[0-6]|[1-9])s and try again")
        self.assertEqual(self.pin_attempts(), 8)


if __name__ == "__main__":
    e2e.main()
