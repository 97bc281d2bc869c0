#!/usr/bin/env python3
"""The till shell on the real program: the rail's links and the register's state, the rail folded
across a restart, and signing out while clocked in and serving open orders (the time clock first,
then handing the orders over). What the screens did is read from corvanto.db."""
import hashlib
import json
import pathlib
import unittest

import program as e2e

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
ROOT = pathlib.Path(__file__).resolve().parents[3]
TABLES = json.dumps([{"id": f"t-{i}", "name": f"Table {i}", "seats": 4} for i in range(1, 5)])


def route_in_build(route):
    """Whether the window mounts a page at this route; the rail links only to those."""
    return f'path="{route}"' in (ROOT / "web/src/root/AppRoot.tsx").read_text()


class Shell(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.bo = program.add_staff("Bo", "owner", PROOF)
        cls.configure([["service.manualOrderTypes", '["take_away"]'], ["timeclock.enabled", "true"]])
        cls.device = program.command("get_display_source_id")
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")

    def submit(self, kind, payload):
        return self.program.submit(kind, payload, self.ana, self.device)

    def link_names(self):
        """The rail's links as read: each label with its state or badge."""
        rail = self.program.driver.find_element("id", "app-rail")
        return [" ".join(link.text.split()) for link in self.program.find_all("link", None, rail)]

    def test_links_follow_the_device_and_the_floor_plan(self):
        program = self.program
        e2e.wait_until(lambda: "Order entry" in self.link_names(), what="the Order entry link")
        self.assertNotIn("Floor", self.link_names())
        # Tables alone do not make table service: dine-in must be offered too.
        self.configure([["tables", TABLES]])
        program.wait_text("Order entry")
        self.assertNotIn("Floor", self.link_names())
        self.configure([["service.manualOrderTypes", '["dine_in","take_away"]']])
        e2e.wait_until(lambda: "Floor" in self.link_names(), what="the Floor link")
        self.configure([["tables", json.dumps([{"id": "t-1", "seats": 4, "active": False}])]])
        e2e.wait_until(lambda: "Floor" not in self.link_names(), what="the Floor link to go")
        self.configure([["service.manualOrderTypes", '["take_away"]'], ["tables", "[]"]])

    @unittest.skipUnless(route_in_build("/register"), "the register page is not in this build")
    def test_register_state_follows_its_events(self):
        program = self.program
        state = lambda: next((name for name in self.link_names() if name.startswith("Register")), "")
        e2e.wait_until(lambda: state() == "Register Closed", what="Register · Closed")
        self.submit("register.open", {"openingFloatMinor": 0})
        # Well inside the 60 s poll: the "register." event alone re-reads it.
        e2e.wait_until(lambda: state() == "Register Open", seconds=10, what="Register · Open")

    @unittest.skipUnless(route_in_build("/orders"), "the orders page is not in this build")
    def test_orders_link_is_shown(self):
        e2e.wait_until(lambda: any(name.startswith("Orders") for name in self.link_names()), what="the Orders link")

    def test_z_folding_survives_a_restart(self):
        program = self.program
        program.click("button", "Collapse the sidebar")
        program.find("button", "Expand the sidebar")
        self.assertEqual(program.driver.execute_script(
            "return localStorage.getItem(arguments[0])", "corvanto.rail.collapsed"), "1")
        program.restart()
        # The restored person comes back locked behind their PIN.
        for digit in PIN:
            program.click("button", digit)
        program.click("button", "Unlock")
        program.find("button", "Expand the sidebar")
        program.click("button", "Expand the sidebar")
        program.find("button", "Collapse the sidebar")
        self.assertEqual(program.driver.execute_script(
            "return localStorage.getItem(arguments[0])", "corvanto.rail.collapsed"), "0")

    def test_sign_out_clocks_out_then_hands_over(self):
        program = self.program
        program.click("button", "Clock in")
        program.wait_text("Clocked in at")
        program.find("button", "Clock out")
        shift = e2e.wait_until(lambda: program.query(
            "SELECT id FROM shifts WHERE staff_id = ? AND clocked_out_at IS NULL", self.ana), what="an open shift")[0][0]
        orders = [self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "corvanto",
                                             "tabName": name})[0]["orderId"] for name in ("Kim", "Lee")]
        # Someone else's order is offered too, but not ticked.
        other = self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "corvanto",
                                           "tabName": "Max"})[0]["orderId"]
        self.submit("order.transfer", {"orderIds": [other], "toStaffId": self.bo})

        program.click("button", "Sign out")
        program.find("dialog", "You’re still clocked in")
        program.click("button", "Clock out too")
        dialog = program.find("dialog", "Hand over orders")
        self.assertEqual(program.query("SELECT clocked_out_at IS NOT NULL FROM shifts WHERE id = ?", shift), [(1,)])

        found = e2e.wait_until(lambda: program.find_all("checkbox", None, dialog), what="the open orders")
        boxes = {box.find_element("xpath", "..").text: box.is_selected() for box in found}
        ticked = sorted(text.split(" · ")[1] for text, on in boxes.items() if on)
        self.assertEqual(ticked, ["Kim", "Lee"])
        self.assertEqual(len(boxes), 3)
        receivers = [b.text for b in program.find_all("button", None, program.find("group", "Hand over to", dialog))]
        self.assertEqual(receivers, ["Bo"])

        self.assertFalse(program.find("button", "Hand over 2 orders", dialog).is_enabled())
        program.click("button", "Bo", dialog)
        program.click("button", "Hand over 2 orders", dialog)
        program.find("button", "Ana")  # the sign-in roster: signed out
        served = dict(program.query("SELECT id, served_by_staff_id FROM orders WHERE id IN (?, ?, ?)", *orders, other))
        self.assertEqual(served, {orders[0]: self.bo, orders[1]: self.bo, other: self.bo})
        self.assertIsNone(program.storage().get("active_staff_id"))
        # Back in for the cases after this one.
        program.tap_sign_in("Ana", PIN)
        program.find("button", "Sign out")


if __name__ == "__main__":
    e2e.main()
