#!/usr/bin/env python3
"""The reports page on the real program, at 1024 × 768 and 1920 × 1080: an owner opens it from the
rail; the day tab's gross revenue on a small seeded day equals the database's sum of its lines and
its average check the billed totals of the closed orders over their count; the hours card's export
writes the shifts and the hours by day into Downloads, read back with the csv module; a cashier
gets no rail link and only the managers-only sentence. Nothing scrolls sideways. Orders and shifts
are made with real commands through the page's bridge."""
import csv
import json
import datetime
import hashlib
import io
import itertools

from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

import program as e2e

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SIZES = [(1024, 768), (1920, 1080)]
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},
    {"id": "bread", "name": {"en": "Bread"}, "priceMinor": 250, "taxRate": "std"},
]}]}]}
PRICES = {"soup": 450, "bread": 250}
STATIONS = [{"id": "grill", "name": "Grill"}, {"id": "bar", "name": "Bar"}]
COMMAND_IDS = (f"reports-e2e-{n}" for n in itertools.count(1))

SIDEWAYS = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
return { width: innerWidth, pageWidth: document.scrollingElement.scrollWidth, sideways };
"""
GO_TO = r"""
const idx = (history.state && history.state.idx || 0) + 1;
history.pushState({ usr: null, key: 'e2e' + idx, idx }, '', arguments[0]);
dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
"""
TILE_VALUE = "return arguments[0].querySelector('.reports-tile__value').textContent"
TILE_CAPTION = "return arguments[0].querySelector('.reports-tile__caption')?.textContent ?? ''"


class Reports(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        # The business day turns over half a day away from now, so the shifts seeded below, which
        # began three hours ago, fall on the day of the orders whatever the time of the run.
        rollover = (datetime.datetime.now(datetime.timezone.utc).hour + 12) % 24
        cls.ana = program.seed_venue("Ana", PROOF, [
            ["businessDate.rolloverHour", str(rollover)],
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["venue.currency", "EUR"],
            ["venue.timezone", "UTC"],
            ["timeclock.enabled", "true"],
            ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"]], MENU)
        cls.cy = program.add_staff("Cy", "cashier", PROOF)
        cls.device = program.command("get_display_source_id")
        cls.submit("register.open", {"openingFloatMinor": 10000})
        # Two closed orders (one tipped), one still open.
        cls.sale(("soup", "bread"), "cash", 300)
        cls.sale(("soup",), "card", 0)
        cls.sale(("bread", "bread"), None, 0)
        cls.today = program.command("get_business_date")[:10]
        # Two shifts that ended an hour ago: Ana's of two hours, Cy's of one.
        now = datetime.datetime.now(datetime.timezone.utc).replace(second=0, microsecond=0)
        stamp = lambda at: at.strftime("%Y-%m-%dT%H:%M")  # venue-local, the venue on UTC
        cls.submit("timeclock.add_shift", {"staffId": cls.ana, "in": stamp(now - datetime.timedelta(hours=3)),
                                                "out": stamp(now - datetime.timedelta(hours=1)), "reason": "forgot"})
        cls.submit("timeclock.add_shift", {"staffId": cls.cy, "in": stamp(now - datetime.timedelta(hours=2)),
                                                "out": stamp(now - datetime.timedelta(hours=1)), "reason": "forgot"})
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")

    @classmethod
    def submit(cls, kind, payload):
        command = {"commandId": next(COMMAND_IDS), "type": kind, "deviceId": cls.device,
                   "staffId": cls.ana, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        return cls.program.command("submit_command", {"command": command})["events"]

    @classmethod
    def sale(cls, items, method, tip):
        order = cls.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"})[0]["orderId"]
        for item in items:
            cls.submit("item.add", {"orderId": order, "catalogItemId": item, "brand": "main", "qty": 1, "unitPriceMinor": PRICES[item]})
        if method:
            total = cls.program.command("get_order", {"orderId": order})["totalMinor"]
            cls.submit("tender.apply", {"orderId": order, "method": method, "amountMinor": total, "tipMinor": tip})
        return order

    def tile(self, title):
        tile = self.program.find("region", title)
        return self.program.driver.execute_script(TILE_VALUE, tile), self.program.driver.execute_script(TILE_CAPTION, tile)

    def check_sizes(self, name):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(SIDEWAYS)), what="the layout")
            self.assertEqual(layout["sideways"], [], f"sideways scroll at {width} × {height}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window at {width} × {height}")
            program.grab(f"{name}-{width}x{height}")

    @staticmethod
    def digits(text):
        """A shown amount's digits, whatever the venue's separators and currency mark."""
        return "".join(ch for ch in text if ch.isdigit())

    def test_a_day_tab_adds_up_the_seeded_day(self):
        program = self.program
        program.click("link", "Reports")
        program.find("heading", "Reports")
        program.find("tab", "Day")
        gross = program.query(
            "SELECT SUM(i.line_total_minor) FROM order_items i JOIN orders o ON o.id = i.order_id "
            "WHERE o.business_date = ? AND o.status NOT IN ('voided', 'split', 'unsplit') AND i.status NOT IN ('voided', 'comped')",
            self.today)[0][0]
        self.assertEqual(gross, 450 + 250 + 450 + 250 + 250)
        # No charges on this menu: a closed order's billed total is its lines' sum.
        closed = program.query(
            "SELECT SUM(i.line_total_minor) FROM order_items i JOIN orders o ON o.id = i.order_id "
            "WHERE o.business_date = ? AND o.status = 'closed' GROUP BY o.id", self.today)
        self.assertEqual(sorted(row[0] for row in closed), [450, 700])
        average = round(sum(row[0] for row in closed) / len(closed))
        e2e.wait_until(lambda: self.digits(self.tile("Gross revenue")[0]) == str(gross), what="the gross revenue tile")
        self.assertEqual(self.digits(self.tile("Average check")[0]), str(average))
        self.assertEqual(self.tile("Orders closed"), ("2", "1 open · 0 voided"))
        payments = program.find("region", "Payments")
        self.assertIn("Tips total", payments.text)
        self.assertIn("3.00", payments.text.replace(",", "."))
        self.check_sizes("day")

    def test_b_preferences_start_on_last_7_days_and_grey_the_averages_switch(self):
        program = self.program
        program.click("tab", "Staff")
        self.assertEqual(Select(program.find("combobox", "Date range")).first_selected_option.text, "Last 7 days")
        program.click("button", "Preferences")
        dialog = program.find("dialog", "Report preferences")
        averages = program.find("switch", "Leave holidays out of weekday averages", dialog)
        self.assertTrue(averages.is_enabled() and averages.is_selected())
        program.click("switch", "Mark holidays", dialog)
        e2e.wait_until(lambda: not averages.is_enabled(), what="the averages switch greyed")
        self.assertTrue(averages.is_selected())
        stored = e2e.wait_until(lambda: program.storage().get("user_preferences", {}).get("reports"), what="the stored preferences")
        self.assertEqual((stored["showHolidays"], stored["excludeHolidaysFromAverages"]), (False, True))
        program.click("switch", "Mark holidays", dialog)
        program.driver.find_element("css selector", "body").send_keys(Keys.ESCAPE)
        e2e.wait_until(lambda: not program.find_all("dialog", "Report preferences"), what="the dialog closed")

    def test_c_hours_export_reads_back(self):
        program = self.program
        program.click("tab", "Staff")
        e2e.wait_until(lambda: "Ana" in program.find("region", "Sales by staff member").text, what="Ana's sales")
        self.assertIn("Ana", program.find("region", "Tips by staff member").text)
        card = program.find("region", "Hours")
        e2e.wait_until(lambda: "Ana" in card.text and "Cy" in card.text, what="both people in the hours card")
        self.check_sizes("staff")
        program.click("button", "Export hours")
        downloads = program.scratch / "home" / "Downloads"
        files = e2e.wait_until(lambda: (lambda f: f if len(f) == 2 else None)(sorted(p.name for p in downloads.glob("*.csv")))
                               if downloads.exists() else None, what="two files in Downloads")
        hours_name = next(n for n in files if n.startswith("hours-by-day-"))
        shifts_name = next(n for n in files if n.startswith("shifts-"))
        self.assertRegex(shifts_name, r"^shifts-\d{14}\.csv$")
        self.assertEqual(hours_name[len("hours-by-day-"):], shifts_name[len("shifts-"):])
        for name in files:
            raw = (downloads / name).read_bytes()
            self.assertTrue(raw.startswith(b"\xef\xbb\xbf"), name)
            self.assertTrue(raw.endswith(b"\r\n"), name)
            self.assertNotIn(b"\n", raw.replace(b"\r\n", b""), f"a line of {name} not ended by CR LF")
        shifts = list(csv.reader(io.StringIO((downloads / shifts_name).read_bytes().decode("utf-8-sig"), newline="")))
        self.assertEqual(shifts[0], ["Staff name", "Staff id", "Business date", "Clocked in (venue time)", "Clocked out (venue time)",
                                     "Clocked in (UTC)", "Clocked out (UTC)", "Minutes", "Corrected", "Voided"])
        stored = program.query("SELECT staff_id, clocked_in_at, clocked_out_at FROM shifts ORDER BY clocked_in_at")
        self.assertEqual([(row[1], row[5], row[6], int(row[7])) for row in shifts[1:]],
                         [(cy_or_ana, clocked_in[:16].replace("T", " "), out[:16].replace("T", " "),
                           round((datetime.datetime.fromisoformat(out.replace("Z", "+00:00")) -
                                  datetime.datetime.fromisoformat(clocked_in.replace("Z", "+00:00"))).total_seconds() / 60))
                          for cy_or_ana, clocked_in, out in stored])
        self.assertEqual([row[1] for row in shifts[1:]], [self.ana, self.cy])
        self.assertEqual([row[3] for row in shifts[1:]], [row[5] for row in shifts[1:]])  # the venue is on UTC
        by_day = list(csv.reader(io.StringIO((downloads / hours_name).read_bytes().decode("utf-8-sig"), newline="")))
        self.assertEqual(by_day[0], ["Staff name", "Staff id", "Business date", "Minutes", "Tips", "Tip share by hours"])
        rows = {row[0]: row for row in by_day[1:]}
        self.assertEqual(set(rows), {"Ana", "Cy"})
        # Ana's tip of 3.00 pooled over 120 and 60 minutes.
        self.assertEqual((rows["Ana"][3], rows["Ana"][4], rows["Ana"][5]), ("120", "3.00", "2.00"))
        self.assertEqual((rows["Cy"][3], rows["Cy"][4], rows["Cy"][5]), ("60", "0.00", "1.00"))

    def test_e_sales_tab_lists_the_items_the_database_sold(self):
        program = self.program
        program.click("tab", "Sales")
        sold = program.query(
            "SELECT i.catalog_item_id, SUM(i.qty), SUM(i.line_total_minor) FROM order_items i JOIN orders o ON o.id = i.order_id "
            "WHERE o.business_date = ? AND o.status <> 'voided' AND i.status NOT IN ('voided', 'comped') "
            "GROUP BY i.catalog_item_id ORDER BY SUM(i.line_total_minor) DESC", self.today)
        self.assertEqual([(row[0], row[1]) for row in sold], [("soup", 2), ("bread", 3)])
        card = e2e.wait_until(lambda: program.find_all("region", "2 items"), what="the item card")[0]
        rows = program.find_all("button", None, card)
        self.assertEqual([b.get_attribute("aria-label") for b in rows], ["Open this item: Soup", "Open this item: Bread"])
        text = card.text.replace(",", ".")
        self.assertIn("5 sold · ", text)
        for item, qty, gross in sold:
            self.assertIn(f"×{qty}", text)
            self.assertIn(f"{gross // 100}.{gross % 100:02d}", text)
        # Nothing is costed, so there is no classification to show.
        self.assertEqual(program.find_all("region", "Items by sales and margin"), [])
        program.find("textbox", "Search items…").send_keys("sou")
        e2e.wait_until(lambda: program.find_all("region", "1 items"), what="the search narrowing the list")
        program.click("button", "Open this item: Soup")
        dialog = program.find("dialog", "Soup")
        e2e.wait_until(lambda: program.find_all("region", "Sold", dialog), what="the item's tiles")
        self.assertEqual(self.digits(program.find("region", "Sold", dialog).text), "2")
        self.assertIn("The dish's whole range — the Sales filters do not apply here.", dialog.text)
        program.find("region", "Sold per day", dialog)
        program.find("region", "By channel", dialog)
        self.check_sizes("sales-dialog")
        program.driver.find_element("css selector", "body").send_keys(Keys.ESCAPE)
        e2e.wait_until(lambda: not program.find_all("dialog", "Soup"), what="the dialog closed")
        e2e.erase(program.find("textbox", "Search items…"))
        e2e.wait_until(lambda: program.find_all("region", "2 items"), what="the whole list again")
        self.check_sizes("sales")

    def test_f_trends_tab_adds_up_the_range_and_keeps_today_out_of_the_average(self):
        program = self.program
        program.click("tab", "Trends")
        e2e.wait_until(lambda: program.find_all("region", "Gross revenue"), what="the trends tiles")
        gross, closed, tips = program.query(
            "SELECT (SELECT SUM(i.line_total_minor) FROM order_items i JOIN orders o ON o.id = i.order_id "
            "WHERE o.business_date = ?1 AND o.status NOT IN ('voided', 'split', 'unsplit') AND i.status NOT IN ('voided', 'comped')), "
            "(SELECT COUNT(*) FROM orders WHERE business_date = ?1 AND status = 'closed'), "
            "(SELECT SUM(tip_minor) FROM tenders)", self.today)[0]
        e2e.wait_until(lambda: self.digits(self.tile("Gross revenue")[0]) == str(gross), what="the range's gross")
        self.assertEqual(self.tile("Orders")[0], str(closed))
        self.assertEqual(self.digits(self.tile("Tips")[0]), str(tips))
        # Today is still being traded, so no day has closed for the average.
        self.assertEqual(self.tile("Daily average"), ("—", "0 trading days"))
        self.assertIn("Today is still open: its bars are hatched", program.find("region", "Revenue by day").text)
        program.find("img", "Revenue by day")
        program.find("region", "Tips by day")
        self.check_sizes("trends")

    def test_g_service_tab_counts_the_kitchen_tickets(self):
        program = self.program
        program.command("set_venue_config_as", {"actorStaffId": self.ana, "entries": [["stations", json.dumps(STATIONS)]]})
        order = self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"})[0]["orderId"]
        self.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": "main", "qty": 1, "unitPriceMinor": 450})
        self.submit("order.send", {"orderId": order})
        stored = program.query("SELECT station, COUNT(*), COUNT(started_at) FROM kds_tickets GROUP BY station")
        self.assertEqual(len(stored), 1)
        station, tickets, started = stored[0]
        self.assertEqual((tickets, started), (1, 0))
        program.click("tab", "Service")
        card = program.find("region", "Kitchen times by station")
        names = {s["id"]: s["name"] for s in STATIONS}
        header = ["Station", "Tickets", "Waiting", "Cooking", "On the pass", "Fired → served"]
        rows = e2e.wait_until(lambda: card.find_elements("css selector", "tbody tr"), what="the station's row")
        self.assertEqual([c.text for c in card.find_elements("css selector", "thead th")], header)
        row = rows[0]
        cells = [c.text for c in row.find_elements("css selector", "th, td")]
        # Fired and never started: no waiting, cooking or pass time yet, the ticket still counted.
        self.assertEqual(cells[:5], [names.get(station, station), str(tickets), "—", "—", "—"])
        dine_in = program.query("SELECT COUNT(*) FROM orders WHERE order_type = 'dine_in'")[0][0]
        self.assertEqual(dine_in, 0)
        self.assertIn("No closed dine-in orders in this range.", program.find("region", "Table turns").text)
        occupancy = program.find("region", "How full the room got")
        e2e.wait_until(lambda: "No dine-in orders on this date." in occupancy.text, what="the empty room")
        self.check_sizes("service")

    def test_h_log_tab_lists_the_stored_events_and_counts_new_ones(self):
        program = self.program
        program.click("tab", "Log")
        start = (datetime.date.fromisoformat(self.today) - datetime.timedelta(days=6)).isoformat()
        stored = lambda: program.query("SELECT COUNT(*) FROM order_events WHERE business_date BETWEEN ? AND ?", start, self.today)[0][0]
        scope = lambda n: f"{n} events · Last 7 days"
        before = stored()
        program.wait_text(scope(before))
        self.assertEqual(len(program.find_all("list", "Log")), 1)
        kinds = Select(program.find("combobox", "All events"))
        voided = [o.text for o in kinds.options if o.text.startswith("Order opened (")]
        opened = program.query("SELECT COUNT(*) FROM order_events WHERE type = 'order.opened' AND business_date BETWEEN ? AND ?", start, self.today)[0][0]
        self.assertEqual(voided, [f"Order opened ({opened})"])
        # A row opens to its raw record.
        first = program.find_all("button", None, program.find("list", "Log"))[0]
        first.click()
        e2e.wait_until(lambda: first.get_attribute("aria-expanded") == "true", what="the row opened")
        self.assertIn("Payload (raw)", program.find("list", "Log").text)
        # Three events while the tab is open: counted, not loaded.
        order = self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"})[0]["orderId"]
        self.submit("item.add", {"orderId": order, "catalogItemId": "bread", "brand": "main", "qty": 1, "unitPriceMinor": 250})
        self.submit("item.add", {"orderId": order, "catalogItemId": "bread", "brand": "main", "qty": 1, "unitPriceMinor": 250})
        self.assertEqual(stored(), before + 3)
        program.click("button", "3 new events — show")
        program.wait_text(scope(before + 3))
        self.assertEqual(program.find_all("button", "3 new events — show"), [])
        self.assertEqual([b for b in program.find_all("button", None, program.find("list", "Log")) if b.get_attribute("aria-expanded") == "true"], [])
        # A typed search narrows the list to the events that mention it.
        program.find("textbox", "Search reasons, notes, ids…").send_keys(order)
        mentioning = program.query("SELECT COUNT(*) FROM order_events WHERE business_date BETWEEN ?1 AND ?2 AND (order_id LIKE ?3 OR payload LIKE ?3)",
                                   start, self.today, f"%{order}%")[0][0]
        self.assertEqual(mentioning, 3)
        program.wait_text("3 events · Last 7 days")
        e2e.erase(program.find("textbox", "Search reasons, notes, ids…"))
        # The list redraws a moment after the search is erased; a range picked before that redraw
        # was once lost, so it is picked once the whole range is listed again.
        program.wait_text(scope(before + 3))
        Select(program.find("combobox", "Date range")).select_by_visible_text("All time")
        program.wait_text(scope(program.query("SELECT COUNT(*) FROM order_events")[0][0]).replace("Last 7 days", "All time"))
        self.check_sizes("log")

    def test_z_cashier_gets_the_managers_only_sentence(self):
        program = self.program
        program.click("button", "Sign out")
        # Ana's order still open is offered to be handed over first.
        program.click_first("button", "Sign out without handing over")
        program.tap_sign_in("Cy", PIN)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")
        self.assertEqual([a for a in program.find_all("link", None) if a.text.strip() == "Reports"], [])
        program.driver.execute_script(GO_TO, "/reports")
        program.wait_text("Reports are for managers — ask one to sign in.")
        self.assertEqual(program.find_all("tab", None), [])
        self.check_sizes("cashier")


if __name__ == "__main__":
    e2e.main()
