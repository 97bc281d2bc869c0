#!/usr/bin/env python3
"""Settings → Backoffice opened by someone whose role may look at the pairing but not act on it: the
back office serves a role holding backoffice.read without backoffice.write; its member signs in on
the screen at 1024 × 768, sees the pairing with every action disabled, and nothing is written."""
import hashlib
import json

import program as e2e
from fake_backoffice import FakeBackoffice, pair_from_tab

ACTIONS = ["Sync all", "Re-pair with a new code…", "Disconnect backoffice"]
VIC_PIN = "3579"


class ReadOnlyBackoffice(e2e.OwnerTest):
    display = "1024x768x24"

    @classmethod
    def setUpClass(cls):
        cls.fake = FakeBackoffice()
        cls.addClassCleanup(cls.fake.stop)
        cls.fake.codes("ROSA-1")
        cls.fake.staff["roles"] += [{"role": "owner", "label": "Owner", "bundle": "full"},
                                    {"role": "viewer", "label": "Viewer", "permissions": ["backoffice.read", "terminal.write"]}]
        cls.fake.staff["staff"].append({"id": "bo-vic", "name": "Vic", "role": "viewer"})
        super().setUpClass()
        cls.sign_in_on_screen()

    def open_tab(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Backoffice", program.find("navigation", "Settings pages"))

    def test_1_a_member_who_may_only_look_sees_the_pairing_and_can_change_nothing(self):
        program = self.program
        self.open_tab()
        pair_from_tab(program, self.fake, "ROSA-1")
        e2e.wait_until(lambda: program.query("SELECT id FROM staff WHERE id = 'bo-vic'"), what="the served roster")
        roles = json.loads(self.setting("permissions"))["roles"]
        self.assertIn("backoffice.read", json.dumps(roles["viewer"]))
        self.assertNotIn("backoffice.write", json.dumps(roles["viewer"]))
        # Ana gives Vic a PIN; Vic then signs in on the screen, as staff do.
        proof = hashlib.sha256(VIC_PIN.encode()).hexdigest()
        program.command("set_staff_pin", {"staffId": "bo-vic", "pinHash": proof})
        program.click("button", "Sign out")
        program.tap_sign_in("Vic", VIC_PIN)
        e2e.wait_until(lambda: program.find_all("button", "Sign out") and "Viewer" in program.window_text(), what="Vic on the rail")
        def stored():
            return dict(program.query("SELECT key, value FROM venue_config")), program.query("SELECT count(*) FROM order_events")
        before = stored()

        self.open_tab()
        program.wait_text("Café Rosa")
        for name in ACTIONS:
            button = program.find("button", name)
            self.assertFalse(button.is_enabled(), f"{name} is enabled for a member who may only look")
        # A tap on a disabled action opens nothing and sends nothing.
        program.find("button", "Disconnect backoffice").click()
        program.find("button", "Sync all").click()
        self.assertEqual(program.find_all("dialog", "Disconnect backoffice"), [])
        layout = e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT))
        self.assertEqual(layout["sideways"], [], "sideways scroll at 1024 × 768")

        # Nothing was written: no event, and the pairing and every setting as they were.
        self.assertEqual(stored(), before)


if __name__ == "__main__":
    e2e.main()
