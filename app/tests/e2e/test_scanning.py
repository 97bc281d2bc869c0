#!/usr/bin/env python3
"""Barcode scanners on the real program, a pseudo-terminal of the test's standing in for the
scanner's serial port: a scanned code books its product on the order at 1024 × 768 and
1920 × 1080; a scale's GS1 label books its weight; of two quick codes of products with options the second is refused while the first
one's options are open; a code nothing knows says so; a scanned ticket waits for "Add to order"; on the orders list a parcel label's code
opens its order; the scanning settings tab saves its switch at once and the rest with the page's
save, and its test bench reports a captured scan. What the till booked and the tab saved is read from corvanto.db."""
import hashlib
import json
import os

from selenium.webdriver.support.ui import Select

import program as e2e

PIN = "4826"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
EXTRAS = [{"slug": "extras", "label": {"en": "Extras"}, "type": "choose-any",
           "options": [{"slug": "cheese", "label": {"en": "Cheese"}, "priceDeltaMinor": 150}]}]
MENU = {"brands": [{"brand": "main", "sections": [{"id": "shop", "title": {"en": "Shop"}, "items": [
    {"id": "cola", "name": {"en": "Cola"}, "priceMinor": 250, "taxRate": "std", "barcodes": ["4006381333931"]},
    {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 800, "taxRate": "std", "barcodes": ["2000000000015"],
     "modifications": EXTRAS},
    {"id": "pasta", "name": {"en": "Pasta"}, "priceMinor": 900, "taxRate": "std", "barcodes": ["2000000000022"],
     "modifications": EXTRAS},
    {"id": "cheese", "name": {"en": "Cheese"}, "priceMinor": 2000, "taxRate": "std", "soldBy": "kg",
     "barcodes": ["9506000134352"]},
]}]}]}
SIZES = [(1024, 768), (1920, 1080)]


