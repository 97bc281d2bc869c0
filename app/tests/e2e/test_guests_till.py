#!/usr/bin/env python3
"""Guests at the till on the real program, at 1024 × 768 and 1920 × 1080: the customer display
greets a member by first name; "Attach customer", a search and a tap attach Ana, her reward lowers
the total by exactly 3.00 and her chip by 50, "Detach" clears her; an ID card typed as a wedge
scanner types it attaches its holder and a beer afterwards records "id_document" without asking;
two holders of one ID and none are said so; a venue that wants a customer asks once per order
before paying; the receipt on the project's test printer and the saved 80 mm PDF carry the member's
loyalty rows, a non-member's none; a register close sweeps loyalty once, as the person who closed
it. What the till recorded is read from corvanto.db."""
import json
import pathlib
import re
import shutil
import subprocess
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import program as e2e
from test_printing import FakePrinter

BRAND = "main"
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "food", "title": {"en": "Food"}, "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 1000},
    {"id": "beer", "name": {"en": "Beer"}, "priceMinor": 600, "minimumAge": 18},
]}]}]}
PROGRAM = {"id": "club", "name": "Bonus Club", "unit": "points", "active": True,
           "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
           "rewards": [{"id": "three-off", "name": "Three off", "cost": 50, "kind": "amount", "value": 300},
                       {"id": "dear", "name": "Big treat", "cost": 150, "kind": "amount", "value": 2000}],
           "expiryMonths": 12}
# The identity card ICAO 9303 prints as its specimen: number D23145890, born 1974-08-12.
CARD = ["I<UTOD231458907<<<<<<<<<<<<<<<", "7408122F1204159UTO<<<<<<<<<<<6", "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"]
SIZES = [(1024, 768), (1920, 1080)]
TWO_TAPS_APART = "const [el, ms] = arguments; el.click(); setTimeout(() => el.click(), ms);"
SIDEWAYS = r"""
const page = document.scrollingElement;
const wide = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => el.className);
return { sideways: page.scrollWidth > innerWidth + 1 || wide.length > 0, wide };
"""


