#!/usr/bin/env python3
"""The data tab on the real program: what the database holds as the database itself counts it,
the rebuild from the event log, and a reset that asks for the venue's name, a reason for the
open register, a manager and their PIN and, refused for a wrong PIN, leaves the database as it was.
The reset dialog lists the open orders five at a time and exports the hours of the shifts it would
delete; the settings search finds both data tabs by their fields."""
import csv
import datetime
import io
import time

import program as e2e
from test_offsite_backup import TabSizes

OPEN_ORDERS = 6


class DataTab(TabSizes, e2e.OwnerTest):
    tab_css = ".data-tab"

    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.configure({"venue.name": "Rosa's Café", "timeclock.enabled": "true", "venue.timezone": "UTC"})
        program = cls.program
        program.submit("register.open", {"openingFloatMinor": 5000}, cls.ana, "master")
        for n in range(1, OPEN_ORDERS + 1):
            program.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main", "tabName": f"Tab {n}"}, cls.ana, "master")
        # Two shifts of Ana's that ended an hour ago.
        now = datetime.datetime.now(datetime.timezone.utc).replace(second=0, microsecond=0)
        stamp = lambda at: at.strftime("%Y-%m-%dT%H:%M")  # venue-local, the venue on UTC
        for began, ended in ((5, 4), (3, 1)):
            program.submit("timeclock.add_shift", {"staffId": cls.ana, "in": stamp(now - datetime.timedelta(hours=began)),
                                                   "out": stamp(now - datetime.timedelta(hours=ended)), "reason": "forgot"}, cls.ana, "master")
        cls.sign_in_on_screen()

    def events(self):
        return self.program.query("SELECT COUNT(*) FROM order_events")[0][0]

    def open_found(self, query, page=None):
        """Searches the settings and opens the first result (the first on `page`, when given)."""
        program = self.program
        self.search_settings(query)
        results = program.find("listbox", "Search settings")
        found = lambda: [b for b in program.find_all("button", None, results) if page is None or page in b.text]
        e2e.wait_until(found, what=f"a result for {query!r}")[0].click()

    def press_pin(self, digits, name, dialog):
        """Presses the PIN's digits, each seen on the PIN's dots before the next: a press lost on a
        loaded machine is pressed again, and none is pressed twice."""
        program = self.program
        def dots():
            return program.driver.execute_script(
                "const o = arguments[0].querySelector(`output[aria-label='PIN of ${arguments[1]}']`);"
                "return o ? [...o.textContent].filter((c) => c === '•').length : 0", dialog, name)
        for typed, digit in enumerate(digits, start=1):
            def pressed(typed=typed, digit=digit):
                if dots() < typed:
                    program.click("button", digit, dialog)
                    deadline = time.monotonic() + 5
                    while dots() < typed and time.monotonic() < deadline:
                        time.sleep(0.05)
                return dots() >= typed
            e2e.wait_until(pressed, what=f"digit {typed} of {name}'s PIN on its dots")

    def shown_orders(self, dialog):
        listed = self.program.find("list", f"{OPEN_ORDERS} open orders", dialog)
        return self.program.driver.execute_script("return [...arguments[0].querySelectorAll('li > span:first-child')].map((s) => s.textContent)", listed)

    def test_a_search_finds_the_tabs_and_the_reset_lists_orders_and_exports_hours(self):
        program = self.program
        program.open_settings_board()
        self.open_found("passphrase")
        program.wait_text("Off-device backup")
        self.open_found("maintenance", "This database")
        program.wait_text("Rebuild from the event log")

        program.click("button", "Clear trading history")
        dialog = program.find("dialog", "Clear trading history")
        # The oldest five first, as the database orders them; the sixth behind "Show 1 more order".
        oldest = [row[0] for row in program.query(
            "SELECT tab_name FROM orders WHERE status = 'open' ORDER BY business_date, opened_at, id")]
        self.assertEqual(len(oldest), OPEN_ORDERS)
        e2e.wait_until(lambda: self.shown_orders(dialog) == oldest[:5], what="the five oldest open orders")
        program.wait_text(f"{OPEN_ORDERS} orders, ")
        self.check_sizes("the reset dialog with its open orders")
        program.grab("reset-dialog-open-orders")
        program.click("button", "Show 1 more order", dialog)
        e2e.wait_until(lambda: self.shown_orders(dialog) == oldest, what="every open order")
        program.click("button", "Show fewer", dialog)
        e2e.wait_until(lambda: self.shown_orders(dialog) == oldest[:5], what="five again")

        shifts = program.query("SELECT clocked_in_at FROM shifts ORDER BY clocked_in_at")
        self.assertEqual(len(shifts), 2)
        program.wait_text("2 clocked shifts")
        program.click("button", "Export hours", dialog)
        downloads = program.scratch / "home" / "Downloads"
        files = e2e.wait_until(lambda: (lambda f: f if len(f) == 2 else None)(sorted(p.name for p in downloads.glob("*.csv")))
                               if downloads.exists() else None, what="two files in Downloads")
        shifts_name = next(n for n in files if n.startswith("shifts-"))
        rows = list(csv.reader(io.StringIO((downloads / shifts_name).read_bytes().decode("utf-8-sig"), newline="")))
        self.assertEqual([(row[1], row[5]) for row in rows[1:]], [(self.ana, at[:16].replace("T", " ")) for (at,) in shifts])
        self.assertTrue(program.find_all("dialog", "Clear trading history"), "the export leaves the dialog open")
        self.assertEqual(program.query("SELECT COUNT(*) FROM shifts")[0][0], 2)
        program.click("button", "Cancel", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Clear trading history"), what="the dialog to close")

    def test_the_facts_a_rebuild_and_a_refused_reset(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "This database", program.find("navigation", "Settings pages"))
        program.wait_text("What it holds")
        events = self.events()
        self.assertGreater(events, 0)
        self.assertIn(f"Events recorded\n{events}", program.text())
        self.check_sizes("the data tab")

        program.click("button", "Rebuild from the event log")
        program.wait_text(f"Rebuilt {events} events from the log")

        program.click("button", "Clear trading history")
        dialog = program.find("dialog", "Clear trading history")
        # The open register is unfinished work: a reason is asked for.
        program.wait_text("Still needed: the venue's name · a reason · a manager · their PIN")
        program.find("textbox", "Type the venue's name to confirm (rosa-s-café)", dialog).send_keys("ROSAS CAFE")
        program.find("textbox", "Why are you doing this now?", dialog).send_keys("Handing the till over")
        program.wait_text("Still needed: the venue's name · a manager · their PIN")
        field = program.find("textbox", "Type the venue's name to confirm (rosa-s-café)", dialog)
        e2e.erase(field)
        field.send_keys("rosas café")
        program.click("button", "Ana", dialog)
        program.wait_text("Still needed: their PIN")
        self.press_pin("9999", "Ana", dialog)
        program.click("button", "Clear trading history", dialog)
        e2e.wait_until(lambda: program.find_all("alert", None, dialog), what="the refusal")
        self.assertTrue(program.find_all("dialog", "Clear trading history"), "the dialog stays open")
        self.assertEqual(self.events(), events)
        self.assertEqual(list((program.data / "backups").glob("*pre_clear*")) if (program.data / "backups").exists() else [], [])
        self.check_sizes("the reset dialog with its refusal")


if __name__ == "__main__":
    e2e.main()
