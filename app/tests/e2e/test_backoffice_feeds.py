#!/usr/bin/env python3
"""The feed switches of Settings → Backoffice on the real program, paired with the fake back
office: sharing customers while the back office cannot take them says so and keeps the feed's
place; sharing them again once it answers sends the venue's guests from the start of the log and
stores the place of the last one handed over; sharing loyalty stores the served programmes in the
venue's currency."""
import json

import program as e2e
from fake_backoffice import FakeBackoffice
from test_backoffice_venues import pair_on_tab

SIZES = [(1024, 768), (1920, 1080)]
PROGRAM = {"id": "club", "name": "Bonus Club", "unit": "points", "active": True,
           "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
           "rewards": [{"id": "three-off", "name": "Three off", "cost": 50, "kind": "amount", "value": 300}],
           "expiryMonths": 12}


class FeedSwitches(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeBackoffice()
        cls.addClassCleanup(cls.fake.stop)
        cls.fake.codes("ROSA-F")
        # Served programmes: one in the venue's euros, one naming no currency, one in dollars.
        cls.fake.config["capabilities"].update({"customerOrders": {"version": 1}, "loyalty": {"version": 1, "programs": [
            {**PROGRAM, "currency": "EUR"}, {**PROGRAM, "id": "stamps"}, {**PROGRAM, "id": "dollars", "currency": "USD"}]}})
        cls.fake.staff["roles"].append({"role": "owner", "label": "Owner", "bundle": "full"})
        super().setUpClass()
        cls.configure({"customers.enabled": "true", "loyalty.enabled": "true"})
        cls.device = cls.program.command("get_display_source_id")
        fields = {"kind": "individual", "displayName": "Mia Roe", "phone": "+1 555 0100"}
        cls.program.submit("customer.create", {"fields": fields}, cls.ana, cls.device)[0]
        cls.sign_in_on_screen()

    def open_tab(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Backoffice", program.find("navigation", "Settings pages"))

    def test_1_pair(self):
        pair_on_tab(self.program, self.fake.base, "ROSA-F")

    def test_2_sharing_while_the_backoffice_is_down_says_they_go_later(self):
        program = self.program
        self.fake.feeds.down = True
        self.open_tab()
        switch = program.find("switch", "Share customers with the backoffice")
        # Loyalty waits for customers to be shared.
        self.assertFalse(program.find("switch", "Share loyalty with the backoffice").is_enabled())
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT))
            self.assertEqual(layout["sideways"], [], f"sideways scroll at {width} × {height}")
            self.assertTrue(switch.is_displayed())
        program.click("switch", "Share customers with the backoffice")
        program.wait_text("Customers are shared; the backoffice could not be reached yet — they go at the next sync")
        self.wait_setting("customers.source", "backoffice")
        self.assertNotIn("sync_customers_pushed", program.storage())
        self.assertEqual(self.fake.feeds.pushes(), {})

    def test_3_sharing_again_sends_the_guests_and_keeps_the_place(self):
        program = self.program
        self.fake.feeds.down = False
        program.click("switch", "Share customers with the backoffice")
        self.wait_setting("customers.source", "local")
        self.assertEqual(self.setting("loyalty.source"), "local")
        program.click("switch", "Share customers with the backoffice")
        program.wait_text("Customers are shared with the backoffice")
        sent = e2e.wait_until(lambda: self.fake.feeds.pushes("venue-1", "customers/events"), what="the guest sent")
        event_id, epoch, seq, customer = program.query(
            "SELECT event_id, epoch, seq, json_extract(payload, '$.customerId') FROM order_events "
            "WHERE type LIKE 'customer.%' ORDER BY epoch DESC, seq DESC LIMIT 1")[0]
        self.assertEqual(sent[event_id]["customerId"], customer)
        self.assertEqual(sent[event_id]["fields"]["displayName"], "Mia Roe")
        e2e.wait_until(lambda: program.storage().get("sync_customers_pushed") == f"{epoch}:{seq}", what="the stored place")
        pulls = [r["path"] for r in self.fake.seen() if r["path"].startswith("/v2/customers/changes")]
        self.assertIn("/v2/customers/changes?cursor=0", pulls)
        # With customers shared, loyalty may be handed over too.
        e2e.wait_until(lambda: program.find("switch", "Share loyalty with the backoffice").is_enabled(), what="the loyalty switch")

    def test_4_sharing_loyalty_stores_the_served_programmes_in_the_venues_currency(self):
        program = self.program
        self.assertIsNone(self.setting("loyalty.programs"))
        program.click("switch", "Share loyalty with the backoffice")
        program.wait_text("Loyalty is shared with the backoffice")
        self.wait_setting("loyalty.source", "backoffice")
        e2e.wait_until(lambda: self.setting("loyalty.programs"), what="the served programmes")
        stored = json.loads(self.setting("loyalty.programs"))
        self.assertEqual([p["id"] for p in stored["programs"]], ["club", "stamps"])
        self.assertEqual({actor for (actor,) in program.query(
            "SELECT actor_staff_id FROM order_events WHERE type = 'config.updated' AND payload LIKE '%loyalty.programs%'")},
            {"system"})


if __name__ == "__main__":
    e2e.main()
