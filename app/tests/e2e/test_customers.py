#!/usr/bin/env python3
"""The customers page on the real program: a new customer from an empty search (an e-mail offers
only that), saving without blank members or a standard VAT treatment, the list shown 50 at a time,
an identity card's zone typed into the search as a wedge scanner types it, one customer's orders on
the orders page, erasing a guest (held back by an open order, then confirmed by her name typed
loosely) and the settings tab's groups and identity rule. What the screens did is read from
corvanto.db."""
import json

from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

import program as e2e

PIN = "1234"
BRAND = "main"
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "food", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500, "taxRate": "std"}]}]}]}
SIZES = [(1024, 768), (1920, 1080)]
LAYOUT = "return { width: innerWidth, pageWidth: document.scrollingElement.scrollWidth };"
# A Georgian identity card's zone: the document number, then Ana Beridze's personal number.
CARD = ["IDGEO13ID45678301024031234<<<<", "9503146M3101012GEO<<<<<<<<<<<6", "BERIDZE<<ANA<<<<<<<<<<<<<<<<<<"]


class Customers(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure([
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["venue.country", "GE"],
            ["payments.methods", '[{"id":"cash","label":"Cash","kind":"cash"}]'],
            ["customers.enabled", "true"],
            ["customers.groups", json.dumps({"groups": [{"id": "vip", "name": "VIP"}]})]])
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        cls.device = program.command("get_display_source_id")
        cls.submit_as("register.open", {"openingFloatMinor": 10000})
        cls.ana_b = cls.create({"kind": "individual", "displayName": "Ana Beridze", "idNumber": "01024031234", "groupId": "vip"})
        cls.bo = cls.create({"kind": "individual", "displayName": "Bo Lasha"})
        cls.ana_order = cls.order_for(cls.ana_b)
        cls.bo_order = cls.order_for(cls.bo)
        cls.sign_in_on_screen()

    @classmethod
    def submit_as(cls, kind, payload):
        return cls.program.submit(kind, payload, cls.ana, cls.device)

    @classmethod
    def create(cls, fields):
        return cls.submit_as("customer.create", {"fields": fields})[0]["payload"]["customerId"]

    @classmethod
    def order_for(cls, customer):
        order = cls.submit_as("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": BRAND})[0]["orderId"]
        cls.submit_as("order.assign_customer", {"orderId": order, "customerId": customer})
        return order

    def open_page(self):
        program = self.program
        program.click("link", "Customers")
        program.find("heading", "Customers")
        field = program.find("textbox", "Search customers")
        e2e.erase(field)
        return field

    def rows(self):
        return [" ".join(r.text.split()) for r in self.program.driver.find_elements("css selector", ".customer-row")]

    def list_settled(self):
        return self.program.driver.find_element("css selector", ".customers-page__list").get_attribute("aria-busy") == "false"

    def created(self):
        """The fields of each customer.created event, in order."""
        return [json.loads(p)["fields"] for (p,) in self.program.query("SELECT payload FROM order_events WHERE type = 'customer.created' ORDER BY epoch, seq")]

    def test_1_an_email_typed_into_an_empty_search_offers_only_that(self):
        program = self.program
        field = self.open_page()
        field.send_keys("ana@example.ge")
        program.find("button", "New customer with the e-mail ana@example.ge")
        self.assertEqual([b.text for b in program.find_all("button", None) if b.text.startswith("New customer ")], ["New customer with the e-mail ana@example.ge"])
        program.click("button", "New customer with the e-mail ana@example.ge")
        dialog = program.find("dialog", "New customer")
        program.find("textbox", "Name", dialog).send_keys("Ana Example")
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: program.query("SELECT email FROM customers WHERE display_name = 'Ana Example'") == [("ana@example.ge",)], what="the new customer")

    def test_2_a_standard_customer_is_saved_without_blank_members_and_keeps_its_kind(self):
        program = self.program
        self.open_page()
        program.click("button", "New customer")
        dialog = program.find("dialog", "New customer")
        program.find("textbox", "Name", dialog).send_keys("  Nino Kapanadze ")
        program.find("textbox", "Phone", dialog).send_keys("   ")
        program.click("button", "Save", dialog)
        fields = e2e.wait_until(lambda: [f for f in self.created() if f["displayName"] == "Nino Kapanadze"], what="the saved customer")[0]
        self.assertEqual(fields, {"kind": "individual", "displayName": "Nino Kapanadze", "country": "GE"})
        field = program.find("textbox", "Search customers")
        field.send_keys("Nino")
        program.click("button", e2e.wait_until(lambda: [b.text for b in program.find_all("button", None) if b.text.startswith("👤") and "Nino" in b.text], what="Nino's row")[0])
        dialog = program.find("dialog", "Nino Kapanadze")
        program.click("button", "Edit", dialog)
        program.wait_text("Individual — the kind of a customer cannot change.")
        self.assertEqual(program.find_all("button", "Company", dialog), [])
        program.click("button", "Cancel", dialog)
        program.click("button", "Close", dialog)

    def test_3_the_list_shows_fifty_at_a_time(self):
        program = self.program
        for n in range(120):
            self.submit_as("customer.create", {"fields": {"kind": "company", "displayName": f"Page Co {n:03d}"}})
        field = self.open_page()
        field.send_keys("Page Co")
        # Each shorter search ("Pag", "Page C") shows "Showing 50 of 120" too: a tap on "Show 50 more"
        # over one of those would be undone by the keys still to come. The list says when its rows
        # answer the search as typed.
        e2e.wait_until(lambda: field.get_property("value") == "Page Co" and self.list_settled(), what="the search answered")
        program.wait_text("Showing 50 of 120")
        self.assertEqual(len(self.rows()), 50)
        program.click("button", "Show 50 more")
        program.wait_text("Showing 100 of 120")
        program.click("button", "Show 20 more")
        program.wait_text("Showing 120 of 120")
        self.assertEqual(program.find_all("button", "Show 0 more"), [])
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = program.driver.execute_script(LAYOUT)
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than {width} × {height}")
            program.find("button", "New customer")

    def test_4_a_scanned_identity_card_opens_its_holder(self):
        program = self.program
        field = self.open_page()
        # Each line and its Enter, as a wedge scanner types the zone.
        for line in CARD:
            field.send_keys(line, Keys.ENTER)
        dialog = program.find("dialog", "Ana Beridze")
        self.assertIn("VIP", dialog.text)
        program.click("button", "Close", dialog)

    def test_5_filter_by_customer_lists_only_her_orders(self):
        program = self.program
        field = self.open_page()
        field.send_keys("Ana Beridze")
        program.click("button", e2e.wait_until(lambda: [b.text for b in program.find_all("button", None) if "Ana Beridze" in b.text and b.text.startswith("👤")], what="Ana's row")[0])
        dialog = program.find("dialog", "Ana Beridze")
        program.click("tab", "Activity", dialog)
        program.wait_text("0 closed · 1 open")
        program.click("button", "Filter by customer", dialog)
        program.wait_text("Showing orders for one customer only:")
        numbers = {o: program.query("SELECT order_number FROM orders WHERE id = ?", o)[0][0] for o in (self.ana_order, self.bo_order)}
        rows = lambda: [" ".join(r.text.split()) for r in program.driver.find_elements("css selector", ".orders-page__rows li")]
        e2e.wait_until(lambda: len(rows()) == 1 and "Ana Beridze" in rows()[0], what="only Ana's order")
        self.assertNotIn("Bo Lasha", " ".join(rows()), f"orders {numbers}")
        program.click("button", "Clear the customer filter")
        e2e.wait_until(lambda: any("Bo Lasha" in r for r in rows()), what="every order again")
        # The page's own picker, at both sizes without sideways scrolling.
        for size in SIZES:
            program.driver.set_window_size(*size)
            e2e.wait_until(lambda: program.driver.execute_script(LAYOUT)["width"] <= size[0], what=f"the window at {size}")
            program.click("button", "Filter by customer")
            picker = program.find("dialog", "Show one customer's orders")
            field = program.find("textbox", "Name, phone or ID number", picker)
            field.send_keys("nobody here")
            program.wait_text("No customer matches.")
            e2e.erase(field)
            field.send_keys("Bo")
            program.click("button", "Bo Lasha", picker)
            e2e.wait_until(lambda: len(rows()) == 1 and "Bo Lasha" in rows()[0], what="only Bo's order")
            layout = program.driver.execute_script(LAYOUT)
            self.assertLessEqual(layout["pageWidth"], layout["width"], size)
            program.click("button", "Clear the customer filter")
            e2e.wait_until(lambda: any("Ana Beridze" in r for r in rows()), what="every order again")

    def test_6_erasure_waits_for_open_orders_and_takes_the_name_typed_loosely(self):
        program = self.program
        eka = self.create({"kind": "individual", "displayName": "Eka Gelashvili", "phone": "+995 555 000 111"})
        order = self.order_for(eka)
        field = self.open_page()
        field.send_keys("Gelashvili")
        program.click("button", e2e.wait_until(lambda: [b.text for b in program.find_all("button", None) if "Eka" in b.text and b.text.startswith("👤")], what="Eka's row")[0])
        dialog = program.find("dialog", "Eka Gelashvili")
        program.click("button", "Erase", dialog)
        erasing = program.find("dialog", "Erase Eka Gelashvili")
        program.wait_text("1 open order must be closed first.")
        program.find("textbox", "Type the guest's name to confirm: Eka Gelashvili", erasing).send_keys("eka gelashvili")
        self.assertFalse(program.find("button", "Erase for good", erasing).is_enabled())
        program.click("button", "Cancel", erasing)
        self.submit_as("item.add", {"orderId": order, "catalogItemId": "soup", "brand": BRAND, "qty": 1, "unitPriceMinor": 500})
        total = program.command("get_order", {"orderId": order})["totalMinor"]
        self.submit_as("tender.apply", {"orderId": order, "method": "cash", "amountMinor": total})
        program.click("button", "Erase", dialog)
        erasing = program.find("dialog", "Erase Eka Gelashvili")
        typed = program.find("textbox", "Type the guest's name to confirm: Eka Gelashvili", erasing)
        # Letter case and runs of white space do not count; a missing last letter does.
        typed.send_keys("  eka   GELASHVIL")
        self.assertFalse(program.find("button", "Erase for good", erasing).is_enabled())
        typed.send_keys("I ")
        program.click("button", "Erase for good", erasing)
        e2e.wait_until(lambda: program.query("SELECT display_name, phone FROM customers WHERE id = ?", eka) == [("\u2205", None)], what="the guest erased")
        self.assertEqual(program.query("SELECT customer_display_name FROM orders WHERE id = ?", order), [("\u2205",)])
        e2e.wait_until(lambda: not [r for r in self.rows() if "Eka" in r or "\u2205" in r], what="the guest gone from the list")
        program.click("link", e2e.wait_until(lambda: next((a.text for a in program.find_all("link", None) if a.text.startswith("Orders")), None), what="the Orders link"))
        program.wait_text("Erased guest")

    def test_7_the_settings_tab_writes_groups_and_refuses_a_pattern_that_does_not_compile(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Customers", program.find("navigation", "Settings pages"))
        program.click("tab", "Groups")
        renamed = program.find("textbox", "Name of VIP")
        e2e.erase(renamed)
        renamed.send_keys("   ")
        program.find("textbox", "New group").click()
        e2e.wait_until(lambda: renamed.get_attribute("value") == "VIP", what="the old name back")
        program.find("textbox", "New group").send_keys("x" * 61)
        program.click("button", "Add")
        program.wait_text("A group's name has at most 60 characters.")
        e2e.erase(program.find("textbox", "New group"))
        program.find("textbox", "New group").send_keys("  Regulars ")
        program.click("button", "Add")
        e2e.wait_until(lambda: [g["name"] for g in json.loads(self.setting("customers.groups") or "{}").get("groups", [])] == ["VIP", "Regulars"],
                       what="the groups written")
        program.click("tab", "Identity")
        rule = program.find_all("combobox", "Rule")[0]
        Select(rule).select_by_visible_text("Our own pattern")
        pattern = program.find("textbox", "Pattern")
        pattern.send_keys("(\\d")
        program.find("textbox", "What a number looks like (shown beside the field)").click()
        program.wait_text("This pattern cannot be used:")
        self.assertIsNone(self.setting("customers.idShape"))
        e2e.erase(pattern)
        pattern.send_keys("\\d{11}")
        program.find("textbox", "What a number looks like (shown beside the field)").click()
        self.wait_setting("customers.idShape", json.dumps({"individual": {"by": "custom", "pattern": "\\d{11}"}}, separators=(",", ":")))


if __name__ == "__main__":
    e2e.main()
