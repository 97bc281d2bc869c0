#!/usr/bin/env python3
"""The handheld layout on the real program: a master's window narrowed to 800 × 600 gets the job
cards instead of a dead page, a desk page inside the frame, and the order road at a table (guests,
an item with options, sending, paying cash with change); widening the window with the order open
shows it on the till, narrowing again shows it here; an unsaved settings draft keeps the wide
layout until it is discarded; the price check finds a product by name and refuses an unknown code; with no camera to open, the
scanner sheet takes a typed code instead.
What the screens did is read from corvanto.db."""
import json
import time
import uuid

import program as e2e

PIN = "1234"
BRAND = "corvanto"
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "mains", "title": {"en": "Mains"}, "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std", "barcodes": ["4006381333931"]},
    {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 850, "taxRate": "std",
     "modifications": [{"slug": "extras", "label": {"en": "Extras"}, "type": "choose-any",
                        "options": [{"slug": "cheese", "label": {"en": "Cheese"}, "priceDeltaMinor": 100}]}]},
    # Sold only in the first minute of each day, and by weight.
    {"id": "brunch", "name": {"en": "Brunch"}, "priceMinor": 900, "taxRate": "std",
     "sellingHours": [{"day": d, "open": "00:00", "close": "00:01"} for d in range(7)]},
    {"id": "ham", "name": {"en": "Ham"}, "priceMinor": 1800, "taxRate": "std", "soldBy": "kg", "priceBasis": 1}]}]}]}
