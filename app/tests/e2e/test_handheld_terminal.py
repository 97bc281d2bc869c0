#!/usr/bin/env python3
"""The handheld layout on a real terminal paired with the master over its LAN server, in a network
namespace of its own (loopback only): a terminal whose only job is the price check opens on it with
no way back, one whose only job is counting stock at a venue with inventory off shows why nothing is
there with a way to sign out, and one that takes orders at phone size shows the job cards; with the
master away an order is queued and replayed once, and the pay sheet refuses to record a payment. The jobs
are set on the master as a manager sets them, and reach the terminal as the policy event."""
import json

import program as e2e
from program_harness import namespaced, pair_over_lan

NAMESPACED = "CORVANTO_HANDHELD_TERMINAL_E2E_NAMESPACE"
PIN = "2468"
MENU = {"brands": [{"brand": "corvanto", "sections": [{"id": "mains", "title": {"en": "Mains"}, "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"}]}]}]}


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class Terminal(e2e.PairedDevice):
    """The program as a paired terminal; its own class, so that the profile it is given stays its own."""


class HandheldTerminal(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        master = cls.program
        cls.configure([["inventory.enabled", "false"], ["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"],
                       ["tax.rates", '[{"id":"std","bp":2000}]']])
        master.command("set_catalog_cache", {"brand": "corvanto", "etag": "e1", "payload": json.dumps(MENU)})
        port = e2e.open_lan(master, cls.ana)
        paired = pair_over_lan(port, master.command("generate_pairing_code", {"actorStaffId": cls.ana})["code"], "Phone", "terminal")
        cls.device = paired["deviceId"]
        Terminal.profile = {"role": "terminal", "masterUrl": f"https://127.0.0.1:{port}", "deviceId": cls.device,
                            "deviceName": "Phone", "deviceToken": paired["deviceToken"],
                            "masterCertSha256": paired["certSha256"]}
        cls.term = Terminal(cls.binary, cls.artifacts / "terminal", (), "1024x900x24")
        cls.term.start_or_keep("terminal-start")
        cls.addClassCleanup(cls.term.close)
        e2e.wait_until(lambda: cls.term.command("lan_status") == "live", seconds=60, what="the terminal live")
        cls.term.driver.set_window_size(390, 844)
        cls.term.tap_sign_in("Ana", PIN)

    def jobs(self, jobs):
        self.program.command("set_device_policy", {"deviceId": self.device, "policy": {"jobs": jobs}, "actorStaffId": self.ana})

    def test_a_orders_at_phone_size_show_the_cards(self):
        term = self.term
        self.jobs(["orders", "price"])
        term.find("button", "Take orders", seconds=60)
        term.find("button", "Check price")
        self.assertFalse(term.find_all("button", "Register"), "the desk pages are the master's")

    def test_b_only_the_price_job_opens_on_it_without_a_way_back(self):
        term = self.term
        self.jobs(["price"])
        term.find("heading", "Check price", seconds=60)
        term.wait_text("Scan a barcode or search by name to see what it costs on an order opened now.")
        self.assertFalse(term.find_all("button", "Back to home"))
        self.assertFalse(term.find_all("button", "Take orders"))

    def test_c_only_counting_with_inventory_off_says_why(self):
        term = self.term
        self.jobs(["count"])
        term.find("heading", "Nothing here for you on this device", seconds=60)
        term.wait_text("the Inventory module is off at this venue")
        term.find("button", "Sign out")

    def test_d_an_order_taken_while_the_master_is_away_is_queued_and_replayed_once(self):
        term, master = self.term, self.program
        self.jobs(["orders", "price"])
        term.click("button", "Take orders")
        term.find("button", "New take-away")
        master.stop_program()
        e2e.wait_until(lambda: term.command("lan_status") != "live", seconds=30, what="the terminal losing the master")
        term.click("button", "New take-away")
        term.click("button", "Soup")
        e2e.wait_until(lambda: "1 item" in term.css(".handheld__cart-open").text, what="the queued line")
        term.click("button", "1 item · $4.50")
        term.wait_text("OFFLINE — queued")
        term.click("button", "Send to kitchen", term.find("dialog", "Queued offline"))
        term.wait_text("Sent — it reaches the kitchen when the master is back.")
        master.attach()
        e2e.wait_until(lambda: term.command("lan_status") == "live", seconds=90, what="the terminal live again")
        rows = e2e.wait_until(lambda: master.query("SELECT id FROM orders WHERE order_type = 'take_away'"), seconds=60, what="the replayed order")
        self.assertEqual(len(rows), 1, "replayed once")
        self.assertEqual(master.query("SELECT COUNT(*), MIN(status) FROM order_items WHERE order_id = ?", rows[0][0])[0], (1, "fired"))


    def test_e_the_pay_sheet_without_the_master_says_so_and_takes_nothing(self):
        term, master = self.term, self.program
        # The master came back in the case before with its window signed out.
        master.sign_window_in(self.ana, self.proof)
        self.jobs(["orders", "price"])
        # Without kitchen stations an order is paid with nothing to send first.
        self.configure([["stations.enabled", "false"], ["payments.methods", json.dumps([{"id": "cash", "label": "Cash", "kind": "cash"}])]])
        # From wherever the case before left the terminal: back to the job cards, then to the tables.
        def at_home():
            if term.find_all("button", "Take orders"):
                return True
            for back in ("Back to tables", "Back to home"):
                if term.find_all("button", back):
                    term.click_first("button", back)
            return False
        e2e.wait_until(at_home, seconds=60, what="the terminal's job cards")
        term.click("button", "Take orders")
        before = {r[0] for r in master.query("SELECT id FROM orders")}
        term.click("button", "New take-away")
        order = e2e.wait_until(lambda: [r[0] for r in master.query("SELECT id FROM orders WHERE status = 'open'") if r[0] not in before], seconds=60, what="the order")[0]
        term.click("button", "Soup")
        e2e.wait_until(lambda: master.query("SELECT 1 FROM order_items WHERE order_id = ?", order), seconds=60, what="the soup")
        term.click("button", "1 item · $4.50")
        term.find("button", "Pay", seconds=60)
        master.stop_program()
        try:
            e2e.wait_until(lambda: term.command("lan_status") != "live", seconds=30, what="the terminal losing the master")
            term.click("button", "Pay")
            term.click("button", "Cash", term.find("dialog", "Pay — remaining $4.50"))
            term.wait_text("This device cannot reach the master, so the payment cannot be recorded yet. Record it once it is back.")
            self.assertNotIn("Could not check the counter's register", term.text())
            self.assertFalse(e2e.fresh(lambda: term.find("button", "Apply payment").is_enabled()))
        finally:
            master.attach()
            master.sign_window_in(self.ana, self.proof)
            e2e.wait_until(lambda: term.command("lan_status") == "live", seconds=90, what="the terminal live again")
            self.configure([["stations.enabled", "true"]])
        self.assertFalse(master.query("SELECT 1 FROM tenders WHERE order_id = ?", order))


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