class GuestsTill(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        scratch = pathlib.Path(program.scratch)
        cls.printer = FakePrinter(scratch / "till-printer")
        cls.nino = program.add_staff("Nino", "owner", cls.proof)
        cls.configure([
            ["brands", json.dumps([{"slug": BRAND, "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"],
            ["customers.enabled", "true"],
            ["loyalty.enabled", "true"],
            ["customers.groups", json.dumps({"groups": [{"id": "vip", "name": "Regulars"}]})],
            ["loyalty.programs", json.dumps({"programs": [PROGRAM]})],
            ["scan.enabled", "true"],
            ["scan.transport", "wedge"],
            ["displays.orderDisplay", json.dumps({"enabled": True})],
            ["printers", json.dumps([{"id": "till", "name": "Till printer", "transport": "network", "address": "127.0.0.1",
                                      "port": cls.printer.port, "roles": ["receipt"], "paperWidth": "80mm",
                                      "encoding": "ascii", "ownerDeviceId": "master"}])],
        ])
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        cls.device = program.command("get_display_source_id")
        cls.ana_guest = cls.new_customer({"kind": "individual", "displayName": "Ana Beridze", "groupId": "vip"})
        cls.anna = cls.new_customer({"kind": "individual", "displayName": "Anna Eriksson", "idNumber": "D23145890"})
        cls.plain = cls.new_customer({"kind": "individual", "displayName": "Giorgi Plain"})
        program.submit("loyalty.enrol", {"customerId": cls.ana_guest, "programId": "club", "consentMethod": "in_person"}, cls.ana, cls.device)
        program.submit("loyalty.adjust", {"customerId": cls.ana_guest, "programId": "club", "units": 120, "reason": "welcome"},
                       cls.ana, cls.device)
        program.submit("register.open", {"openingFloatMinor": 10000}, cls.ana, cls.device)
        program.restart()
        program.tap_sign_in("Ana", cls.pin)
        program.wait_till()

    @classmethod
    def tearDownClass(cls):
        cls.printer.stop()
        super().tearDownClass()

    @classmethod
    def new_customer(cls, fields):
        events = cls.program.submit("customer.create", {"fields": fields}, cls.ana, cls.device)
        return next(e["payload"]["customerId"] for e in events if e["type"] == "customer.created")

    def setUp(self):
        # A case that failed half-way leaves no dialog over the next one's till.
        program = self.program
        program.switch_to("main")
        for _ in range(3):
            if not program.find_all("dialog", None):
                break
            program.driver.execute_script("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")

    def sized(self, size):
        self.program.driver.set_window_size(*size)
        e2e.wait_until(lambda: self.program.driver.execute_script("return [innerWidth, innerHeight]") == list(size),
                       what=f"the window at {size}")

    def assert_fits(self, size):
        layout = self.program.driver.execute_script(SIDEWAYS)
        self.assertFalse(layout["sideways"], f"sideways scrolling at {size}: {layout['wide']}")

    def new_order(self, *items):
        program = self.program
        program.switch_to("main")
        program.wait_till()
        before = {row[0] for row in program.query("SELECT id FROM orders")}
        program.click_first("button", "New order")
        (order,) = e2e.wait_until(lambda: {row[0] for row in program.query("SELECT id FROM orders")} - before, what="the new order")
        program.wait_order_shown(order)
        for n, item in enumerate(items, 1):
            program.click("button", item)
            e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM order_items WHERE order_id = ? AND status != 'voided'", order) == [(n,)],
                           what=f"the {item} line")
        return order

    def order_row(self, order, column):
        return self.program.query(f"SELECT {column} FROM orders WHERE id = ?", order)[0][0]

    def send(self, order):
        self.program.click("button", "Send 1 to kitchen")
        e2e.wait_until(lambda: self.program.query("SELECT COUNT(*) FROM order_items WHERE order_id = ? AND status = 'fired'", order) == [(1,)],
                       what="the line sent")

    def total(self, order):
        return self.program.command("get_order", {"orderId": order})["totalMinor"]

    def events(self, kind, order=None):
        return self.program.query("SELECT payload, actor_staff_id FROM order_events WHERE type = ? AND (order_id = ? OR ? IS NULL) "
                                  "ORDER BY epoch, seq", kind, order, order)

    def attach_by_search(self, order, name, words):
        program = self.program
        program.click("button", "Attach customer")
        dialog = program.find("dialog", "Attach a customer")
        program.find("textbox", "Find a customer", dialog).send_keys(words)
        e2e.wait_until(lambda: [b for b in program.find_all("button", None, dialog) if name in b.text], what=f"{name} found")
        return dialog

    def scan(self, lines):
        """The lines typed as a wedge scanner types them, each then Enter, into whatever has the focus,
        once the open dialog shows it reads IDs (the venue's scanner settings read)."""
        e2e.wait_until(lambda: "ID scan" in self.program.find("dialog", "Attach a customer").text, what="the dialog reading IDs")
        for line in lines:
            ActionChains(self.program.driver).send_keys(line).send_keys(Keys.ENTER).perform()

    def test_1_attach_reward_and_detach(self):
        program = self.program
        for size in SIZES:
            self.sized(size)
            order = self.new_order("Soup")
            dialog = self.attach_by_search(order, "Ana Beridze", "ana")
            self.assert_fits(size)
            row = next(b for b in program.find_all("button", None, dialog) if "Ana Beridze" in b.text)
            self.assertIn("Regulars", row.text)
            row.click()
            e2e.wait_until(lambda: self.order_row(order, "customer_id") == self.ana_guest, what="Ana attached")
            chip = program.find("group", "Customer on this order")
            self.assertIn("Regulars", program.driver.execute_script("return arguments[0].textContent", chip))
            self.assertEqual(len(self.events("order.customer_assigned", order)), 1)

            available = program.command("loyalty_memberships", {"customerId": self.ana_guest})[0]["available"]
            program.click("button", f"Rewards · {available}")
            rewards = program.find("dialog", "Apply a reward")
            self.assert_fits(size)
            # The rewards are read as the dialog opens: each is sought until it is drawn.
            dear = e2e.wait_until(lambda: [b.is_enabled() for b in program.find_all("button", None, rewards) if "Big treat" in b.text],
                                  what="the reward Big treat")
            self.assertEqual(dear, [False], "a reward dearer than the balance")
            before = self.total(order)
            program.click_where("button", lambda b: "Three off" in b.text, rewards, "the reward Three off")
            e2e.wait_until(lambda: self.total(order) == before - 300, what="the reward on the total")
            program.find("button", f"Rewards · {available - 50}")

            # Two taps half a second apart: a bounce is not a yes.
            program.driver.execute_script(TWO_TAPS_APART, program.find("button", "Detach"), 500)
            e2e.wait_until(lambda: self.order_row(order, "customer_id") is None, what="Ana detached")
            program.find("button", "Attach customer")
            program.submit("order.void", {"orderId": order, "reason": "test"}, self.ana, self.device)

    def test_2_a_scanned_id_attaches_its_holder_and_clears_the_beer(self):
        program = self.program
        self.sized(SIZES[1])
        order = self.new_order("Soup")
        program.click("button", "Attach customer")
        program.find("dialog", "Attach a customer")
        self.scan(CARD)
        e2e.wait_until(lambda: self.order_row(order, "customer_id") == self.anna, what="the holder attached")
        e2e.wait_until(lambda: not program.find_all("dialog", "Attach a customer"), what="the dialog closed")
        program.click("button", "Beer")
        e2e.wait_until(lambda: self.order_row(order, "age_verified_method") == "id_document", what="the age recorded")
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM order_items WHERE order_id = ? AND catalog_item_id = 'beer'", order) == [(1,)],
                       what="the beer on the order")
        self.assertEqual(program.find_all("dialog", None), [], "the age was not asked")
        program.submit("order.void", {"orderId": order, "reason": "test"}, self.ana, self.device)

    def test_3_two_holders_and_none(self):
        program = self.program
        self.sized(SIZES[0])
        twin = self.new_customer({"kind": "individual", "displayName": "Anna E. Twin", "idNumber": "D23145890"})
        order = self.new_order("Soup")
        program.click("button", "Attach customer")
        dialog = program.find("dialog", "Attach a customer")
        self.scan(CARD)
        e2e.wait_until(lambda: "2 customers carry the ID D23145890 — pick one below." in dialog.text, what="the two holders")
        self.assert_fits(SIZES[0])
        self.assertIsNone(self.order_row(order, "customer_id"))
        program.submit("customer.archive", {"customerId": twin, "archived": True}, self.ana, self.device)
        program.submit("customer.archive", {"customerId": self.anna, "archived": True}, self.ana, self.device)
        program.click("button", "Close", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Attach a customer"), what="the dialog closed")
        program.click("button", "Attach customer")
        dialog = program.find("dialog", "Attach a customer")
        self.scan(CARD)
        e2e.wait_until(lambda: "ID card scanned — no customer with the ID D23145890." in dialog.text, what="no holder")
        program.find("button", "Create from the scan", dialog)
        program.click("button", "Close", dialog)
        program.submit("order.void", {"orderId": order, "reason": "test"}, self.ana, self.device)

    def test_4_the_prompt_before_paying_asks_once(self):
        program = self.program
        self.configure([["customers.requireOnOrder", "true"]])
        try:
            self.sized(SIZES[1])
            order = self.new_order("Soup")
            self.send(order)
            program.click("button", "Pay $10.00")
            prompt = program.find("dialog", "No customer on this order")
            self.assert_fits(SIZES[1])
            program.click("button", "Continue without", prompt)
            view = program.find("region", "Pay")
            program.click("button", "Cancel", view)
            program.click("button", "Pay $10.00")
            program.find("region", "Pay")
            self.assertEqual(program.find_all("dialog", "No customer on this order"), [])
            program.click("button", "Cancel", program.find("region", "Pay"))
            program.submit("order.void", {"orderId": order, "reason": "test"}, self.ana, self.device)
        finally:
            self.configure([["customers.requireOnOrder", "false"]])

    def test_5_the_receipt_carries_the_member_rows(self):
        program = self.program
        self.sized(SIZES[0])
        order = self.new_order("Soup")
        dialog = self.attach_by_search(order, "Ana Beridze", "ana")
        row = next(b for b in program.find_all("button", None, dialog) if "Ana Beridze" in b.text)
        # Each found customer says whether they belong to the running programme.
        e2e.wait_until(lambda: "Bonus Club" in row.text, what="Ana shown as a member")
        field = program.find("textbox", "Find a customer", dialog)
        e2e.erase(field)
        field.send_keys("giorgi")
        plain = e2e.wait_until(lambda: next((b for b in program.find_all("button", None, dialog) if "Giorgi Plain" in b.text), None), what="Giorgi found")
        e2e.wait_until(lambda: "Not a loyalty member" in plain.text, what="Giorgi shown as no member")
        e2e.erase(field)
        field.send_keys("ana")
        row = e2e.wait_until(lambda: next((b for b in program.find_all("button", None, dialog) if "Ana Beridze" in b.text), None), what="Ana found again")
        row.click()
        e2e.wait_until(lambda: self.order_row(order, "customer_id") == self.ana_guest, what="Ana attached")
        self.send(order)
        jobs = len(self.printer.jobs())
        program.click("button", "Pay $10.00")
        view = program.find("region", "Pay")
        e2e.wait_until(lambda: "Bonus Club" in view.text, what="the member's programme where the order is paid")
        program.click("button", "Card", view)
        program.click("button", "Apply payment", view)
        e2e.wait_until(lambda: self.order_row(order, "status") == "closed", what="the order closed")
        receipt = e2e.wait_until(lambda: next((t for t in self.printer.transcripts()[jobs:] if "Total" in t), None), what="the receipt")
        balance = program.command("loyalty_memberships", {"customerId": self.ana_guest})[0]["balance"]
        for line in [r'text "Bonus Club: +points"', r'text "Earned on this order: +10"', r'text "Redeemed on this order: +0"',
                     rf'text "Balance after: +{balance}"']:
            self.assertRegex(receipt, line)
        # The till says it too, on the settled order's header.
        e2e.wait_until(lambda: f"Bonus Club · Earned on this order: 10 points · Balance after: {balance}" in program.css(".order-header").text,
                       what="what the sale earned on the till")

        # The saved PDF of the reprint carries them too.
        if shutil.which("pdftotext") is None:
            raise unittest.SkipTest("pdftotext is not installed")
        program.click("button", "Receipt")
        dialog = program.find("dialog", "Receipt")
        e2e.wait_until(lambda: "Earned on this order" in dialog.text, what="the preview's loyalty rows")
        program.click("button", "Save PDF", dialog)
        toast = e2e.wait_until(lambda: next((s for s in program.find_all("status", None) if "Saved to Downloads" in s.text), None),
                               what="the PDF saved")
        name = re.search(r"Saved to Downloads: (\S+\.pdf)", toast.text).group(1)
        pdf = pathlib.Path(program.scratch) / "home" / "Downloads" / name
        text = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True, check=True, timeout=60).stdout
        self.assertRegex(text, r"Earned on this order: +10")
        self.assertRegex(text, rf"Balance after: +{balance}")
        program.click("button", "Cancel", dialog)

        # A guest who is no member gets a receipt without them.
        plain = self.new_order("Soup")
        program.submit("order.assign_customer", {"orderId": plain, "customerId": self.plain}, self.ana, self.device)
        jobs = len(self.printer.jobs())
        program.submit("tender.apply", {"orderId": plain, "method": "card", "amountMinor": 1000}, self.ana, self.device)
        receipt = e2e.wait_until(lambda: next((t for t in self.printer.transcripts()[jobs:] if "Total" in t), None), what="the plain receipt")
        self.assertNotIn("Earned on this order", receipt)
        self.assertNotIn("Bonus Club", receipt)

    def test_6_the_display_greets_the_member_and_a_close_sweeps_once(self):
        program = self.program
        program.switch_to("main")
        program.click("button", "Customer display")
        e2e.wait_until(lambda: "display-order" in program.command("plugin:window|get_all_windows"), what="the display window")
        order = self.new_order("Soup")
        program.submit("order.assign_customer", {"orderId": order, "customerId": self.ana_guest}, self.ana, self.device)
        program.command("set_display_focus", {"orderId": order})
        available = program.command("loyalty_memberships", {"customerId": self.ana_guest})[0]["available"]
        program.switch_to("display-order")
        program.wait_booted()
        program.wait_text("Welcome back, Ana")
        program.wait_text(f"{available} points")
        self.assertNotIn("Beridze", program.text())
        program.switch_to("main")
        program.submit("order.void", {"orderId": order, "reason": "test"}, self.ana, self.device)

        # A tier the member already reaches, added after she earned: the sweep after the close moves her.
        tiers = [{"id": "silver", "name": "Silver", "threshold": 1}]
        self.configure([["loyalty.programs", json.dumps({"programs": [{**PROGRAM, "tiers": tiers}]})]])
        before = len(self.events("loyalty.tier_changed"))
        # Nino closes the register while the page still shows Ana: the sweep acts as the closer.
        program.sign_window_in(self.nino, self.proof)
        program.submit("register.close", {"countedMinor": 10000, "openOrdersNote": "left for the morning"}, self.nino, self.device)
        changed = e2e.wait_until(lambda: (lambda e: e if len(e) > before else None)(self.events("loyalty.tier_changed")),
                                 what="the sweep's tier change")
        self.assertEqual(len(changed), before + 1)
        self.assertEqual(changed[-1][1], self.nino, "the sweep acts as the person who closed the register")
        self.assertEqual(json.loads(changed[-1][0])["cause"], "sweep")


if __name__ == "__main__":
    e2e.main()
