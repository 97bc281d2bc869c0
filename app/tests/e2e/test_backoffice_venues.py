#!/usr/bin/env python3
"""Two real programs as the masters of two venues, each paired with the same fake back office
through Settings → Backoffice: a guest that joins at the first venue reaches the second when it
shares its customers, written there once as the system, and nothing of it comes back up; points a
member earns at the first venue are redeemed at the second through a hold the back office places,
and the first venue's next pull brings the redemption back."""
import copy
import hashlib
import json
import time

import program as e2e
from fake_backoffice import FakeBackoffice

PIN = "1234"
# Shared by both venues through the back office; only the dinner earns, so the order the reward
# goes on at venue B adds nothing of its own to the balance.
PROGRAM = {"id": "club", "name": "Bonus Club", "unit": "points", "active": True, "currency": "EUR",
           "earn": [{"trigger": "amount", "perMinor": 100, "units": 1, "catalogItemIds": ["dinner"]}],
           "rewards": [{"id": "forty", "name": "Forty off", "cost": 40, "kind": "amount", "value": 100}],
           "expiryMonths": 12}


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


def sync_all(program):
    """Settings → Backoffice → "Sync all": the reference pull, which runs the feeds after it."""
    program.open_settings_board()
    program.click("button", "Backoffice", program.find("navigation", "Settings pages"))
    program.click("button", "Sync all")