TABLES = [{"id": f"t-{i}", "name": f"t-{i}", "seats": 4} for i in range(1, 5)]
NARROW = (800, 600)
PHONE = (390, 844)
# What scrolls sideways, the page's own width, and the shown buttons smaller than a finger.
LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1 && !el.closest('.handheld__plan');
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
const small = [...document.querySelectorAll('.handheld button')].flatMap((b) => {
  const r = b.getBoundingClientRect();
  if (r.width === 0) return [];
  return r.width < 47.5 || r.height < 47.5 ? [`${b.textContent.trim() || b.getAttribute('aria-label')}: ${Math.round(r.width)} x ${Math.round(r.height)}`] : [];
});
// A control left to the platform's own look (its grey face), and text too small to read at arm's length.
const shown = [...document.querySelectorAll('.handheld button, .handheld input, .handheld select')].filter((el) => el.getBoundingClientRect().width > 0);
const name = (el) => el.textContent.trim() || el.getAttribute('aria-label') || el.getAttribute('placeholder') || el.tagName;
const native = shown.filter((el) => { const c = getComputedStyle(el); return c.backgroundColor === 'rgb(239, 239, 239)' || c.backgroundColor === 'rgb(240, 240, 240)' || c.borderTopStyle === 'outset'; }).map(name);
const tiny = shown.filter((el) => parseFloat(getComputedStyle(el).fontSize) < 15.5).map((el) => `${name(el)}: ${getComputedStyle(el).fontSize}`);
return { pageWidth: document.scrollingElement.scrollWidth, width: innerWidth, sideways, small, native, tiny };
"""
WIDE = (1280, 800)
# What a delivery line asks for besides its quantity.
RECEIVE_FIELDS = '["cost", "lot", "expiry"]'


class Handheld(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure([
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["service.manualOrderTypes", '["dine_in","take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "true"],
            ["payments.methods", json.dumps([{"id": "cash", "label": "Cash", "kind": "cash"}, {"id": "card", "label": "Card", "kind": "card"}])],
            ["tables", json.dumps(TABLES)]])
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        cls.device = program.command("get_display_source_id")
        program.submit("register.open", {"openingFloatMinor": 10000}, cls.ana, cls.device)
        program.driver.set_window_size(*NARROW)
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)

    def sized(self, size):
        program = self.program
        program.driver.set_window_size(*size)
        e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") == size[0], what=f"the window at {size}")

    def home(self):
        program = self.program
        while program.find_all("button", "Back to tables") or program.find_all("button", "Back to home"):
            program.click_first("button", "Back to tables") if program.find_all("button", "Back to tables") else program.click("button", "Back to home")
        program.find("button", "Take orders")

    def soup_in_stock(self):
        """Inventory on and the soup a stock unit in packs of 6, once for the cases that count or receive it."""
        program = self.program
        self.configure([["inventory.enabled", "true"], ["inventory.fields", RECEIVE_FIELDS]])
        if not program.query("SELECT 1 FROM stock_units WHERE id = ?", f"item:{BRAND}:soup"):
            program.submit("inventory.track", {"brand": BRAND, "catalogItemId": "soup"}, self.ana, self.device)
            program.submit("inventory.update_unit", {"stockUnitId": f"item:{BRAND}:soup", "packMilli": 6000, "packCode": "PACK6"}, self.ana, self.device)

    def test_a_a_narrow_master_gets_the_cards_and_a_desk_page(self):
        program = self.program
        for card in ("Take orders", "Check price", "Register", "Reports", "Settings"):
            program.find("button", card)
        program.click("button", "More")
        program.wait_text("Corvanto POS v0.7.0")
        program.click("menuitem", "This terminal")
        program.find("heading", "This terminal")
        program.click("button", "Back to home")
        self.assertNotIn("not available in this build", program.text())
        program.click("button", "Register")
        e2e.wait_until(lambda: not program.find_all("button", "Take orders"), what="the register page")
        self.assertNotIn("not available in this build", program.text())
        program.click("button", "Back to home")
        program.find("button", "Take orders")

    def test_a_b_more_offers_the_time_clock_once_it_is_on(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        program.click("button", "More")
        self.assertFalse(program.find_all("button", "Clock in"))
        program.click("button", "More")
        self.configure([["timeclock.enabled", "true"]])
        try:
            program.click("button", "More")
            for act, event in (("Clock in", "timeclock.clocked_in"), ("Clock out", "timeclock.clocked_out")):
                program.click("button", act)
                e2e.wait_until(lambda: program.query("SELECT 1 FROM order_events WHERE type = ? AND actor_staff_id = ?", event, self.ana), what=event)
            program.find("button", "Clock in")
            program.click("button", "More")
        finally:
            self.configure([["timeclock.enabled", "false"]])

    def test_b_an_order_at_a_table_is_sent_and_paid(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        program.click("button", "Take orders")
        program.click("button", "t-1")
        program.wait_text("How many guests?")
        program.click("button", "2")
        order = e2e.wait_until(lambda: program.query("SELECT id FROM orders WHERE table_id = 't-1' AND status = 'open'"), what="the order")[0][0]
        self.assertEqual(program.query("SELECT guest_count FROM orders WHERE id = ?", order)[0][0], 2)
        program.click("button", "Soup")
        e2e.wait_until(lambda: program.query("SELECT 1 FROM order_items WHERE order_id = ?", order), what="the soup")
        program.click("button", "Burger")
        program.click("button", "Cheese +$1.00")
        program.wait_text("Item total $9.50")
        program.click("button", "Add")
        e2e.wait_until(lambda: len(program.query("SELECT 1 FROM order_items WHERE order_id = ?", order)) == 2, what="the burger")
        program.click("button", "Send 2 to kitchen")
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM order_items WHERE order_id = ? AND status = 'fired'", order)[0][0] == 2,
                       what="both lines sent")
        table = program.find("button", "t-1")
        e2e.wait_until(lambda: "2 items · $14.00" in table.text, what="t-1 to show its order")
        self.assertIn("handheld__table--busy", table.get_attribute("class"))
        program.click("button", "t-1")
        program.click_first("button", "2 items · $14.00")
        program.click("button", "Pay")
        program.click("button", "Cash")
        # The sheet's keypad types into the amount.
        sheet = program.find("dialog", "Pay — remaining $14.00")
        for key in ("Clear", "2", "0"):
            program.click("button", key, sheet)
        self.assertEqual(program.find("textbox", "Amount").get_attribute("value"), "20")
        program.wait_text("Change: $6.00")
        # A tip typed on the keypad comes out of the cash handed over.
        program.find("textbox", "Tip (optional)").click()
        program.click("button", "1", sheet)
        # The label and the figure are two cells of one row.
        e2e.wait_until(lambda: "To collect, with tip $15.00" in " ".join(sheet.text.split()), what="the total with the tip")
        program.wait_text("Change: $5.00")
        program.click("button", "Apply payment")
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", order)[0][0] == "closed", what="the order closed")
        self.assertEqual(program.query("SELECT SUM(amount_minor - change_minor), SUM(tip_minor) FROM tenders WHERE order_id = ?", order)[0], (1400, 100))

    def test_b_b_catalog_rows_carry_their_marks_and_details(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        program.click("button", "Take orders")
        program.click("button", "New take-away")
        brunch = program.find("button", "Brunch")
        self.assertIn("Not sold now", brunch.text)
        self.assertFalse(brunch.is_enabled())
        self.assertIn("/kg", program.find("button", "Ham").text)
        program.click("button", "Ham")
        program.wait_text("Items sold by weight are rung up at the terminal.")
        program.click("button", "Details for Soup")
        details = program.find("dialog", "Soup")
        program.click_first("button", "Close", details)
        e2e.wait_until(lambda: not program.find_all("dialog", "Soup"), what="the details closed")
        program.click("button", "Back to tables")

    def test_c_an_open_order_crosses_the_width(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        program.click("button", "Take orders")
        program.click("button", "t-2")
        program.click("button", "3")
        order = e2e.wait_until(lambda: program.query("SELECT id FROM orders WHERE table_id = 't-2' AND status = 'open'"), what="the order")[0][0]
        program.click("button", "Soup")
        e2e.wait_until(lambda: program.query("SELECT 1 FROM order_items WHERE order_id = ?", order), what="the soup")
        self.sized(WIDE)
        program.wait_text("Table t-2")
        e2e.wait_until(lambda: not program.find_all("button", "Back to tables"), what="the till")
        self.sized(NARROW)
        program.find("button", "Back to tables")
        # Titled by the table's name, once.
        e2e.wait_until(lambda: program.find("heading", "t-2 · 3 guests"), what="the order titled by its table's name")

    def test_d_an_unsaved_settings_draft_keeps_the_wide_layout(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        self.sized(WIDE)
        program.click("link", "Settings")
        program.click("button", "Charges & discounts")
        program.click("button", "Add a charge")
        program.find("textbox", "Label").send_keys("Service")
        program.find("button", "Discard changes")
        self.sized(NARROW)
        time.sleep(1)
        self.assertEqual(program.find("textbox", "Label").get_attribute("value"), "Service")
        self.assertFalse(program.find_all("button", "Take orders"))
        program.click("button", "Discard changes")
        time.sleep(0.5)
        program.click("button", "Confirm")
        program.find("button", "Take orders")
        self.assertIsNone(self.setting("charges"))

    def test_e_a_price_check_by_name_and_by_code(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        program.click("button", "Check price")
        program.wait_text("Scan a barcode or search by name to see what it costs on an order opened now.")
        program.find("textbox", "Search by name").send_keys("sou")
        program.click("button", "Soup")
        price = program.css(".handheld__big-price")
        self.assertEqual(price.text, "$4.50")
        program.find("textbox", "Barcode").send_keys("999999")
        program.click("button", "Find")
        program.wait_text("No product in the catalog has this code.")
        program.click("button", "Back to home")
        program.find("button", "Take orders")

    def test_e_b_without_a_camera_the_scanner_takes_a_typed_code(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        program.click("button", "Check price")
        # The window offers the camera interface: the media stream is on in this view.
        self.assertTrue(program.driver.execute_script("return typeof navigator.mediaDevices?.getUserMedia === 'function'"))
        program.click("button", "Scan a barcode")
        sheet = program.find("dialog", "Scan a barcode")
        # Under Xvfb there is no camera: the sheet says so and takes the code typed.
        program.wait_text("The camera could not be opened, so type the code instead.")
        program.find("textbox", "Barcode", within=sheet).send_keys("999999")
        program.click("button", "Find", within=sheet)
        program.wait_text("No product in the catalog has this code.")
        self.assertTrue(program.find_all("dialog", "Scan a barcode"))
        program.find("textbox", "Barcode", within=sheet).send_keys("4006381333931")
        program.click("button", "Find", within=sheet)
        # A found product closes the sheet and shows its price.
        e2e.wait_until(lambda: not program.find_all("dialog", "Scan a barcode"), what="the scanner closed")
        self.assertEqual(program.css(".handheld__big-price").text, "$4.50")
        program.find("heading", "Soup")
        program.click("button", "Back to home")
        program.find("button", "Take orders")

    def test_g_a_master_voids_a_sent_line_and_discounts_the_order(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        program.click("button", "Take orders")
        program.click("button", "List")
        program.click("button", "t-4")
        program.click("button", "2")
        order = e2e.wait_until(lambda: program.query("SELECT id FROM orders WHERE table_id = 't-4' AND status = 'open'"), what="the order")[0][0]
        program.click("button", "Soup")
        e2e.wait_until(lambda: program.query("SELECT 1 FROM order_items WHERE order_id = ?", order), what="the soup")
        program.click("button", "Send 1 to kitchen")
        e2e.wait_until(lambda: program.query("SELECT status FROM order_items WHERE order_id = ?", order)[0][0] == "fired", what="the soup sent")
        program.click("button", "t-4")
        program.click("button", "Burger")
        program.click("button", "Add")
        program.click_first("button", "2 items · $13.00")
        sheet = program.find("dialog", "The order")
        program.click("button", "Void item", sheet)
        program.find("textbox", "Reason (required)").send_keys("Dropped")
        if program.find_all("button", "No — nothing was used"):
            program.click("button", "No — nothing was used")
        program.click("button", "Confirm")
        e2e.wait_until(lambda: program.query("SELECT status FROM order_items WHERE order_id = ? AND catalog_item_id = 'soup'", order)[0][0] == "voided",
                       what="the soup voided")
        # A voided line leaves the sheet's lines, its void with it.
        e2e.wait_until(lambda: program.find_all("button", "Void item", sheet) == [], what="the voided line gone from the sheet")
        program.click("button", "Order discount")
        discount = program.find("dialog", "Order discount")
        program.click("button", "1", discount)
        program.click("button", "0", discount)
        program.click("button", "Staff", discount)
        program.click("button", "Apply", discount)
        e2e.wait_until(lambda: program.query("SELECT kind, value, order_item_id FROM discounts WHERE order_id = ?", order) == [("percent", 1000, None)],
                       what="the order discount")
        program.wait_text("(Staff)")


    def test_h_stock_is_counted_and_a_delivery_booked_in(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        self.soup_in_stock()
        program.click("button", "Stock count")
        program.click("button", "Soup")
        packs = program.find("textbox", "Whole packs of 6")
        loose = program.find("textbox", "Loose")
        loose.send_keys("-2")
        self.assertFalse(program.find("button", "Count").is_enabled(), "a negative count")
        e2e.erase(loose)
        loose.send_keys("1.5.0")
        self.assertFalse(program.find("button", "Count").is_enabled(), "two points")
        e2e.erase(loose)
        packs.send_keys("2")
        loose.send_keys("3")
        program.wait_text("= 15 counted")
        program.click("button", "Count")
        e2e.wait_until(lambda: program.query("SELECT on_hand_milli FROM stock_units WHERE id = ?", f"item:{BRAND}:soup") == [(15000,)],
                       what="the count stored")
        program.click("button", "Back to home")
        program.click("button", "Receive a delivery")
        program.find("textbox", "Search name or id").send_keys("sou")
        program.click("button", "Soup")
        # A line without an order of a pack unit starts in packs.
        self.assertEqual(program.find("button", "packs of 6").get_attribute("aria-pressed"), "true")
        program.find("textbox", "Qty").send_keys("1")
        program.find("textbox", "Cost per pack").send_keys("5.00")
        program.wait_text("That is $0.83 a unit.")
        expiry = program.find("textbox", "Expiry")
        expiry.send_keys("30.02.2025")
        program.wait_text("That is not a date: write it as DD.MM.YYYY.")
        self.assertFalse(program.find("button", "Add to delivery").is_enabled())
        e2e.erase(expiry)
        program.find("textbox", "Lot").send_keys("L-7")
        program.leave_field()
        program.click("button", "Add to delivery")
        program.click("button", "Receive 1 line")
        program.wait_text("Delivery received — 1 line")
        (payload,) = e2e.wait_until(lambda: program.query("SELECT payload FROM order_events WHERE type = 'inventory.received' AND payload NOT LIKE '%Tuesday%'"), what="the receipt")[0]
        line = json.loads(payload)["lines"][0]
        self.assertEqual((line["qtyMilli"], line["packMilli"], line["packCostMinor"], line["unitCostMinor"], line["lot"]), (6000, 6000, 500, 83, "L-7"))
        self.assertNotIn("expiresAt", line)

    def test_h_then_a_delivery_in_progress_is_taken_up_again_by_its_own_maker_only(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        self.soup_in_stock()
        program.click("button", "Receive a delivery")
        program.find("textbox", "Search name or id").send_keys("sou")
        program.click("button", "Soup")
        program.click("button", "pieces")
        program.find("textbox", "Qty").send_keys("15")
        program.find("textbox", "Cost each").send_keys("0.83")
        program.leave_field()
        program.click("button", "Add to delivery")
        program.find("textbox", "Reference").send_keys("Tuesday")
        draft = e2e.wait_until(lambda: (lambda d: d if d and d.get("reference") == "Tuesday" else None)(program.command("plugin:store|get", {"path": "pos-storage.json", "key": "receive_draft"})),
                               what="the delivery saved")
        self.assertEqual(draft["staffId"], self.ana)
        self.assertEqual(draft["lines"], [{"key": f"item:{BRAND}:soup", "milli": 15000, "packMilli": None, "costMinor": 83, "lot": None, "expiresAt": None}])
        # Walked away and back: the line, as it was booked, and the reference are there again.
        program.click("button", "Back to home")
        program.click("button", "Receive a delivery")
        e2e.wait_until(lambda: program.find_all("textbox", "Reference") and program.find("textbox", "Reference").get_attribute("value") == "Tuesday", what="the saved delivery")
        program.click("button", "Soup")
        self.assertEqual(program.find("button", "pieces").get_attribute("aria-pressed"), "true")
        self.assertEqual([program.find("textbox", n).get_attribute("value") for n in ("Qty", "Cost each")], ["15", "0.83"])
        program.click("button", "Cancel")
        program.click("button", "Back to home")
        # Another staff member's delivery is not offered, and opening the view leaves it stored.
        program.command("plugin:store|set", {"path": "pos-storage.json", "key": "receive_draft", "value": {**draft, "staffId": "someone-else"}})
        program.click("button", "Receive a delivery")
        program.find("textbox", "Search name or id")
        time.sleep(1)
        self.assertFalse(program.find_all("button", "Receive 1 line"))
        self.assertEqual(program.find("textbox", "Reference").get_attribute("value"), "")
        self.assertEqual(program.command("plugin:store|get", {"path": "pos-storage.json", "key": "receive_draft"})["staffId"], "someone-else")
        # Her own again, booked in: the saved delivery goes.
        program.command("plugin:store|set", {"path": "pos-storage.json", "key": "receive_draft", "value": draft})
        program.click("button", "Back to home")
        program.click("button", "Receive a delivery")
        program.click("button", "Receive 1 line")
        program.wait_text("Delivery received — 1 line")
        e2e.wait_until(lambda: program.command("plugin:store|get", {"path": "pos-storage.json", "key": "receive_draft"}) is None, what="the saved delivery removed")
        (payload,) = e2e.wait_until(lambda: program.query("SELECT payload FROM order_events WHERE type = 'inventory.received' AND payload LIKE '%Tuesday%'"),
                                    what="the receipt")[0]
        line = json.loads(payload)["lines"][0]
        self.assertEqual((line["qtyMilli"], line.get("packMilli"), line.get("packCostMinor"), line["unitCostMinor"]), (15000, None, None, 83))
        # A venue that asks for none of the extras gets the quantity alone.
        try:
            self.configure([["inventory.fields", "[]"]])
            program.click("button", "Back to home")
            program.click("button", "Receive a delivery")
            program.find("textbox", "Search name or id").send_keys("sou")
            program.click("button", "Soup")
            program.find("textbox", "Qty")
            for extra in ("Cost per pack", "Cost each", "Lot", "Expiry"):
                self.assertFalse(program.find_all("textbox", extra), extra)
            program.click("button", "Cancel")
        finally:
            self.configure([["inventory.fields", RECEIVE_FIELDS]])

    def test_h_z_a_delivery_against_a_purchase_order(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        self.soup_in_stock()
        soup = f"item:{BRAND}:soup"
        # Purchasing stamps every order with the venue's currency.
        self.configure([["purchasing.enabled", "true"], ["venue.currency", "USD"], ["venue.currencyDigits", "2"]])
        supplier, order, line_id = (str(uuid.uuid4()) for _ in range(3))
        try:
            program.submit("purchasing.supplier_save", {"expectedRevision": 0, "supplier": {
                "id": supplier, "revision": 0, "name": "Mill & Co", "email": "", "phone": "", "address": "", "identifiers": [], "archived": False}}, self.ana, self.device)
            (measure,) = program.query("SELECT unit FROM stock_units WHERE id = ?", soup)[0]
            program.submit("purchasing.order_save", {"id": order, "expectedRevision": 0, "supplierId": supplier, "reference": "PO-7", "note": "", "lines": [
                {"id": line_id, "stockUnitId": soup, "name": "Soup", "supplierSku": None, "measure": measure, "qtyMilli": 6000, "packMilli": 6000,
                 "unitCostMinor": None, "packCostMinor": None}]}, self.ana, self.device)
            program.submit("purchasing.order_transition", {"id": order, "expectedRevision": 1, "status": "issued", "reason": None}, self.ana, self.device)
            program.click("button", "Receive a delivery")
            program.find("button", "Delivery without an order")
            program.click("button", "Mill & Co · PO-7 · 1 line still expected")
            program.wait_text("0 / 6")
            program.click("button", "Soup")
            program.wait_text("Still expected: 6.")
            # What the line expects is one whole pack, so the sheet starts there.
            qty = program.find("textbox", "Qty")
            self.assertEqual(qty.get_attribute("value"), "1")
            e2e.erase(qty)
            qty.send_keys("2")
            program.wait_text("That is more than the order still expects — receive the rest as a delivery without an order.")
            self.assertFalse(program.find("button", "Add to delivery").is_enabled())
            e2e.erase(qty)
            qty.send_keys("1")
            program.find("textbox", "Cost per pack").send_keys("5.00")
            program.leave_field()
            program.click("button", "Add to delivery")
            program.wait_text("6 / 6")
            # The delivery is kept against its order and opened with it again.
            e2e.wait_until(lambda: (lambda d: d if d and d.get("orderId") == order and d["lines"] and d["lines"][0].get("costMinor") == 500 else None)(
                program.command("plugin:store|get", {"path": "pos-storage.json", "key": "receive_draft"})), what="the delivery saved with its order")
            program.click("button", "Back to home")
            program.click("button", "Receive a delivery")
            program.find("button", "Mill & Co")
            program.wait_text("6 / 6")
            program.click("button", "Receive 1 line")
            program.wait_text("Delivery received — 1 line")
            (payload,) = e2e.wait_until(lambda: program.query("SELECT payload FROM order_events WHERE type = 'purchasing.received'"), what="the receipt")[0]
            (got,) = json.loads(payload)["lines"]
            self.assertEqual(got["purchaseLineId"], line_id)
            delivery = got["delivery"]
            self.assertEqual((delivery["stockUnitId"], delivery["qtyMilli"], delivery["packMilli"], delivery["packCostMinor"], delivery["unitCostMinor"]), (soup, 6000, 6000, 500, 83))
            # The order has all it asked for, so the picker has nothing waiting.
            program.wait_text("No purchase order is waiting for goods.")
            e2e.wait_until(lambda: program.command("plugin:store|get", {"path": "pos-storage.json", "key": "receive_draft"}) is None, what="the saved delivery removed")
        finally:
            self.configure([["purchasing.enabled", "false"]])

    def test_i_a_delivery_from_the_phone_opens_with_its_address(self):
        program = self.program
        self.sized(NARROW)
        self.home()
        self.configure([["service.manualOrderTypes", '["dine_in","take_away","delivery"]']])
        program.click("button", "Take orders")
        # Tables are offered, so there is no dine-in tab; take-away and delivery each have their button.
        program.find("button", "New take-away")
        # The list is still drawing its tables: read again over a redraw.
        self.assertFalse(e2e.fresh(lambda: program.find_all("button", "New dine-in tab")))
        program.click("button", "New delivery")
        sheet = program.find("dialog", "New delivery")
        # Names are not asked, so a delivery takes none.
        self.assertFalse(e2e.fresh(lambda: program.find_all("textbox", "Customer name (optional)", within=sheet)))
        program.find("textbox", "Street and number", within=sheet).send_keys("1 Harbour Lane")
        program.find("textbox", "Phone", within=sheet).send_keys("+44 20 7946 0000")
        program.click("button", "Start order", within=sheet)
        order = e2e.wait_until(lambda: program.query("SELECT id FROM orders WHERE order_type = 'delivery' AND status = 'open'"), what="the delivery order")[0][0]
        types = e2e.wait_until(lambda: (lambda ts: ts if "order.delivery_set" in ts else None)(
            [t for (t,) in program.query("SELECT type FROM order_events WHERE order_id = ? ORDER BY epoch, seq", order)]), what="the address set")
        self.assertLess(types.index("order.opened"), types.index("order.delivery_set"))
        (payload,) = program.query("SELECT payload FROM order_events WHERE order_id = ? AND type = 'order.delivery_set'", order)[0]
        self.assertEqual((json.loads(payload)["address"]["street"], json.loads(payload).get("contactPhone")), ("1 Harbour Lane", "+44 20 7946 0000"))
        program.find("button", "Back to tables")
        self.configure([["service.manualOrderTypes", '["dine_in","take_away"]']])

    def test_f_at_phone_size_nothing_scrolls_sideways_and_targets_take_a_finger(self):
        program = self.program
        self.sized(PHONE)
        self.home()
        for step in ("home", "plan", "tables", "order"):
            if step == "plan":
                program.click("button", "Take orders")
                program.find("button", "List")
            if step == "tables":
                program.click("button", "List")
                program.find("button", "t-3")
            if step == "order":
                program.click("button", "t-3")
                program.click("button", "1")
                program.find("button", "Soup")
            layout = program.driver.execute_script(LAYOUT)
            self.assertEqual(layout["sideways"], [], step)
            self.assertLessEqual(layout["pageWidth"], layout["width"], step)
            self.assertEqual((layout["small"], layout["native"], layout["tiny"]), ([], [], []), step)
        program.grab("phone-order")
        self.sized(NARROW)


if __name__ == "__main__":
    e2e.main()
