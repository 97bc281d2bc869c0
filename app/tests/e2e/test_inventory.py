#!/usr/bin/env python3
"""The shelf and one unit's page on the real program: a delivery scanned in as a wedge scanner
types it, priced per pack; a stocktake of packs and loose pieces; two real orders selling the
item, so that its sale day and reservation come from the projection; the ledger's balances; a
sheet saved as a PDF and read back with pdftotext; the stock switches of the settings tabs. What
the screens wrote is read from corvanto.db."""
import datetime
import json
import pathlib
import subprocess

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

import program as e2e

BRAND = "main"
COLA = {"id": "cola", "name": "Cola", "priceMinor": 250, "barcodes": ["4600000000017"]}
# Juice is tracked only after a sale of it was rung up (the last case).
JUICE = {"id": "juice", "name": "Juice", "priceMinor": 300}
MENU = json.dumps({"brands": [{"brand": BRAND, "sections": [{"id": "drinks", "title": "Drinks", "items": [COLA, JUICE]}]}]})
UNIT = f"item:{BRAND}:cola"
SIZES = [(1024, 768), (1920, 1080)]
LAYOUT = "return { width: innerWidth, pageWidth: document.scrollingElement.scrollWidth };"


class Inventory(e2e.OwnerTest):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure([
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["brands", json.dumps([{"slug": BRAND, "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"],
            ["inventory.enabled", "true"],
            ["inventory.fields", '["cost"]'],
            # A chart point's day is the UTC day of its time: the business day is that day too.
            ["venue.timezone", "UTC"],
            ["businessDate.rolloverHour", "0"],
            ["scan.enabled", "true"],
            ["scan.transport", "wedge"],
        ])
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": MENU})
        cls.device = program.command("get_display_source_id")
        program.submit("register.open", {"openingFloatMinor": 10000}, cls.ana, cls.device)
        program.submit("inventory.track", {"brand": BRAND, "catalogItemId": "cola", "unit": "pc"}, cls.ana, cls.device)
        program.submit("inventory.update_unit", {"stockUnitId": UNIT, "packMilli": 6000, "reorderMilli": 8000, "parMilli": 20000},
                       cls.ana, cls.device)
        cls.sign_in_on_screen()

    def movements(self):
        return self.program.query(
            "SELECT kind, delta_milli, counted_milli, pack_milli, unit_cost_minor FROM stock_movements WHERE stock_unit_id = ? ORDER BY created_at, rowid", UNIT)

    def on_hand(self):
        return self.program.query("SELECT on_hand_milli FROM stock_units WHERE id = ?", UNIT)[0][0]

    def scan(self, code):
        """The code typed as a wedge scanner types it: its characters at once, then Enter. A dialog
        puts the focus in its search field, where typed text stays as typed: the scan is made with
        no field in focus, as a scanner's user does by scanning first."""
        self.program.driver.execute_script("document.activeElement?.blur?.()")
        ActionChains(self.program.driver).send_keys(code).send_keys(Keys.ENTER).perform()

    def open_shelf(self):
        program = self.program
        program.click("link", "Inventory")
        program.wait_text("Needs ordering (")

    def sell(self, pieces):
        """A real order of `pieces` colas, paid and so closed; its id."""
        order = self.program.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": BRAND}, self.ana, self.device)[0]["orderId"]
        self.program.submit("item.add", {"orderId": order, "catalogItemId": "cola", "brand": BRAND, "qty": pieces, "unitPriceMinor": 250}, self.ana, self.device)
        return order

    def test_1_a_scanned_delivery_priced_per_pack(self):
        program = self.program
        self.open_shelf()
        program.wait_text("Not counted (1)")
        program.click("button", "Receive delivery…")
        dialog = program.find("dialog", "Receive a delivery")
        # Typed as a wedge scanner types: the digits and Enter, three times.
        for n in range(1, 4):
            self.scan("4600000000017")
            qty = program.find("textbox", "Quantity of Cola", dialog)
            e2e.wait_until(lambda: qty.get_attribute("value") == str(n), what=f"one line of {n}")
        self.assertEqual(len(program.find_all("textbox", "Quantity of Cola", dialog)), 1)
        Select(program.find("combobox", "Counted as, Cola", dialog)).select_by_visible_text("packs of 6 pc")
        program.find("textbox", "Cost of Cola", dialog).send_keys("10.00")
        # A code the terminal does not know is refused and adds nothing (scanned with no field focused).
        program.driver.execute_script("document.activeElement.blur()")
        self.scan("999111")
        program.wait_text("That code means nothing to this terminal")
        program.click("button", "Receive 1 line", dialog)
        program.wait_text("Delivery received — 1 line")
        self.assertEqual(self.movements(), [("receive", 18000, None, 6000, 167)])
        self.assertEqual(self.on_hand(), 18000)

        program.click("button", "Goods received note…")
        note = program.find("dialog", "Goods received note…")
        program.click("button", "Save PDF", note)
        saved = e2e.wait_until(lambda: next((s.text for s in program.find_all("status", None, note) if s.text.startswith("Saved to Downloads")), None),
                               what="the saved note")
        pdf = pathlib.Path(program.scratch) / "home" / "Downloads" / saved.split(": ", 1)[1]
        text = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
        self.assertIn("GOODS RECEIVED NOTE", text)
        self.assertRegex(text, r"Unit cost")
        self.assertRegex(text, r"Cola\s+pc\s+18\s+")
        program.click("button", "Close", note)

    def test_2_a_stocktake_of_packs_and_loose_pieces_and_the_count_sheet(self):
        program = self.program
        program.click("button", "Stocktake…")
        dialog = program.find("dialog", "Stocktake")
        program.find("textbox", "Whole packs of 6 pc, Cola", dialog).send_keys("2")
        program.find("textbox", "Loose quantity of Cola", dialog).send_keys("1,5")
        program.click("button", "Save 1 count", dialog)
        e2e.wait_until(lambda: self.on_hand() == 13500, what="the count stored")
        self.assertEqual(self.movements()[-1][:3], ("count", -4500, 13500))

        actions = program.css(".stock-page__actions")
        program.click("button", "More", actions)
        program.click("menuitem", "Count sheet", actions)
        sheet = program.find("dialog", "Count sheet")
        program.click("button", "Save PDF", sheet)
        saved = e2e.wait_until(lambda: next((s.text for s in program.find_all("status", None, sheet) if s.text.startswith("Saved to Downloads")), None),
                               what="the saved sheet")
        self.assertIn("count-sheet", saved)
        pdf = pathlib.Path(program.scratch) / "home" / "Downloads" / saved.split(": ", 1)[1]
        text = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
        self.assertIn("STOCK COUNT SHEET", text)
        self.assertRegex(text, r"Cola \(main\)\s+pc\s+13\.5")
        self.assertIn("Counted by", text)
        self.assertIn("never zero", text)
        program.click("button", "Close", sheet)

    def test_3_orders_reserve_and_sell_and_the_ledger_adds_up(self):
        program = self.program
        held = self.sell(4)
        sold = self.sell(2)
        self.program.submit("tender.apply", {"orderId": sold, "method": "cash", "methodId": "cash", "amountMinor": 500}, self.ana, self.device)
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", sold)[0][0] == "closed", what="the paid order closed")
        e2e.wait_until(lambda: self.on_hand() == 11500, what="the sale taken off the shelf")
        # 11.5 on hand, 4 held by the open order: 7.5 free, below the reorder point of 8.
        program.wait_text("Order 18 pc to reach par — 3 packs of 6")
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = program.driver.execute_script(LAYOUT)
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the shelf is wider than {width} × {height}")
        # Grouped by catalog section, the heading is a row of the one list, before its rows.
        Select(program.css(".stock-tools select")).select_by_visible_text("By catalog section")
        shelf = program.find("region", "Inventory")
        def lines():
            texts = [r.text for r in shelf.find_elements("css selector", "tbody tr[data-index]")]
            return len(texts) == 2 and texts[0] == "Drinks (1)" and texts[1].startswith("Cola")
        e2e.wait_until(lines, what="the section's heading before its row")
        program.click("link", "Cola")
        program.wait_text("Reserved by")
        program.wait_text("Sold 2 pc across 1 order")
        ledger = self.ledger()
        balances = [row.find_elements("css selector", "td")[-1].text for row in ledger.find_elements("css selector", "tbody tr[data-index]")]
        self.assertEqual(balances, ["11.5 pc", "13.5 pc", "18 pc"])
        self.assertNotIn("The rows add up to", ledger.text)
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = program.driver.execute_script(LAYOUT)
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the unit page is wider than {width} × {height}")
        # The delivery is older than the count: no reversal is offered.
        self.assertEqual(program.find_all("button", "Reverse delivery"), [])

        # The shelf changed behind the projection: the ledger says so.
        subprocess.run(["sqlite3", str(program.data / "corvanto.db"), f"UPDATE stock_units SET on_hand_milli = 11000 WHERE id = '{UNIT}'"],
                       check=True, timeout=30)
        self.program.submit("inventory.update_unit", {"stockUnitId": UNIT, "parMilli": 21000}, self.ana, self.device)
        program.wait_text("The rows add up to 11.5 pc; the shelf says 11 pc.")
        self.program.submit("tender.apply", {"orderId": held, "method": "cash", "methodId": "cash", "amountMinor": 1000}, self.ana, self.device)

    def ledger(self):
        return self.program.find("region", "Ledger — deliveries, counts, corrections and what was sold in between, with the balance after each")

    def test_4_details_refuse_an_order_up_to_below_the_reorder_point(self):
        program = self.program
        # The paid order's hold leaves the page, and the sections below move up: a click before
        # that lands wherever the button was.
        e2e.wait_until(lambda: not program.find_all("region", "Reserved by"), what="the paid order's hold gone")
        program.click("button", "Edit details…")
        dialog = program.find("dialog", "Edit details…")
        par = program.find("textbox", "Order up to", dialog)
        e2e.erase(par)
        par.send_keys("5")
        program.wait_text("Order up to must be at least the reorder point.")
        self.assertFalse(program.find("button", "Save details", dialog).is_enabled())
        program.click("button", "Cancel", dialog)

    def test_5_the_stock_settings_tabs(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Inventory", program.find("navigation", "Settings pages"))
        program.click("switch", "Track where things are kept")
        self.wait_setting("inventory.locations", "true")
        for place in ["Fridge 2", "Rack B3", "Fridge 2"]:
            field = program.find("textbox", "New location")
            field.send_keys(place)
            button = program.find("button", "Add")
            if button.is_enabled():
                button.click()
            else:
                e2e.erase(field)
            e2e.wait_until(lambda: program.find("textbox", "New location").get_attribute("value") == "", what="the field emptied")
        self.wait_setting("inventory.locationList", '["Fridge 2","Rack B3"]')
        self.configure([["inventory.fields", '["lot","colour"]']])
        lot = program.find("checkbox", "Lot / batch")
        e2e.wait_until(lambda: lot.is_selected() and not program.find("checkbox", "Unit cost").is_selected(), what="only the lot ticked")

        program.open_settings_board()
        program.click("button", "Costing", program.find("navigation", "Settings pages"))
        program.click("switch", "Use costing at this venue")
        self.wait_setting("costing.enabled", "true")
        program.open_settings_board()
        program.click("button", "Inventory", program.find("navigation", "Settings pages"))
        program.click("switch", "Use inventory at this venue")
        program.wait_text("Costing is on and prices what Inventory counts — turn Costing off first")
        self.assertEqual(self.setting("inventory.enabled"), "true")
        self.assertTrue(program.find("switch", "Use inventory at this venue").is_selected())

    def open_unit(self):
        program = self.program
        program.click("link", "Inventory")
        program.click("link", "Cola", program.find("region", "Inventory"))
        return program.find("region", "Level")

    def test_6_the_level_chart_over_a_chosen_span(self):
        program = self.program
        chart = self.open_unit()
        program.click("button", "Custom range", chart)
        start, end = program.find("textbox", "From", chart), program.find("textbox", "To", chart)
        # The last 30 days to start with, ending on the business date, in the venue's order.
        today = datetime.date.fromisoformat(program.command("get_business_date")[:10])
        self.assertEqual(end.get_attribute("value"), f"{today:%d.%m.%Y}")
        self.assertEqual(start.get_attribute("value"), f"{today - datetime.timedelta(days=29):%d.%m.%Y}")
        self.assertEqual(end.get_attribute("placeholder"), "DD.MM.YYYY")
        e2e.wait_until(lambda: "Now" in chart.text, what="the line up to now")
        # A day to come has no level: refused, and the span stays as it was.
        e2e.erase(end)
        end.send_keys(f"{today + datetime.timedelta(days=1):%d.%m.%Y}")
        e2e.wait_until(lambda: "Choose a day up to" in chart.text, what="the day to come refused")
        self.assertIn("Now", chart.text)
        # An end moved before the start takes the start along; nothing was counted back then.
        earlier = f"{today - datetime.timedelta(days=40):%d.%m.%Y}"
        e2e.erase(end)
        end.send_keys(earlier)
        e2e.wait_until(lambda: start.get_attribute("value") == earlier, what="the start taken along")
        e2e.wait_until(lambda: "Nothing counted in this range — widen it, or choose All time." in chart.text, what="an empty span")
        self.assertNotIn("Choose a day up to", chart.text)
        # A start moved past the end takes the end along, to the business date: the line runs to now.
        e2e.erase(start)
        start.send_keys(f"{today:%d.%m.%Y}")
        e2e.wait_until(lambda: end.get_attribute("value") == f"{today:%d.%m.%Y}", what="the end taken along")
        e2e.wait_until(lambda: "Nothing counted" not in chart.text and "Now" in chart.text, what="the span's line up to now")

    def test_7_a_hold_opens_its_order(self):
        program = self.program
        held = self.sell(1)
        e2e.wait_until(lambda: self.program.query("SELECT reserved_milli FROM stock_units WHERE id = ?", UNIT)[0][0] == 1000, what="the hold")
        number = program.query("SELECT order_number FROM orders WHERE id = ?", held)[0][0]
        self.open_unit()
        holds = program.find("region", "Reserved by")
        # The order's type by its name, its opening time as the venue writes times, then what it holds.
        name = e2e.wait_until(lambda: next((b.text for b in program.find_all("button", None, holds) if b.text.startswith(f"#{number} · Take-away · ")), None),
                              what="the hold's row")
        self.assertRegex(name, r" · \d{1,2}:\d{2}( [AP]M)? · 1 pc$")
        program.click("button", name, holds)
        detail = program.find("region", "Order detail")
        e2e.wait_until(lambda: any(str(number) in h.text for h in program.find_all("heading", None, detail)), what="the order's detail")
        self.assertEqual(program.driver.execute_script("return location.pathname"), "/orders")
        self.assertEqual(program.query("SELECT status FROM orders WHERE id = ?", held)[0][0], "open")


    def test_8_a_line_rung_up_before_tracking_takes_no_stock_and_the_page_says_why(self):
        program = self.program
        order = program.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": BRAND}, self.ana, self.device)[0]["orderId"]
        program.submit("item.add", {"orderId": order, "catalogItemId": "juice", "brand": BRAND, "qty": 2, "unitPriceMinor": 300}, self.ana, self.device)
        unit = f"item:{BRAND}:juice"
        program.submit("inventory.track", {"brand": BRAND, "catalogItemId": "juice", "unit": "pc"}, self.ana, self.device)
        program.submit("inventory.count", {"lines": [{"stockUnitId": unit, "qtyMilli": 10000}]}, self.ana, self.device)
        program.submit("tender.apply", {"orderId": order, "method": "cash", "methodId": "cash", "amountMinor": 600}, self.ana, self.device)
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", order)[0][0] == "closed", what="the juice order closed")
        # The line carries the stock it had when it was rung up: none.
        self.assertEqual(program.query("SELECT on_hand_milli FROM stock_units WHERE id = ?", unit), [(10000,)])
        program.click("link", "Inventory")
        program.click("link", "Juice", program.find("region", "Inventory"))
        program.wait_text("nothing sold — only sales rung up after it was tracked count: a line takes its stock when it is rung up")


if __name__ == "__main__":
    e2e.main()
