#!/usr/bin/env python3
"""The floor on the real program: eight tables without coordinates on the automatic grid, an order
opened at a free table with its guests, moving it (and not moving it onto its own table),
cancelling an empty order, a damaged plan, the new-order dialog's map, and the floor settings
warning of the orders seated at tables when table service or the plan is switched off. What the screens did is
read from corvanto.db."""
import json

import program as e2e

PIN = "1234"
BRAND = "corvanto"
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"}]}]}]}
TABLES = [{"id": f"t-{i}", "name": f"Table {i}", "seats": 4} for i in range(1, 9)]

# Where a table's button sits in its canvas, as fractions of the canvas.
PLACE_SCRIPT = """
const table = arguments[0].getBoundingClientRect();
const canvas = arguments[0].parentElement;
const box = canvas.getBoundingClientRect();
return [(table.left - box.left - canvas.clientLeft) / canvas.clientWidth, (table.top - box.top - canvas.clientTop) / canvas.clientHeight];
"""


class Floor(e2e.OwnerTest):
    pin = PIN

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure([
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["service.manualOrderTypes", '["dine_in"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "true"],
            ["tables", json.dumps(TABLES)]])
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        cls.device = program.command("get_display_source_id")
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.click("link", "Floor")
        program.find("button", "Table 8")

    def submit(self, kind, payload):
        return self.program.submit(kind, payload, self.ana, self.device)

    def open_at(self, table):
        return self.submit("order.open", {"orderType": "dine_in", "channel": "dine_in", "brand": BRAND,
                                          "tableId": table, "guestCount": 2})[0]["orderId"]

    def table_text(self, name):
        return " ".join(self.program.find("button", name).text.split())

    def to_floor(self):
        self.program.click("link", "Floor")
        return self.program.find("button", "Table 1")

    def test_a_tables_sit_on_the_grid_and_a_free_one_opens_an_order(self):
        program = self.program
        x, y = program.driver.execute_script(PLACE_SCRIPT, program.find("button", "Table 8"))
        self.assertAlmostEqual(x, 4 / 100, places=3)
        self.assertAlmostEqual(y, 16 / 62.5, places=3)

        program.click("button", "Table 4")
        program.find("dialog", "New order — Table 4")
        program.wait_text("How many guests?")
        program.click("button", "3")
        # The till shows the new order.
        program.wait_text("Table t-4")
        self.assertEqual(program.driver.execute_script("return location.pathname"), "/")
        row = e2e.wait_until(lambda: program.query(
            "SELECT id, table_id, guest_count, status FROM orders WHERE table_id = 't-4'"), what="the order at t-4")
        self.assertEqual([r[1:] for r in row], [("t-4", 3, "open")])
        self.to_floor()
        e2e.wait_until(lambda: "3/4" in self.table_text("Table 4"), what="3/4 on Table 4")

    def test_b_move_goes_to_another_table_and_not_to_its_own(self):
        program = self.program
        order = self.open_at("t-2")
        self.to_floor()
        events = lambda: program.query("SELECT count(*) FROM order_events WHERE order_id = ?", order)[0][0]
        before = events()

        program.click("button", "Table 2")
        program.click("button", "Move", program.find("dialog", "Table 2"))
        program.wait_text("Tap the destination table for Table 2")
        program.click("button", "Table 2")
        e2e.wait_until(lambda: "Tap the destination table" not in program.text(), what="move mode to end")
        self.assertEqual(events(), before)

        program.click("button", "Table 2")
        program.click("button", "Move", program.find("dialog", "Table 2"))
        program.click("button", "Table 5")
        program.wait_text("Moved to Table 5")
        self.assertEqual(program.query("SELECT table_id FROM orders WHERE id = ?", order), [("t-5",)])
        self.assertEqual(program.query("SELECT type FROM order_events WHERE order_id = ? ORDER BY seq DESC LIMIT 1",
                                       order), [("order.updated",)])

    def test_c_only_an_empty_order_can_be_cancelled(self):
        program = self.program
        full = self.open_at("t-6")
        self.submit("item.add", {"orderId": full, "catalogItemId": "soup", "brand": BRAND, "qty": 1,
                                 "unitPriceMinor": 450})
        empty = self.open_at("t-7")
        self.to_floor()
        program.click("button", "Table 6")
        dialog = program.find("dialog", "Table 6")
        program.find("button", "Resume", dialog)
        self.assertEqual(program.find_all("button", "Cancel empty order", dialog), [])
        program.driver.execute_script("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
        e2e.wait_until(lambda: not program.find_all("dialog", "Table 6"), what="the dialog to close")

        program.click("button", "Table 7")
        program.click("button", "Cancel empty order", program.find("dialog", "Table 7"))
        program.wait_text("Empty order removed")
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", empty) != [("open",)],
                       what="the empty order to close")
        self.assertEqual(program.query("SELECT status FROM orders WHERE id = ?", full), [("open",)])

    def test_d_map_in_the_new_order_dialog_fills_the_table(self):
        program = self.program
        program.click("link", "Order entry")
        # The till may still be drawing its first screen: a button it replaced is looked up again.
        program.click_first("button", "New order")
        dialog = program.find("dialog", "New order")
        self.assertEqual(program.find("combobox", "Table", dialog).get_attribute("value"), "t-1")
        program.click("button", "Map", dialog)
        picker = program.find("dialog", "Floor")
        program.click("button", "Table 3", picker)
        e2e.wait_until(lambda: not program.find_all("dialog", "Floor"), what="the picker to close")
        self.assertEqual(program.find("combobox", "Table", dialog).get_attribute("value"), "t-3")
        program.click("button", "2", dialog)
        e2e.wait_until(lambda: program.query("SELECT guest_count FROM orders WHERE table_id = 't-3' AND status = 'open'"),
                       what="the order at t-3")

    def test_e_a_damaged_plan_shows_no_table_as_free(self):
        program = self.program
        self.to_floor()
        self.configure([["tables", "not json"]])
        program.wait_text("The floor could not be refreshed. Tables show what was last read.")
        # Read afresh, the screen has nothing to fall back on.
        program.driver.refresh()
        program.wait_booted()
        for digit in PIN:
            program.click("button", digit)
        program.click("button", "Unlock")
        program.wait_text("The floor plan or its open orders could not be read, so no table is shown as free.")
        program.wait_text("venue_config tables is not readable JSON")
        self.assertEqual(program.find_all("button", "Table 1"), [])
        self.configure([["tables", json.dumps(TABLES)]])

    def test_f_turning_tables_off_warns_of_the_orders_seated_at_them(self):
        program = self.program
        self.configure([["floor.enabled", "true"], ["floor.tableService", "true"]])
        seated = lambda: program.query("SELECT COUNT(*) FROM orders WHERE status = 'open' AND table_id IS NOT NULL")[0][0]  # noqa: E731
        busy = {row[0] for row in program.query("SELECT table_id FROM orders WHERE status = 'open' AND table_id IS NOT NULL")}
        for table in [t["id"] for t in TABLES if t["id"] not in busy][:max(0, 2 - seated())]:
            self.open_at(table)
        count = seated()
        self.assertGreaterEqual(count, 2)
        warning = f"{count} orders are open at tables right now."
        program.open_settings_board()
        program.click("button", "Floor", program.find("navigation", "Settings pages"))
        program.click("tab", "Service")
        program.click("switch", "Table service")
        program.wait_text(f"{warning} They stay at their tables and are found on the table picker until they are paid")
        program.click("switch", "Table service")
        e2e.wait_until(lambda: warning not in program.text(), what="the warning gone with table service back on")
        program.click("switch", "Floor plan")
        program.wait_text(f"{warning} They stay at their tables and are found through Orders until they are paid")
        program.click("switch", "Floor plan")
        e2e.wait_until(lambda: warning not in program.text(), what="the warning gone with the plan back on")
        self.assertEqual(self.setting("floor.tableService"), "true")


if __name__ == "__main__":
    e2e.main()