class Scanning(e2e.ProgramTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        # The scanner's end stays with the test; the program opens the other end by its name.
        cls.scanner, port_end = os.openpty()
        cls.port = os.ttyname(port_end)
        os.close(port_end)
        super().setUpClass()
        program = cls.program
        cls.ana = program.seed_venue("Ana", PROOF, [
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["brands", json.dumps([{"slug": "main", "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"],
            ["venue.currency", "GEL"],
            ["venue.currencyDigits", "2"],
            ["scan.enabled", "true"],
            ["scan.transport", "serial"],
            ["scan.serialPort", cls.port],
            ["scan.serialBaud", "9600"]], MENU)
        cls.device = program.command("get_display_source_id")
        program.submit("register.open", {"openingFloatMinor": 10000}, cls.ana, cls.device)
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        os.close(cls.scanner)

    def scan(self, *codes):
        os.write(self.scanner, b"".join(code.encode() + b"\r" for code in codes))

    def new_order(self):
        program = self.program
        before = {row[0] for row in program.query("SELECT id FROM orders")}
        program.click_first("button", "New order")
        opened = e2e.wait_until(lambda: {row[0] for row in program.query("SELECT id FROM orders")} - before,
                                what="the new order")
        order = next(iter(opened))
        program.wait_order_shown(order)
        program.find("button", "Cola")  # the catalog is up, and with it the scanner
        return order

    def lines(self, order):
        return self.program.query(
            "SELECT catalog_item_id, qty, unit_price_minor FROM order_items WHERE order_id = ? ORDER BY created_at", order)

    def test_1_a_scanned_code_books_its_product_at_either_size(self):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            order = self.new_order()
            self.scan("4006381333931")
            e2e.wait_until(lambda: self.lines(order) == [("cola", 1, 250)], what=f"a cola line at {width} × {height}")
            self.scan("4006381333931")
            e2e.wait_until(lambda: self.lines(order) == [("cola", 2, 250)], what=f"two colas at {width} × {height}")
            program.driver.set_window_size(1440, 900)
            self.void(order)

    def test_2_the_second_of_two_quick_codes_waits_for_no_prompt(self):
        program = self.program
        order = self.new_order()
        self.scan("2000000000015", "2000000000022")
        dialog = program.find("dialog", None)
        self.assertIn("Burger", dialog.text)
        program.wait_text("Finish or cancel the open dialog, then scan again.")
        program.click("button", "Cancel", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", None), what="the options closed")
        self.assertEqual(self.lines(order), [])
        self.scan("9999999999994")
        program.wait_text("That code means nothing to this terminal")
        self.assertEqual(self.lines(order), [])
        self.void(order)

    def test_2b_a_scale_label_books_its_weight(self):
        """A GS1 label of 0.350 kg, its GTIN with a leading zero the catalog does not hold."""
        order = self.new_order()
        self.scan("0109506000134352" + "3103000350")
        e2e.wait_until(lambda: self.program.query(
            "SELECT catalog_item_id, qty_milli FROM order_items WHERE order_id = ?", order) == [("cheese", 350)],
            what="0.350 kg of cheese")
        self.void(order)

    def test_2c_a_scanned_ticket_waits_for_add_to_order(self):
        """With confirmation on, a bar's hand-off ticket is shown first: discarded it adds nothing,
        confirmed it adds its lines at the ticket's prices."""
        program = self.program
        program.command("set_venue_config_as", {"actorStaffId": self.ana, "entries": [["scan.confirmOnAdd", "true"]]})
        self.addCleanup(program.command, "set_venue_config_as", {"actorStaffId": self.ana, "entries": [["scan.confirmOnAdd", "false"]]})
        order = self.new_order()
        ticket = json.dumps({"v": 1, "src": "bar", "ref": "tab-7", "currency": "GEL", "items": [
            {"sku": "wine", "name": "Red wine", "qty": 2, "priceMinor": 1500, "minimumAge": 18},
            {"sku": "nuts", "name": "Nuts", "qty": 1, "priceMinor": 300}]}, separators=(",", ":"))
        items = lambda: program.query("SELECT name, qty, unit_price_minor, source FROM order_items WHERE order_id = ? ORDER BY name", order)
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            self.scan(ticket)
            dialog = program.find("dialog", "Add these to the order?")
            for words in ("Red wine", "18+", "Nuts", "Scanned from bar", "Scanned, not yet added."):
                self.assertIn(words, dialog.text)
            fits = program.driver.execute_script(
                "const r = arguments[0].getBoundingClientRect();"
                "const small = [...arguments[0].querySelectorAll('button')].filter((b) => b.getBoundingClientRect().height < 48).length;"
                "return r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth && small === 0"
                " && document.scrollingElement.scrollWidth <= innerWidth;", dialog)
            self.assertTrue(fits, f"the question fits with 48 px buttons at {width} × {height}")
            program.click("button", "Discard", dialog)
            e2e.wait_until(lambda: not program.find_all("dialog", None), what="the question closed")
            self.assertEqual(items(), [])
        program.driver.set_window_size(1440, 900)
        # The wine needs an age check first; the ticket without it is added as scanned.
        nuts = json.loads(ticket)
        nuts["items"] = nuts["items"][1:]
        self.scan(json.dumps(nuts, separators=(",", ":")))
        program.click("button", "Add to order", program.find("dialog", "Add these to the order?"))
        e2e.wait_until(lambda: items() == [("Nuts", 1, 300, "external_qr")], what="the ticket's line on the order")
        # The line that came from the ticket carries the scan mark; a catalog line does not.
        self.scan("4006381333931")
        e2e.wait_until(lambda: len(items()) == 2 and items()[0][3] is None, what="a catalog line beside it")
        program.find("listitem", items()[0][0])
        program.find("img", "Scanned — not on the catalog", program.find("listitem", "Nuts"))
        self.assertEqual(len(program.find_all("img", "Scanned — not on the catalog")), 1)
        self.void(order)

    def test_3_a_parcel_label_opens_its_order_on_the_orders_list(self):
        program = self.program
        order = program.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"},
                               self.ana, self.device)[0]["orderId"]
        number = program.query("SELECT order_number FROM orders WHERE id = ?", order)[0][0]
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if a.text.startswith("Orders")), None),
                              what="the Orders link")
        link.click()
        program.find("heading", "Orders")
        self.scan("O" + str(int(order.replace("-", ""), 16)).zfill(39))
        detail = program.find("region", "Order detail")
        e2e.wait_until(lambda: f"#{number}" in detail.text, what="the scanned order's detail")
        self.scan("4006381333931")
        program.wait_text("That code is not a parcel label. Scan the barcode on the label to open its order.")

    def test_3b_the_test_bench_reports_a_captured_scan_and_books_nothing(self):
        program = self.program
        lines_before = program.query("SELECT COUNT(*) FROM order_items")
        program.driver.set_window_size(1024, 768)
        program.open_settings_board()
        program.click("button", "Scanning", program.find("navigation", "Settings pages"))
        program.click("tab", "Test")
        program.wait_text("Nothing scanned yet.")
        # Not armed: a scan is not taken.
        self.scan("4006381333931")
        program.click("button", "Capture a scan")
        program.find("button", "Waiting for a scan… (press to stop)")
        self.scan("4006381333932")
        arrived = program.find("region", "What arrived")
        e2e.wait_until(lambda: "4006381333932" in arrived.text, what="the captured scan")
        for pattern in (r"Arrived by\s*Serial port", r"Characters\s*13", r"Bytes\s*13", r"Only plain ASCII characters arrived."):
            self.assertRegex(arrived.text, pattern)
        reading = program.find("region", "What the terminal makes of it")
        for words in ("No recognizer claimed this", "EAN-13", "Its check digit is wrong"):
            self.assertIn(words, reading.text)
        program.find("button", "Capture a scan")  # the capture disarmed itself
        # The self-test compares what arrives with the drawn sample, character by character.
        def self_test(sample="Samples"):
            button = program.find("button", "Self-test against this sample", program.find("region", sample))
            program.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", button)
            button.click()
        program.find("img", "5601234041316")
        # The catalog's answer for the drawn code, then for one the catalog has.
        samples = program.find("region", "Samples")
        e2e.wait_until(lambda: "The catalog has no product with this code." in samples.text, what="the catalog's answer")
        gtin = program.find("textbox", "Product barcode")
        gtin.clear()
        gtin.send_keys("4006381333931")
        e2e.wait_until(lambda: "The catalog's product: Cola." in samples.text, what="the catalog's product")
        gtin.clear()
        gtin.send_keys("5601234041316")
        program.find("img", "5601234041316")
        self_test()
        self.scan("5601234041316")
        program.wait_text("Every character arrived exactly as sent.")
        self_test()
        self.scan("560123404131")
        program.wait_text("“6” was dropped (1 time)")
        program.wait_text("13 characters sent, 12 arrived. 1 was lost.")
        # The GS1 label comes through the port with its group separator, exactly as drawn.
        gs1 = program.find("region", "GS1 label")
        program.find("textbox", "Lot (optional)", gs1).send_keys("L7")
        program.find("textbox", "Serial (optional)", gs1).send_keys("S1")
        program.find("img", "(01)05601234041316(3103)000350(10)L7(21)S1", gs1)
        self.assertIn("The terminal would read: Weight label — GS1 net measure: Product 05601234041316 · 0.35 kg", gs1.text)
        self.assertIn("https://id.gs1.org/01/05601234041316/10/L7/21/S1?3103=000350", gs1.text)
        self_test("GS1 label")
        os.write(self.scanner, b"0105601234041316310300035010L7\x1d21S1\r")
        program.wait_text("Every character arrived exactly as sent.")
        scale = program.find("region", "Scale label (in-store)")
        self.assertIn("This venue has no label layout yet, so this sample uses the common 2IIIIIWWWWWC.", scale.text)
        self.assertIn("204131003507", scale.text)
        # Without a layout of the venue's, the terminal itself reads no label: the bench says so.
        self.assertIn("The terminal would read: No recognizer claimed this", scale.text)
        ticket = program.find("region", "Hand-off ticket")
        program.find("img", "Hand-off ticket", ticket)
        self.assertIn("The terminal would read: A handoff ticket from sample, 2 lines", ticket.text)
        # A pasted hand-off payload is checked field by field: the price under its former name refuses it whole.
        program.find("textbox", "…or paste a code").send_keys(json.dumps(
            {"v": 1, "src": "bar", "ref": "t-1", "currency": "GEL", "items": [{"sku": "w", "name": "Wine", "qty": 1, "priceTetri": 4500}]}))
        payload = program.find("region", "The ticket, field by field")
        for words in ("1 field does not match the contract.", "items[0].priceMinor", "sent as priceTetri", "line 7 ·"):
            self.assertIn(words, payload.text)
        # Printed as sent, the item missing its price marked on its own line.
        marked = program.driver.execute_script(
            "return [...arguments[0].querySelectorAll('li[aria-label]')].map((li) => li.getAttribute('aria-label'))",
            program.find("list", "The ticket as sent, faulty lines marked", payload))
        self.assertEqual(marked, ["Error: {"])
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT))
            self.assertEqual(layout["sideways"], [], f"sideways scroll at {width} × {height}")
            self.assertLessEqual(layout["pageWidth"], layout["width"])
            small = program.driver.execute_script(
                "return [...document.querySelectorAll('.settings-tab button, .settings-tab input')]"
                ".filter((el) => el.getClientRects().length)"
                # A checkbox is touched through its label.
                ".map((el) => (el.type === 'checkbox' ? el.closest('label') : el))"
                ".filter((el) => el.getBoundingClientRect().height < 48).map((el) => el.textContent)")
            self.assertEqual(small, [], f"touch targets under 48 px at {width} × {height}")
        self.assertEqual(program.query("SELECT COUNT(*) FROM order_items"), lines_before)

    def test_4_the_scanning_tab_saves_the_switch_at_once_and_the_rest_with_the_page(self):
        program = self.program
        setting = lambda key: program.query("SELECT value FROM venue_config WHERE key = ?", key)
        program.driver.set_window_size(1024, 768)
        program.open_settings_board()
        program.click("button", "Scanning", program.find("navigation", "Settings pages"))
        program.find("heading", "Scanning")
        switch = program.find("switch", "Listen for a barcode scanner")
        switch.click()
        program.wait_text("Scanning is off — the settings below are kept")
        e2e.wait_until(lambda: setting("scan.enabled") == [("false",)], what="scanning off")
        # Nothing else was written by the switch.
        self.assertEqual(setting("scan.transport"), [("serial",)])
        program.driver.set_window_size(1920, 1080)
        Select(program.find("combobox", "Connection")).select_by_visible_text("As a keyboard")
        Select(program.find("combobox", "What ends a scan")).select_by_visible_text("Tab")
        # What it accepts: a layout the labels cannot follow holds the save. The controls sit below
        # the fold; each is brought to the middle of the page first, as staff scroll to it.
        def shown(role, name):
            control = program.find(role, name)
            program.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", control)
            return control
        shown("textbox", "Scale label layout").send_keys("2IIXX")
        program.wait_text("Only I, W, P, C and digits are allowed.")
        shown("button", "2IIIIIWWWWWC").click()
        Select(shown("combobox", "Decimals in the weight")).select_by_visible_text("2")
        shown("textbox", "Accepted ticket sources").send_keys("bar, , cafe ")
        program.leave_field()
        shown("checkbox", "GS1 codes with a price").click()
        shown("checkbox", "Ask before adding a scanned ticket").click()
        program.click("button", "Save")
        e2e.wait_until(lambda: setting("scan.terminator") == [("tab",)], what="the saved terminator")
        self.assertEqual(setting("scan.transport"), [("wedge",)])
        self.assertEqual(setting("scan.serialPort"), [(self.port,)])
        self.assertEqual(setting("scan.enabled"), [("false",)])
        self.assertEqual([setting(k)[0][0] for k in ("scan.labelLayout", "scan.labelWeightDecimals", "scan.sources", "scan.recognizers", "scan.confirmOnAdd")],
                         ["2IIIIIWWWWWC", "2", '["bar","cafe"]', '["handoff"]', "true"])
        # The tab shows the list as the terminals read it, and the last reader left cannot be unticked.
        e2e.wait_until(lambda: program.find("textbox", "Accepted ticket sources").get_attribute("value") == "bar, cafe", what="the sources as read")
        self.assertFalse(program.find("checkbox", "Hand-off tickets from a neighbouring till").is_enabled())

    def void(self, order):
        self.program.submit("order.void", {"orderId": order, "reason": "e2e"}, self.ana, self.device)


if __name__ == "__main__":
    e2e.main()
