#!/usr/bin/env python3
"""The pre-orders page on the real program: the list's groups (an open one due an hour ago under
"Overdue" with its date, the finished ones of the last 30 days on request), collecting one that its
deposit pays in full and one with a balance, the production list and its PDF in Downloads without a
receipt printer, the settings tab's slip switch, and under a fiscal path the deposit recorded
by hand with an item whose options are chosen. What the screens did is read from
corvanto.db."""
import datetime
import json
import subprocess
import time

import program as e2e

PIN = "1234"
BRAND = "corvanto"
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "cakes", "items": [
    {"id": "cake", "name": {"en": "Walnut cake"}, "priceMinor": 1500, "taxRate": "std"},
    {"id": "birthday", "name": {"en": "Birthday cake"}, "priceMinor": 2000, "taxRate": "std", "modifications": [
        {"slug": "size", "label": {"en": "Size"}, "type": "choose-one", "required": True, "options": [
            {"slug": "small", "label": {"en": "Small"}, "priceDeltaMinor": 0},
            {"slug": "large", "label": {"en": "Large"}, "priceDeltaMinor": 300}]}]}]}]}]}
SIZES = [(1024, 768), (1920, 1080)]
# The page's width, and the list's box, which scrolls on its own below the page's title.
LAYOUT = ("const box = document.querySelector('.pre-list').getBoundingClientRect();"
          "return { width: innerWidth, height: innerHeight, pageWidth: document.scrollingElement.scrollWidth, top: box.top, bottom: box.bottom };")
UTC = datetime.timezone.utc


def instant(moment):
    return moment.astimezone(UTC).strftime("%Y-%m-%dT%H:%M:%SZ")


