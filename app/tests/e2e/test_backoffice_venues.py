#!/usr/bin/env python3
"""Two real programs as the masters of two venues, each paired with the same fake back office
through Settings → Backoffice: a guest that joins at the first venue reaches the second when it
shares its customers, written there once as the system, and nothing of it comes back up."""
import hashlib
import time

import program as e2e
from fake_backoffice import FakeBackoffice

PIN = "1234"


def pair_on_tab(program, base, code):
    """Pairs through Settings → Backoffice and waits for the served configuration."""
    program.open_settings_board()
    program.click("button", "Backoffice", program.find("navigation", "Settings pages"))
    program.click("button", "Connect a backoffice…")
    program.find("textbox", "Backoffice address (https://…)").send_keys(base)
    program.find("textbox", "Pairing code").send_keys(code)
    program.leave_field()
    program.click("button", "Pair")
    program.wait_text("Paired with Café Rosa")
    e2e.wait_until(lambda: program.command("backoffice_status")["apiVersion"], what="the served configuration")


def share_customers(program):
    program.click("switch", "Share customers with the backoffice")
    program.wait_text("Customers are shared with the backoffice")


class TwoVenues(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeBackoffice(many_venues=True)
        cls.addClassCleanup(cls.fake.stop)
        cls.fake.codes("VENUE-A", "VENUE-B")
        cls.fake.staff["roles"].append({"role": "owner", "label": "Owner", "bundle": "full"})
        super().setUpClass()
        cls.configure({"customers.enabled": "true"})
        cls.sign_in_on_screen()
        b = e2e.Program(cls.binary, cls.artifacts / "venue-b", (), "1440x900x24")
        b.start_or_keep("venue-b-start")
        cls.addClassCleanup(b.close)
        proof = hashlib.sha256(PIN.encode()).hexdigest()
        owner = b.add_staff("Bea", "owner", proof)
        b.sign_window_in(owner, proof)
        b.command("set_venue_config_as", {"actorStaffId": owner, "entries": [["customers.enabled", "true"]]})
        b.driver.refresh()
        b.wait_booted()
        b.tap_sign_in("Bea", PIN)
        e2e.wait_until(lambda: b.find_all("button", "Sign out"), what="venue B's rail")
        cls.b = b

    def test_a_guest_of_venue_a_reaches_venue_b(self):
        a, b = self.program, self.b
        pair_on_tab(a, self.fake.base, "VENUE-A")
        pair_on_tab(b, self.fake.base, "VENUE-B")
        fields = {"kind": "individual", "displayName": "Mia Roe", "phone": "+1 555 0100"}
        created = a.submit("customer.create", {"fields": fields}, self.ana, a.command("get_display_source_id"))
        customer = created[0]["payload"]["customerId"]
        share_customers(a)
        e2e.wait_until(lambda: self.fake.feeds.pushes("venue-1", "customers/events"), what="venue A's guest at the back office")

        share_customers(b)
        synced = e2e.wait_until(lambda: b.query(
            "SELECT actor_staff_id, json_extract(payload, '$.fields.displayName') FROM order_events "
            "WHERE type = 'customer.synced' AND json_extract(payload, '$.customerId') = ?", customer),
            what="venue A's guest at venue B")
        self.assertEqual(synced, [("system", "Mia Roe")])
        self.assertEqual(b.query("SELECT display_name FROM customers WHERE id = ?", customer), [("Mia Roe",)])
        cursor = b.storage().get("sync_customers_cursor")
        self.assertIsInstance(cursor, int)
        self.assertGreater(cursor, 0)
        # Venue B sends nothing of it back up, and a second pull writes it no second time.
        self.assertEqual(self.fake.feeds.pushes("venue-2", "customers/events"), {})
        def pulls_from_the_start():
            return [r for r in self.fake.seen() if r["path"] == "/v2/customers/changes?cursor=0"]
        before = len(pulls_from_the_start())
        b.click("switch", "Share customers with the backoffice")
        e2e.wait_until(lambda: b.query("SELECT value FROM venue_config WHERE key = 'customers.source'") == [("local",)],
                       what="venue B's customers taken back")
        b.click("switch", "Share customers with the backoffice")
        e2e.wait_until(lambda: len(pulls_from_the_start()) > before, what="venue B's pull from the start")
        # What the apply would write twice would be written by now.
        time.sleep(1)
        self.assertEqual(len(b.query("SELECT 1 FROM order_events WHERE type = 'customer.synced'")), 1)
        self.assertEqual(self.fake.feeds.pushes("venue-2"), {})


if __name__ == "__main__":
    e2e.main()
