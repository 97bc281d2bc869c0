#!/usr/bin/env python3
"""The reservation book on the real program: its settings tab (the last kind stays, a duration of 0
goes back and writes nothing), a booking taken by phone with its customer matched, the clash
warning that still saves, cancel's second tap, seating onto a new order at the booking's table,
a reserved table on the floor (with "Reserved" in the legend) opened for a walk-in, and one
customer's bookings across every day. What the screens did is read from
corvanto.db."""
import datetime
import json
import re
import subprocess
import time

import program as e2e

PIN = "1234"
BRAND = "corvanto"
MENU = {"brands": [{"brand": BRAND, "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"}]}]}]}
ZONES = [{"id": "hall", "name": "Hall"}, {"id": "terrace", "name": "Terrace"}]
TABLES = [{"id": f"t-{i}", "name": f"Table {i}", "seats": 4, "zone": "hall" if i <= 3 else "terrace"} for i in range(1, 6)]
SIZES = [(1024, 768), (1920, 1080)]

LAYOUT = """
return { width: innerWidth, pageWidth: document.scrollingElement.scrollWidth,
         bookWide: [...document.querySelectorAll('.book')].some((el) => el.scrollWidth > el.clientWidth + 1) };
"""


def local_day(offset_minutes=0):
    return (datetime.datetime.now() + datetime.timedelta(minutes=offset_minutes)).strftime("%Y-%m-%d")


