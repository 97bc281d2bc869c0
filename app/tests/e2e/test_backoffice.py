#!/usr/bin/env python3
"""Settings → Backoffice on the real program, paired with the fake back office on 127.0.0.1: a
plain-http address elsewhere keeps Pair disabled; pairing says "Paired with Café Rosa", the pull
writes the venue's details once as "system" and the roster as the back office's, and every later
request carries the credential and the protocol's headers, while neither the page store nor any
page answer holds the credential."""
import json

import program as e2e
from fake_backoffice import FakeBackoffice


class Backoffice(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        cls.fake = FakeBackoffice()
        cls.addClassCleanup(cls.fake.stop)
        super().setUpClass()
        cls.fake.codes("CODE-7")
        cls.sign_in_on_screen()

    def open_tab(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Backoffice", program.find("navigation", "Settings pages"))
        program.wait_text("One catalog, one set of numbers, across every venue")

    def test_pairing_from_the_tab_pulls_as_the_system(self):
        program = self.program
        self.open_tab()
        program.click("button", "Connect a backoffice…")
        address = program.find("textbox", "Backoffice address (https://…)")
        address.send_keys("http://example.test")
        program.find("textbox", "Pairing code").send_keys("CODE-7")
        program.leave_field()
        program.wait_text("The address has to start with https://.")
        self.assertFalse(program.find("button", "Pair").is_enabled())
        e2e.erase(address)
        address.send_keys(self.fake.base + "/")
        program.leave_field()
        e2e.wait_until(lambda: program.find("button", "Pair").is_enabled(), what="Pair enabled")
        program.click("button", "Pair")
        program.wait_text("Paired with Café Rosa", seconds=90)
        program.wait_text("Configured — 127.0.0.1:", seconds=90)
        self.wait_setting("venue.name", '"Café Rosa"')
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM staff WHERE source = 'backoffice'")[0][0] == 2,
                       what="the served roster", seconds=90)
        configs = program.query("SELECT actor_staff_id FROM order_events WHERE type = 'config.updated' "
                                "AND payload LIKE '%venue.timezone%'")
        self.assertEqual(configs, [("system",)])
        seen = self.fake.seen()
        self.assertEqual([r["path"] for r in seen[:2]], ["/v2/info", "/v2/pair"])
        credential = self.fake.credential
        later = [r for r in seen[2:] if r["path"].startswith("/v2/")]
        self.assertTrue(later)
        for request in later:
            self.assertEqual(request["headers"].get("Authorization"), f"Bearer {credential}", request["path"])
            self.assertEqual(request["headers"].get("X-Protocol-Version"), "2.3.0")
            self.assertTrue(request["headers"].get("X-Terminal-Version", "").startswith("corvanto/"))
        self.assertNotIn(credential, json.dumps(program.storage()))
        self.assertNotIn(credential, json.dumps(program.call("backoffice_status")))
        self.assertNotIn(credential, program.stderr())


if __name__ == "__main__":
    e2e.main()