class PreOrders(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure([
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["venue.timezone", "UTC"],
            ["payments.methods", '[{"id":"cash","label":"Cash","kind":"cash"},{"id":"house-card","label":"House card","kind":"card"}]'],
            ["customers.enabled", "true"],
            ["preorders.enabled", "true"]])
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        cls.device = program.command("get_display_source_id")
        cls.submit_as("register.open", {"openingFloatMinor": 10000})
        now = datetime.datetime.now(UTC)
        cls.tomorrow = (now + datetime.timedelta(days=1)).replace(hour=12, minute=0, second=0, microsecond=0)
        cls.overdue = cls.create("Overdue Olga", now - datetime.timedelta(hours=1))
        cls.later = cls.create("Tomorrow Tina", cls.tomorrow, qty=2)
        cls.recent = cls.create("Recent Rok", now - datetime.timedelta(days=29))
        cls.old = cls.create("Old Oskar", now - datetime.timedelta(days=31))
        cls.paid = cls.create("Paid Pia", cls.tomorrow + datetime.timedelta(hours=2))
        cls.gone = cls.create("Gone Gaja", now - datetime.timedelta(hours=2))
        for done in (cls.recent, cls.old):
            cls.submit_as("pre_order.cancel", {"preOrderId": done})
        cls.submit_as("pre_order.deposit_take", {"preOrderId": cls.paid, "method": "cash", "amountMinor": 1500})
        cls.submit_as("customer.create", {"fields": {"kind": "company", "displayName": "Bakery Friends", "phone": "+386 1 222 3333"}})
        cls.sign_in_on_screen()

    @classmethod
    def submit_as(cls, kind, payload):
        return cls.program.submit(kind, payload, cls.ana, cls.device)

    @classmethod
    def create(cls, name, pickup, qty=1):
        line = {"brand": BRAND, "catalogItemId": "cake", "qty": qty, "unitPriceMinor": 1500, "modifiers": [], "lineTotalMinor": 1500 * qty}
        events = cls.submit_as("pre_order.create", {"fields": {"customerName": name, "pickupAt": instant(pickup)}, "lines": [line]})
        return events[0]["payload"]["preOrderId"]

    def open_page(self):
        program = self.program
        program.click("link", "Pre-orders")
        program.find("heading", "Pre-orders")

    def row(self, name):
        """The text of the row naming `name`, or None while it is not listed."""
        rows = [r for r in self.program.driver.find_elements("css selector", ".pre-row") if name in r.text]
        return " ".join(rows[0].text.split()) if rows else None

    def test_1_the_list_groups_and_lists_the_finished_on_request(self):
        program = self.program
        self.open_page()
        overdue = program.find("region", "Overdue")
        self.assertIn("2 past their pickup", overdue.text)
        row = e2e.wait_until(lambda: self.row("Overdue Olga"), what="the overdue row")
        self.assertIn("P-0001", row)
        # Its pickup was an hour ago, which just after New Year is last year.
        picked = datetime.datetime.now(UTC) - datetime.timedelta(hours=1)
        self.assertIn(picked.strftime("%Y"), row, "an overdue row shows its date")
        self.assertIsNone(self.row("Recent Rok"))
        program.click("checkbox", "Show finished (last 30 days)")
        e2e.wait_until(lambda: self.row("Recent Rok"), what="the finished one of 29 days ago")
        self.assertIn("Cancelled", self.row("Recent Rok"))
        self.assertIsNone(self.row("Old Oskar"))
        program.click("checkbox", "Show finished (last 30 days)")

    def test_2_the_production_list_sums_the_day_and_saves_its_pdf(self):
        program = self.program
        self.open_page()
        program.click("button", "Production")
        day = self.tomorrow.strftime("%Y-%m-%d")
        answer = program.command("pre_order_production", {"day": day})
        self.assertEqual([(r["name"], r["qty"], len(r["sources"])) for r in answer], [("Walnut cake", 3, 2)])
        program.wait_text("2 pre-orders")
        program.click("button", "Print list")
        program.wait_text("No receipt printer on this device — saved to Downloads:")
        downloads = program.scratch / "home" / "Downloads"
        saved = e2e.wait_until(lambda: sorted(downloads.glob(f"pre-orders-{day}-*.pdf")) if downloads.exists() else None,
                               what="the production list's PDF")
        text = subprocess.run(["pdftotext", "-layout", str(saved[0]), "-"], capture_output=True, text=True, check=True).stdout
        self.assertIn("PRODUCTION LIST", text)
        self.assertIn("Walnut cake", text)
        self.assertIn("P-0002", text)
        program.click("button", "Pre-orders")

    def test_3_a_deposit_that_pays_it_all_collects_on_the_page(self):
        program = self.program
        self.open_page()
        e2e.wait_until(lambda: self.row("Paid Pia"), what="the paid row")
        collect = [r for r in program.driver.find_elements("css selector", ".pre-row") if "Paid Pia" in r.text][0]
        program.click("button", "Collect", collect)
        dialog = program.find("dialog", "Collect P-0005 — Paid Pia")
        program.click("button", "Collect — paid by the deposit", dialog)
        program.wait_text("Collected — the deposit paid it all.")
        self.assertEqual(program.driver.execute_script("return location.pathname"), "/preorders")
        status, order = program.query("SELECT status, order_id FROM pre_orders WHERE id = ?", self.paid)[0]
        self.assertEqual(status, "collected")
        self.assertEqual(program.query("SELECT status FROM orders WHERE id = ?", order), [("closed",)])

    def test_3_b_a_refund_of_the_deposit_asks_how_the_money_goes_back(self):
        program = self.program
        rows = program.query("SELECT o.id, o.order_number FROM pre_orders p JOIN orders o ON o.id = p.order_id "
                             "WHERE p.id = ? AND o.status = 'closed'", self.paid)
        if not rows:
            self.skipTest("needs the order the deposit paid")
        order, number = rows[0]
        program.open_orders_page()
        program.click("button", f"#{number}")
        detail = program.find("region", "Order detail")
        program.click("button", "Refund", detail)
        dialog = program.find("dialog", None)
        self.assertIn("How does the money go back? The deposit was paid before this sale.", dialog.text)
        program.find("textbox", "Reason", dialog).send_keys("Cake dropped")
        confirm = program.driver.find_element("css selector", "[role=dialog] .till-button--danger")
        self.assertFalse(confirm.is_enabled(), "no way back picked yet")
        program.click("button", "House card", dialog)
        e2e.wait_until(confirm.is_enabled, what="the refund to take a click")
        confirm.click()
        refunds = lambda: program.query("SELECT r.method, r.method_id, r.amount_minor FROM refunds r "
                                        "JOIN tenders t ON t.id = r.original_tender_id WHERE t.order_id = ?", order)
        self.assertEqual(e2e.wait_until(refunds, what="the deposit's refund"), [("card", "house-card", 1500)])

    def test_4_a_balance_opens_the_till_on_the_new_order(self):
        program = self.program
        self.open_page()
        e2e.wait_until(lambda: self.row("Tomorrow Tina"), what="Tina's row")
        collect = [r for r in program.driver.find_elements("css selector", ".pre-row") if "Tomorrow Tina" in r.text][0]
        program.click("button", "Collect", collect)
        dialog = program.find("dialog", "Collect P-0002 — Tomorrow Tina")
        pay = [b for b in program.find_all("button", None, dialog) if b.text.startswith("Collect and take")]
        self.assertEqual(len(pay), 1)
        pay[0].click()
        e2e.wait_until(lambda: program.driver.execute_script("return location.pathname") == "/", what="the till")
        order = e2e.wait_until(lambda: program.query("SELECT order_id FROM pre_orders WHERE id = ? AND status = 'collected'", self.later),
                               what="the pre-order to be collected")[0][0]
        self.assertEqual(program.query("SELECT status, tab_name FROM orders WHERE id = ?", order), [("open", "P-0002")])

    def test_5_the_page_fits_and_the_slip_switch_writes_at_once(self):
        program = self.program
        self.open_page()
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = program.driver.execute_script(LAYOUT)
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than {width} × {height}")
            self.assertLessEqual(layout["bottom"], layout["height"], f"the list's box runs past the window at {width} × {height}")
            self.assertGreater(layout["bottom"] - layout["top"], 4 * 58, f"the list's box holds a few rows at {width} × {height}")
        program.open_settings_board()
        program.click("button", "Pre-orders", program.find("navigation", "Settings pages"))
        program.click("switch", "Print a slip for each new pre-order")
        self.wait_setting("preorders.printSlip", "false")

    def test_6_a_pre_order_prints_its_slip_and_cancels_on_a_second_tap(self):
        program = self.program
        self.open_page()
        program.click("button", e2e.wait_until(lambda: [b.text for b in program.driver.find_elements("css selector", ".pre-row__main")
                                                         if "Overdue Olga" in b.text], what="Olga's row")[0])
        dialog = program.find("dialog", "P-0001 Overdue Olga")
        program.click("button", "Print slip", dialog)
        program.wait_text("No receipt printer on this device — saved to Downloads: pre-order-1-")
        downloads = program.scratch / "home" / "Downloads"
        saved = e2e.wait_until(lambda: sorted(downloads.glob("pre-order-1-*.pdf")) if downloads.exists() else None, what="the slip's PDF")
        self.assertRegex(saved[0].name, r"^pre-order-1-\d{14}\.pdf$")
        text = subprocess.run(["pdftotext", "-layout", str(saved[0]), "-"], capture_output=True, text=True, check=True).stdout
        for words in ["PRE-ORDER", "Not a receipt", "1 x Walnut cake", "P-0001"]:
            self.assertIn(words, text)
        self.assertRegex(text, r"Balance due at pickup\s+15\.00")

        program.click("button", "Cancel pre-order", dialog)
        program.find("button", "Tap again to cancel", dialog)
        self.assertEqual(program.query("SELECT status FROM pre_orders WHERE id = ?", self.overdue), [("open",)])
        # A second tap counts only 400 ms after the first.
        time.sleep(0.5)
        program.click("button", "Tap again to cancel", dialog)
        e2e.wait_until(lambda: program.query("SELECT status FROM pre_orders WHERE id = ?", self.overdue) == [("cancelled",)],
                       what="the pre-order to be cancelled")

    def test_7_a_deposit_is_taken_within_the_balance_and_kept_after_the_pickup(self):
        program = self.program
        self.open_page()
        program.click("button", e2e.wait_until(lambda: [b.text for b in program.driver.find_elements("css selector", ".pre-row__main")
                                                         if "Gone Gaja" in b.text], what="Gaja's row")[0])
        dialog = program.find("dialog", "P-0006 Gone Gaja")
        self.assertEqual(program.find_all("button", "Keep deposit", dialog), [], "nothing held, nothing to keep")
        program.click("button", "Take a deposit", dialog)
        taking = program.find("dialog", "Take a deposit — P-0006")
        field = program.find("textbox", "Amount", taking)
        field.send_keys("20")
        program.wait_text("At most")
        self.assertFalse([b for b in program.find_all("button", None, taking) if b.text.startswith("Take ")][0].is_enabled())
        e2e.erase(field)
        field.send_keys("5")
        self.assertEqual(program.find("button", "Cash", taking).get_attribute("aria-pressed"), "true")
        [b for b in program.find_all("button", None, taking) if b.text.startswith("Take ")][0].click()
        e2e.wait_until(lambda: program.query("SELECT kind, method, method_id, amount_minor FROM pre_order_deposits WHERE pre_order_id = ?", self.gone)
                       == [("taken", "cash", "cash", 500)], what="the deposit to be taken")

        program.click("button", "Keep deposit", dialog)
        keeping = program.find("dialog", "Keep the deposit — P-0006")
        keep = [b for b in program.find_all("button", None, keeping) if b.text.startswith("Keep ")][0]
        self.assertFalse(keep.is_enabled(), "a reason is needed")
        program.find("textbox", "Reason", keeping).send_keys("no answer by phone")
        keep.click()
        e2e.wait_until(lambda: program.query("SELECT status, reason FROM pre_orders WHERE id = ?", self.gone) == [("not_collected", "no answer by phone")],
                       what="the deposit to be kept")

    def price_under(self, adjust_bp):
        self.configure([["catalog.priceLists", json.dumps({"lists": [{"id": "up", "name": "Up", "currency": None, "adjustBp": adjust_bp}]})],
                        ["pricing.bindings", json.dumps({"rules": [{"priceListId": "up", "when": {
                            "customerKind": None, "customerGroup": None, "orderType": "take_away", "channel": None, "daypart": None}}]})]])

    def tap_starting(self, words, within):
        program = self.program
        e2e.wait_until(lambda: [b for b in program.find_all("button", None, within) if b.text.startswith(words) and b.is_enabled()],
                       what=f"a button {words!r}")[0].click()

    def tap_item(self, name):
        """Taps the menu tile of `name` in the add dialog, found by its name: a tile's text also
        holds its price and marks."""
        program = self.program
        within = program.find("dialog", "Add an item")
        e2e.wait_until(lambda: [b for b in program.find_all("button", name, within) if b.is_enabled()], what=f"the tile {name!r}")[0].click()

    def test_8_the_editor_prices_as_the_engine_does(self):
        program = self.program
        self.price_under(1000)
        self.open_page()
        program.click("button", "New pre-order")
        editor = program.find("dialog", "New pre-order")
        program.find("textbox", "Name", editor).send_keys("Editor Eva")
        program.find("textbox", "Pickup time", editor).send_keys("18:30")
        for _ in range(2):
            program.click("button", "Add item", editor)
            self.tap_item("Walnut cake")
            e2e.wait_until(lambda: not program.find_all("dialog", "Add an item"), what="the add dialog to close")
        program.click("button", "Save", editor)
        row = e2e.wait_until(lambda: program.query("SELECT id, total_minor, pickup_at FROM pre_orders WHERE customer_name = 'Editor Eva'"),
                             what="the new pre-order")[0]
        # The same item twice is one line of two, priced under the +10 % list as the engine prices it.
        self.assertEqual(row[1], 3300)
        self.assertTrue(row[2].endswith("T18:30:00Z"), row[2])
        lines = lambda: program.query("SELECT qty, unit_price_minor, line_total_minor FROM pre_order_lines WHERE pre_order_id = ?", row[0])
        self.assertEqual(lines(), [(2, 1650, 3300)])

        # Under a new list a stored line raised and lowered back keeps its stored price.
        self.price_under(2000)
        program.wait_text("Editor Eva")
        self.tap_starting("P-0007", None)
        program.click("button", "Edit pre-order", program.find("dialog", "P-0007 Editor Eva"))
        editor = program.find("dialog", "Edit pre-order — P-0007")
        program.click("button", "One more Walnut cake", editor)
        program.wait_text("Changed — priced at today's price.")
        program.click("button", "One less Walnut cake", editor)
        program.find("textbox", "Note for Walnut cake", editor).send_keys("Happy birthday")
        program.click("button", "Save", editor)
        e2e.wait_until(lambda: program.query("SELECT note FROM pre_order_lines WHERE pre_order_id = ?", row[0]) == [("Happy birthday",)],
                       what="the note to be saved")
        self.assertEqual(lines(), [(2, 1650, 3300)])

        # One left changed is priced at today's price under today's list.
        self.tap_starting("P-0007", None)
        program.click("button", "Edit pre-order", program.find("dialog", "P-0007 Editor Eva"))
        editor = program.find("dialog", "Edit pre-order — P-0007")
        program.click("button", "One more Walnut cake", editor)
        program.click("button", "Save", editor)
        e2e.wait_until(lambda: lines() == [(3, 1800, 5400)], what="the changed line priced at 18.00")

    def test_9_a_chosen_customer_stamps_the_name_and_phone(self):
        program = self.program
        self.open_page()
        program.click("button", "New pre-order")
        editor = program.find("dialog", "New pre-order")
        choice = program.find("combobox", "Customer", editor)
        e2e.wait_until(lambda: "Bakery Friends" in choice.text, what="the customer in the choice")
        program.driver.execute_script(
            "const s = arguments[0]; const o = [...s.options].find((x) => x.text.startsWith('Bakery Friends'));"
            "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, o.value);"
            "s.dispatchEvent(new Event('change', { bubbles: true }));", choice)
        program.wait_text("Name and phone come from the customer's record.")
        name = program.find("textbox", "Name", editor)
        self.assertEqual((name.get_attribute("value"), name.is_enabled()), ("Bakery Friends", False))
        self.assertEqual(program.find("textbox", "Phone", editor).get_attribute("value"), "+386 1 222 3333")
        program.find("textbox", "Pickup time", editor).send_keys("10:00")
        program.click("button", "Add item", editor)
        self.tap_item("Walnut cake")
        program.click("button", "Save", editor)
        e2e.wait_until(lambda: program.query("SELECT p.customer_name FROM pre_orders p JOIN customers c ON c.id = p.customer_id")
                       == [("Bakery Friends",)], what="the pre-order for the customer")


    def test_9z_under_a_fiscal_path_the_deposit_is_recorded_and_options_are_chosen(self):
        program = self.program
        self.price_under(0)
        self.configure([["fiscal.path", '"manual"']])
        self.addCleanup(self.configure, [["fiscal.path", '"none"']])
        self.open_page()
        program.click("button", "New pre-order")
        editor = program.find("dialog", "New pre-order")
        program.find("textbox", "Name", editor).send_keys("Record Rita")
        program.find("textbox", "Pickup time", editor).send_keys("11:00")
        program.click("button", "Add item", editor)
        self.tap_item("Birthday cake")
        options = program.find("dialog", "Birthday cake")
        self.tap_starting("Large", options)
        program.click("button", "Add", options)
        e2e.wait_until(lambda: not program.find_all("dialog", "Add an item"), what="the add dialog to close")
        program.find("textbox", "Deposit received", editor).send_keys("12,5")
        program.find("textbox", "How it was paid", editor).send_keys("bank transfer")
        program.click("button", "Save", editor)
        row = e2e.wait_until(lambda: program.query("SELECT id, number, total_minor, deposit_note_minor, deposit_note FROM pre_orders "
                                                   "WHERE customer_name = 'Record Rita'"), what="the new pre-order")[0]
        self.assertEqual(row[2:], (2300, 1250, "bank transfer"))
        line = program.query("SELECT catalog_item_id, unit_price_minor, modifiers, line_total_minor FROM pre_order_lines WHERE pre_order_id = ?", row[0])
        self.assertEqual([(l[0], l[1], [(m["groupId"], m["modifierId"], m["priceDeltaMinor"]) for m in json.loads(l[2])], l[3]) for l in line],
                         [("birthday", 2000, [("size", "large", 300)], 2300)])
        self.assertEqual(program.query("SELECT count(*) FROM pre_order_deposits WHERE pre_order_id = ?", row[0]), [(0,)])
        shown = f"P-{row[1]:04d}"
        self.tap_starting(shown, None)
        dialog = program.find("dialog", f"{shown} Record Rita")
        self.assertEqual(program.find_all("button", "Take a deposit", dialog), [], "under a fiscal path deposits are only recorded")

if __name__ == "__main__":
    e2e.main()