class Reservations(e2e.OwnerTest):
    pin = PIN
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.configure([
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["service.manualOrderTypes", '["dine_in"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"],
            ["customers.enabled", "true"],
            ["zones", json.dumps(ZONES)],
            ["tables", json.dumps(TABLES)]])
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(MENU)})
        cls.device = program.command("get_display_source_id")
        for name, phone in [("Vera Novak", "+386 41 555 1234"), ("Ivo Kos", "+386 40 777 0000"), ("Iva Kos", "00386 40 777 0000")]:
            cls.submit_as("customer.create", {"fields": {"kind": "individual", "displayName": name, "phone": phone}})
        cls.sign_in_on_screen()

    @classmethod
    def submit_as(cls, kind, payload):
        return cls.program.submit(kind, payload, cls.ana, cls.device)

    def book(self, name, starts_at, tables, duration=90):
        resources = [{"resourceKind": "table", "resourceId": t} for t in tables]
        events = self.submit_as("reservation.create", {"fields": {"partyName": name, "startsAt": starts_at,
                                                                  "durationMin": duration, "resources": resources}})
        return events[0]["payload"]["reservationId"]

    def open_book(self):
        program = self.program
        program.click("link", "Reservations")
        program.find("heading", "Reservations")

    def config_writes(self):
        return self.program.query("SELECT count(*) FROM order_events WHERE type = 'config.updated'")[0][0]

    def type_into(self, name, text, within):
        field = self.program.find("textbox", name, within)
        e2e.erase(field)
        field.send_keys(text)

    def test_1_the_settings_tab_switches_the_book_on_and_keeps_a_kind(self):
        program = self.program
        program.open_settings_board()
        self.assertEqual(program.find_all("link", "Reservations"), [])
        program.click("button", "Reservations", program.find("navigation", "Settings pages"))
        program.wait_text("Walk-ins are never blocked — a booking informs, it does not lock.")
        program.click("switch", "Take reservations")
        program.wait_text("Reservations switched on.")
        self.wait_setting("reservations.enabled", "true")
        # The rail follows the switch.
        program.find("link", "Reservations")

        program.click("button", "Staff")
        self.wait_setting("reservations.bookableKinds", '["table","staff"]')
        program.click("button", "Tables")
        self.wait_setting("reservations.bookableKinds", '["staff"]')
        program.wait_text("At least one.")
        before = self.config_writes()
        program.click("button", "Staff")
        self.assertEqual(program.find("button", "Staff").get_attribute("aria-pressed"), "true")
        self.assertEqual(self.setting("reservations.bookableKinds"), '["staff"]')
        self.assertEqual(self.config_writes(), before)
        program.click("button", "Tables")
        self.wait_setting("reservations.bookableKinds", '["staff","table"]')

        duration = program.find("textbox", "Default duration (minutes)")
        e2e.erase(duration)
        duration.send_keys("0")
        program.find("textbox", "Booking times step by (minutes)").click()
        before = self.config_writes()
        e2e.wait_until(lambda: duration.get_attribute("value") == "90", what="the duration to go back to 90")
        self.assertIsNone(self.setting("reservations.defaultDurationMin"))
        self.assertEqual(self.config_writes(), before)
        e2e.erase(duration)
        duration.send_keys("120")
        program.find("textbox", "Booking times step by (minutes)").click()
        self.wait_setting("reservations.defaultDurationMin", "120")

    def test_2_a_booking_by_phone_matches_its_customer_and_a_clash_still_saves(self):
        program = self.program
        self.open_book()
        program.click("button", "New reservation")
        dialog = program.find("dialog", "New reservation")
        self.type_into("Party name", "Novak", dialog)
        self.type_into("Time", "19:30", dialog)
        self.type_into("Phone", "555 1234", dialog)
        program.wait_text("Matched Vera Novak by phone number.")
        program.click("button", "Hall: Table 1", dialog)
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "New reservation"), what="the dialog to close")
        day = local_day()
        rows = program.query("SELECT r.party_name, r.starts_at, r.duration_min, r.phone, c.display_name, r.deposit_minor, r.party_size "
                             "FROM reservations r LEFT JOIN customers c ON c.id = r.customer_id")
        self.assertEqual(rows, [("Novak", f"{day}T19:30", 120, "555 1234", "Vera Novak", None, None)])
        self.assertEqual(program.query("SELECT resource_kind, resource_id FROM reservation_resources"), [("table", "t-1")])
        program.wait_text("19:30–21:30")

        # Two customers whose numbers both end in the typed digits: none is chosen.
        program.click("button", "New reservation")
        dialog = program.find("dialog", "New reservation")
        self.type_into("Party name", "Kos", dialog)
        self.type_into("Time", "20:30", dialog)
        self.type_into("Phone", "40 777 0000", dialog)
        program.click("button", "Hall: Table 1", dialog)
        program.wait_text("Already booked at this time: Table 1. You can save anyway — the book warns, it never blocks.")
        self.assertNotIn("by phone number", program.text())
        self.assertEqual(program.find("combobox", "Customer", dialog).get_attribute("value"), "")
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: len(program.query("SELECT id FROM reservations")) == 2, what="the clashing booking to be saved")
        self.assertEqual(program.query("SELECT customer_id FROM reservations WHERE party_name = 'Kos'"), [(None,)])

    def test_3_cancel_needs_a_second_tap(self):
        program = self.program
        booking = self.book("Horvat", f"{local_day()}T12:00", ["t-2"])
        self.open_book()
        program.click("button", "12:00–13:30 Horvat Hall: Table 2")
        dialog = program.find("dialog", "Horvat")
        # Without a receipt printer the slip is an 80 mm PDF in Downloads, in 48-character lines.
        program.click("button", "Print slip", dialog)
        program.wait_text("No receipt printer on this device — saved to Downloads: reservation-")
        downloads = program.scratch / "home" / "Downloads"
        saved = e2e.wait_until(lambda: sorted(downloads.glob(f"reservation-{local_day()}-*.pdf")) if downloads.exists() else None,
                               what="the slip's PDF")
        self.assertRegex(saved[0].name, rf"^reservation-{local_day()}-\d{{14}}\.pdf$")
        text = subprocess.run(["pdftotext", "-layout", str(saved[0]), "-"], capture_output=True, text=True, check=True).stdout
        self.assertIn("RESERVATION", text)
        self.assertIn("Horvat", text)
        self.assertIn("=" * 48, text)
        self.assertNotIn("=" * 49, text)
        program.click("button", "Cancel booking", dialog)
        program.find("button", "Confirm cancel", dialog)
        self.assertEqual(program.query("SELECT status FROM reservations WHERE id = ?", booking), [("booked",)])
        # A second tap counts only 400 ms after the first.
        time.sleep(0.5)
        program.click("button", "Confirm cancel", dialog)
        e2e.wait_until(lambda: program.query("SELECT status FROM reservations WHERE id = ?", booking) == [("cancelled",)],
                       what="the booking to be cancelled")

    def test_4_seating_opens_the_order_at_the_first_table(self):
        program = self.program
        booking = self.book("Zupan", f"{local_day()}T13:00", ["t-4", "t-5"])
        self.open_book()
        program.click("button", "13:00–14:30 Zupan Terrace: Table 4, Table 5")
        program.click("button", "Seat", program.find("dialog", "Zupan"))
        program.wait_text("Zupan seated — the order is open.")
        e2e.wait_until(lambda: program.driver.execute_script("return location.pathname") == "/", what="the till")
        order = e2e.wait_until(lambda: program.query("SELECT order_id FROM reservations WHERE id = ? AND status = 'seated'", booking),
                               what="the booking to be seated")[0][0]
        self.assertEqual(program.query("SELECT table_id, reservation_id, status FROM orders WHERE id = ?", order), [("t-4", booking, "open")])

    def test_5_a_table_booked_within_the_hour_is_marked_and_opens_for_a_walk_in(self):
        program = self.program
        soon = datetime.datetime.now() + datetime.timedelta(minutes=50)
        if soon.date() != datetime.date.today():
            self.skipTest("a booking 50 minutes ahead falls on tomorrow")
        booking = self.book("Kralj", soon.strftime("%Y-%m-%dT%H:%M"), ["t-3"])
        program.click("link", "Floor")
        table = program.find("button", "Table 3")
        e2e.wait_until(lambda: "Kralj" in table.text and soon.strftime("%H:%M") in table.text, what="the party on Table 3")
        self.assertIn("floor-table--reserved", table.get_attribute("class"))
        self.assertNotIn("floor-table--reserved", program.find("button", "Table 2").get_attribute("class"))
        self.assertIn("Reserved", program.find("list", "Legend").text)
        program.click("button", "Table 3")
        program.wait_text(f"This table is reserved for Kralj at {soon.strftime('%H:%M')} — opening anyway.")
        rows = e2e.wait_until(lambda: program.query("SELECT reservation_id FROM orders WHERE table_id = 't-3' AND status = 'open'"),
                              what="the walk-in's order at t-3")
        self.assertEqual(rows, [(None,)])
        self.assertEqual(program.query("SELECT order_id, status FROM reservations WHERE id = ?", booking), [(None, "booked")])

    def test_5_b_an_erased_guests_booking_shows_the_label_on_the_floor(self):
        program = self.program
        soon = datetime.datetime.now() + datetime.timedelta(minutes=40)
        if soon.date() != datetime.date.today():
            self.skipTest("a booking 40 minutes ahead falls on tomorrow")
        self.book("\u2205", soon.strftime("%Y-%m-%dT%H:%M"), ["t-2"])
        program.click("link", "Floor")
        table = program.find("button", "Table 2")
        e2e.wait_until(lambda: "Erased guest" in table.text, what="the erased party on Table 2")
        program.click("button", "Table 2")
        program.wait_text(f"This table is reserved for Erased guest at {soon.strftime('%H:%M')} — opening anyway.")
        self.assertNotIn("\u2205", program.text())

    def test_6_the_book_fits_both_screens(self):
        program = self.program
        self.open_book()
        for view in ["List", "Timeline"]:
            program.click("button", view)
            for width, height in SIZES:
                program.driver.set_window_size(width, height)
                e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
                layout = program.driver.execute_script(LAYOUT)
                self.assertLessEqual(layout["pageWidth"], layout["width"], f"{view} is wider than {width} × {height}")
                self.assertFalse(layout["bookWide"], f"{view} scrolls sideways at {width} × {height}")
                button = program.find("button", "New reservation").rect
                self.assertLessEqual(button["x"] + button["width"], width)
                self.assertGreaterEqual(button["height"], 48)
        # The timeline's lanes name each table with its zone, the venue having two.
        program.find("group", "Table 1 · Hall")

    def test_7_the_customer_view_lists_every_day_and_offers_no_timeline(self):
        program = self.program
        vera = program.query("SELECT id FROM customers WHERE display_name = 'Vera Novak'")[0][0]
        days = [local_day(60 * 24 * 2), local_day(60 * 24 * 9)]
        for n, day in enumerate(days):
            self.submit_as("reservation.create", {"fields": {"partyName": f"Novak {n}", "startsAt": f"{day}T19:00", "durationMin": 90,
                                                             "customerId": vera, "resources": []}})
        self.book("Someone else", f"{days[0]}T20:00", [])
        # The page reads its customer when it opens: the route is taken from another page.
        program.click("link", "Floor")
        program.driver.execute_script(
            "history.pushState({}, '', '/reservations?customer=' + encodeURIComponent(arguments[0]) + '&name=Vera%20Novak');"
            "dispatchEvent(new PopStateEvent('popstate'));", vera)
        program.wait_text("Showing bookings for one customer only, across every day:")
        # Vera's every booking, with its date: the two above and the one the phone match gave her.
        shown = lambda: [" ".join(r.text.split()) for r in program.driver.find_elements("css selector", ".book-row")]
        rows = e2e.wait_until(lambda: (lambda r: r if all(any(day in row and f"Novak {n}" in row for row in r) for n, day in enumerate(days)) else None)(
            shown()), what="Vera's bookings of both days")
        self.assertEqual(len(rows), program.query("SELECT count(*) FROM reservations WHERE customer_id = ?", vera)[0][0], rows)
        self.assertTrue(all(re.match(r"\d{4}-\d{2}-\d{2} ", row) for row in rows), rows)
        self.assertNotIn("Someone else", " ".join(rows))
        self.assertEqual(program.find_all("button", "Timeline"), [])
        program.click("button", "Clear the customer filter")
        program.find("button", "Timeline")

if __name__ == "__main__":
    e2e.main()