class TwoVenues(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeBackoffice(many_venues=True)
        cls.addClassCleanup(cls.fake.stop)
        cls.fake.codes("VENUE-A", "VENUE-B")
        cls.fake.staff["roles"].append({"role": "owner", "label": "Owner", "bundle": "full"})
        cls.fake.config["capabilities"]["loyalty"] = {"version": 1, "programs": [PROGRAM]}
        catalog = copy.deepcopy(cls.fake.catalog)
        catalog["brands"][0]["sections"][0]["items"].append({"id": "dinner", "name": {"en": "Dinner"}, "priceMinor": 4500})
        cls.fake.catalog = catalog
        super().setUpClass()
        cls.configure({"customers.enabled": "true", "loyalty.enabled": "true",
                       "loyalty.programs": json.dumps({"programs": [PROGRAM]})})
        cls.sign_in_on_screen()
        b = e2e.Program(cls.binary, cls.artifacts / "venue-b", (), "1440x900x24")
        b.start_or_keep("venue-b-start")
        cls.addClassCleanup(b.close)
        proof = hashlib.sha256(PIN.encode()).hexdigest()
        owner = b.add_staff("Bea", "owner", proof)
        b.sign_window_in(owner, proof)
        b.command("set_venue_config_as", {"actorStaffId": owner, "entries": [["customers.enabled", "true"],
                                                                              ["loyalty.enabled", "true"]]})
        b.driver.refresh()
        b.wait_booted()
        b.tap_sign_in("Bea", PIN)
        e2e.wait_until(lambda: b.find_all("button", "Sign out"), what="venue B's rail")
        cls.b, cls.bea = b, owner
        pair_on_tab(cls.program, cls.fake.base, "VENUE-A")
        pair_on_tab(b, cls.fake.base, "VENUE-B")

    def test_a_guest_of_venue_a_reaches_venue_b(self):
        a, b = self.program, self.b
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

    def test_b_points_earned_at_venue_a_are_redeemed_at_venue_b_through_a_hold(self):
        a, b = self.program, self.b
        a_device, b_device = a.command("get_display_source_id"), b.command("get_display_source_id")
        # At A the guest joins and earns 45 on a 45.00 dinner.
        created = a.submit("customer.create", {"fields": {"kind": "individual", "displayName": "Leo Park"}}, self.ana, a_device)
        leo = created[0]["payload"]["customerId"]
        a.submit("loyalty.enrol", {"customerId": leo, "programId": "club", "consentMethod": "in_person"}, self.ana, a_device)
        a.submit("register.open", {"openingFloatMinor": 0}, self.ana, a_device)
        dinner = a.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "rosa"}, self.ana, a_device)[0]["orderId"]
        a.submit("order.assign_customer", {"orderId": dinner, "customerId": leo}, self.ana, a_device)
        a.submit("item.add", {"orderId": dinner, "catalogItemId": "dinner", "brand": "rosa", "qty": 1, "unitPriceMinor": 4500},
                 self.ana, a_device)
        a.submit("tender.apply", {"orderId": dinner, "method": "card", "amountMinor": 4500}, self.ana, a_device)
        self.assertEqual(a.query("SELECT units FROM loyalty_entries WHERE customer_id = ? AND kind = 'earned'", leo), [(45,)])

        # A sends the guest, then hands loyalty over, which sends the member and the 45.
        sync_all(a)
        e2e.wait_until(lambda: any(e.get("customerId") == leo for e in self.fake.feeds.pushes("venue-1", "customers/events").values()),
                       what="Leo at the back office")
        a.click("switch", "Share loyalty with the backoffice")
        a.wait_text("Loyalty is shared with the backoffice")
        e2e.wait_until(lambda: self.fake.feeds.balance(leo, "club") == 45, what="the 45 at the back office")

        # B takes the guest, then loyalty: the member and the 45 are written there by the system.
        sync_all(b)
        e2e.wait_until(lambda: b.query("SELECT 1 FROM customers WHERE id = ?", leo), what="Leo at venue B")
        b.click("switch", "Share loyalty with the backoffice")
        b.wait_text("Loyalty is shared with the backoffice")
        e2e.wait_until(lambda: b.query("SELECT SUM(units) FROM loyalty_entries WHERE customer_id = ?", leo) == [(45,)],
                       what="the 45 at venue B")
        self.assertEqual({actor for (actor,) in b.query(
            "SELECT actor_staff_id FROM order_events WHERE type LIKE 'loyalty.%_synced' AND json_extract(payload, '$.customerId') = ?", leo)},
            {"system"})

        # At B's till Leo's chip shows the 45; the reward goes on through a hold the back office places.
        b.submit("register.open", {"openingFloatMinor": 0}, self.bea, b_device)
        before = {row[0] for row in b.query("SELECT id FROM orders")}
        b.click("link", "Order entry")
        b.wait_till()
        b.click_first("button", "New order")
        opened = e2e.wait_until(lambda: ({r[0] for r in b.query("SELECT id FROM orders")} - before) or b.find_all("dialog", "New order"),
                                what="the new order or its choices")
        if not isinstance(opened, set):
            dialog = b.find("dialog", "New order")
            b.click("button", "Take-away", dialog)
            b.click("button", "Open order", dialog)
        (order,) = e2e.wait_until(lambda: {r[0] for r in b.query("SELECT id FROM orders")} - before, what="the new order")
        b.wait_order_shown(order)
        b.click("button", "Bread")
        e2e.wait_until(lambda: b.query("SELECT COUNT(*) FROM order_items WHERE order_id = ?", order) == [(1,)], what="the bread")
        b.submit("order.assign_customer", {"orderId": order, "customerId": leo}, self.bea, b_device)
        b.click("button", "Rewards · 45")
        rewards = b.find("dialog", "Apply a reward")
        b.click_where("button", lambda c: "Forty off" in c.text, rewards, "the reward Forty off")
        reserved = e2e.wait_until(lambda: b.query(
            "SELECT json_extract(payload, '$.holdId'), json_extract(payload, '$.backofficeHold') FROM order_events "
            "WHERE type = 'loyalty.reserved' AND order_id = ?", order), what="the reward on the order")
        ((hold, backoffice_hold),) = reserved
        self.assertEqual(backoffice_hold, 1)
        self.assertEqual(self.fake.holds[hold]["units"], 40)
        self.assertEqual(self.fake.holds[hold]["customerId"], leo)
        b.find("button", "Rewards · 5")
        total = b.command("get_order", {"orderId": order})["totalMinor"]
        self.assertEqual(total, 100)
        b.submit("tender.apply", {"orderId": order, "method": "card", "amountMinor": total}, self.bea, b_device)

        # The redemption goes up once, under the hold's id: the back office holds +45 and −40.
        sync_all(b)
        redeemed = e2e.wait_until(lambda: self.fake.feeds.pushes("venue-2", "loyalty/entries").get(hold), what="the redemption sent")
        self.assertEqual((redeemed["kind"], redeemed["units"], redeemed["customerId"]), ("redeemed", -40, leo))
        self.assertEqual(list(self.fake.feeds.pushes("venue-2", "loyalty/entries")), [hold])
        self.assertEqual(self.fake.feeds.balance(leo, "club"), 5)

        # A's next pull brings the −40 under the hold's id, written by the system: 5 left.
        sync_all(a)
        e2e.wait_until(lambda: a.query("SELECT units FROM loyalty_entries WHERE id = ?", hold) == [(-40,)], what="the redemption at A")
        self.assertEqual(a.query("SELECT SUM(units) FROM loyalty_entries WHERE customer_id = ?", leo), [(5,)])
        self.assertEqual(a.query("SELECT actor_staff_id FROM order_events WHERE type = 'loyalty.entry_synced' "
                                 "AND json_extract(payload, '$.entryId') = ?", hold), [("system",)])
        self.assertEqual(a.command("loyalty_memberships", {"customerId": leo})[0]["balance"], 5)
        # B's loyalty feed runs again to its pull, which comes after the holds: the redemption is not sent twice.
        def pulls_of_b():
            credential = lambda r: next((v for k, v in r["headers"].items() if k.lower() == "authorization"), "").removeprefix("Bearer ")
            return [r for r in self.fake.seen() if r["path"].startswith("/v2/loyalty/changes") and self.fake.venues.get(credential(r)) == "venue-2"]
        pulled = len(pulls_of_b())
        sync_all(b)
        e2e.wait_until(lambda: len(pulls_of_b()) > pulled, what="venue B's loyalty feed run again")
        self.assertEqual(len([r for r in self.fake.seen() if r["method"] == "PUT" and r["path"] == f"/v2/loyalty/entries/{hold}"]), 1)


if __name__ == "__main__":
    e2e.main()
