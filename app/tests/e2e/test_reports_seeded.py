#!/usr/bin/env python3
"""The reports page over a full seeded day on the real program: 120 orders of two brands on two
channels (open, voided, comped, discounted, tipped, refunded) with costed lines, two dine-in parties
seated together, three people's shifts, and an earlier date that holds orders in two currencies. Every tab is read by role and accessible name,
its figures set against the database, kept as a screenshot at 1024 × 768 and 1920 × 1080, and
checked for sideways scroll. Orders are made with real commands through the page's bridge."""
import contextlib
import datetime
import hashlib
import itertools
import json
import re

from selenium.webdriver.support.ui import Select

import program as e2e

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SIZES = [(1024, 768), (1920, 1080)]
MENUS = {
    "main": {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
        {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},
        {"id": "stew", "name": {"en": "Stew"}, "priceMinor": 1200, "taxRate": "std"},
        {"id": "bread", "name": {"en": "Bread"}, "priceMinor": 250, "taxRate": "std"},
    ]}]}]},
    "night": {"brands": [{"brand": "night", "sections": [{"id": "drinks", "items": [
        {"id": "tea", "name": {"en": "Tea"}, "priceMinor": 300, "taxRate": "std"},
        {"id": "cake", "name": {"en": "Cake"}, "priceMinor": 550, "taxRate": "std"},
    ]}]}]},
}
PRICES = {item["id"]: item["priceMinor"] for menu in MENUS.values() for item in menu["brands"][0]["sections"][0]["items"]}
ITEMS = {"main": ["soup", "stew", "bread"], "night": ["tea", "cake"]}
COMMAND_IDS = (f"reports-seeded-{n}" for n in itertools.count(1))

SIDEWAYS = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
return { width: innerWidth, pageWidth: document.scrollingElement.scrollWidth, sideways };
"""
TILE_VALUE = "return arguments[0].querySelector('.reports-tile__value').textContent"
# What the lines sold for, and the discounts on them, on orders not voided.
LIVE_GROSS = ("SELECT COALESCE(SUM(i.line_total_minor), 0) FROM order_items i JOIN orders o ON o.id = i.order_id "
              "WHERE o.business_date = ?1 AND o.status NOT IN ('voided', 'split', 'unsplit') AND i.status NOT IN ('voided', 'comped')")

DISCOUNTS = ("SELECT COALESCE(SUM(d.amount_minor), 0) FROM discounts d JOIN orders o ON o.id = d.order_id "
             "WHERE o.business_date = ?1 AND o.status NOT IN ('voided', 'split', 'unsplit') AND d.removed = 0")


class SeededReports(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.ana = program.seed_venue("Ana", PROOF, [
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["venue.currency", "EUR"],
            ["venue.timezone", "UTC"],
            ["businessDate.rolloverHour", "0"],
            ["brands", '[{"id":"main","name":"Main kitchen"},{"id":"night","name":"Night bar"}]'],
            ["channels", '["takeaway","bar"]'],
            ["timeclock.enabled", "true"],
            ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"]], MENUS["main"])
        program.command("set_catalog_cache", {"brand": "night", "etag": "e1", "payload": json.dumps(MENUS["night"])})
        cls.cy = program.add_staff("Cy", "cashier", PROOF)
        cls.di = program.add_staff("Di", "cashier", PROOF)
        cls.device = program.command("get_display_source_id")

        # An earlier date: the clock set 35 hours back (a zone 12 hours behind and a roll-over at
        # 23), one open order in euros and one in lari.
        cls.configure([["venue.timezone", "Etc/GMT+12"], ["businessDate.rolloverHour", "23"]])
        cls.earlier = program.command("get_business_date")[:10]
        cls.order("main", "takeaway", ["soup"])
        cls.configure([["venue.currency", "GEL"]])
        cls.order("main", "takeaway", ["stew"])
        cls.configure([["venue.currency", "EUR"], ["venue.timezone", "UTC"], ["businessDate.rolloverHour", "0"]])
        cls.today = program.command("get_business_date")[:10]
        assert cls.earlier < cls.today, (cls.earlier, cls.today)

        cls.submit("register.open", {"openingFloatMinor": 10000})
        # Costs from the stock each line uses: every dish but the bread has one.
        cls.configure([["inventory.enabled", "true"], ["costing.enabled", "true"]])
        for brand, item, cost in (("main", "soup", 120), ("main", "stew", 480), ("night", "tea", 40), ("night", "cake", 210)):
            unit = cls.submit("inventory.track", {"brand": brand, "catalogItemId": item})[0]["payload"]["stockUnitId"]
            cls.submit("costing.set_unit_cost", {"stockUnitId": unit, "unitCostMinor": cost})
        people = [cls.ana, cls.cy, cls.di]
        cls.billed = {}
        # A command is the signed-in person's: each person's orders are rung up while signed in;
        # the voids, comps, discounts and refunds stay with the owner, who needs no approval.
        whose = lambda n: cls.ana if n % 10 in (0, 2, 3, 5) else people[n % 3]
        for who in people:
            program.sign_window_in(who, PROOF)
            for n in [n for n in range(120) if whose(n) == who]:
                cls.ring_up(n, who)
        program.sign_window_in(cls.ana, PROOF)
        # The room: 40 seats, two parties seated at once and then paid.
        cls.configure([["tables", json.dumps([{"id": "t1", "name": "Window", "seats": 4}, {"id": "t2", "name": "Long table", "seats": 36}])]])
        parties = []
        for table, guests in (("t1", 2), ("t2", 3)):
            opened = cls.submit("order.open", {"orderType": "dine_in", "channel": "dine_in", "brand": "main", "tableId": table, "guestCount": guests})
            order = opened[0]["orderId"]
            cls.submit("item.add", {"orderId": order, "catalogItemId": "stew", "brand": "main", "qty": 1, "unitPriceMinor": PRICES["stew"]})
            parties.append(order)
        for order in parties:
            total = program.command("get_order", {"orderId": order})["totalMinor"]
            cls.billed[order] = total
            cls.submit("tender.apply", {"orderId": order, "method": "card", "amountMinor": total, "tipMinor": 0})
        now = datetime.datetime.now(datetime.timezone.utc).replace(second=0, microsecond=0)
        stamp = lambda at: at.strftime("%Y-%m-%dT%H:%M")
        for person, hours in zip(people, (3, 2, 1)):
            cls.submit("timeclock.add_shift", {"staffId": person, "in": stamp(now - datetime.timedelta(hours=hours, minutes=30)),
                                                   "out": stamp(now - datetime.timedelta(minutes=30)), "reason": "forgot"})
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")
        program.click("link", "Reports")
        program.find("heading", "Reports")

    @classmethod
    def ring_up(cls, n, who):
        brand = "main" if n % 3 else "night"
        channel = "takeaway" if n % 2 else "bar"
        items = ITEMS[brand]
        order, line_ids = cls.order(brand, channel, [items[n % len(items)], items[(n + 1) % len(items)]], who)
        kind = n % 10
        if kind == 0:
            cls.submit("order.void", {"orderId": order, "reason": "guest left"}, who)
            return
        if kind == 1:
            return  # still open
        if kind == 2:
            cls.submit("item.comp", {"orderItemId": line_ids[0], "reason": "kitchen mistake"}, who)
        if kind == 3:
            cls.submit("discount.apply", {"orderId": order, "kind": "percent", "value": 1000, "reason": "regular"}, who)
        total = cls.program.command("get_order", {"orderId": order})["totalMinor"]
        cls.billed[order] = total
        tip = 100 + n if kind == 4 else 0
        events = cls.submit("tender.apply", {"orderId": order, "method": "cash" if n % 4 else "card", "amountMinor": total, "tipMinor": tip}, who)
        if kind == 5:
            tender = next(e for e in events if e["type"] == "tender.applied")["payload"]["tenderId"]
            cls.submit("refund.apply", {"originalTenderId": tender, "amountMinor": min(200, total), "reason": "cold"}, who)

    @classmethod
    def configure(cls, entries):
        cls.program.command("set_venue_config_as", {"actorStaffId": cls.ana, "entries": entries})

    @classmethod
    def submit(cls, kind, payload, staff=None):
        command = {"commandId": next(COMMAND_IDS), "type": kind, "deviceId": cls.device,
                   "staffId": staff or cls.ana, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        return cls.program.command("submit_command", {"command": command})["events"]

    @classmethod
    def order(cls, brand, channel, items, staff=None):
        opened = cls.submit("order.open", {"orderType": "take_away", "channel": channel, "brand": brand}, staff)
        order = opened[0]["orderId"]
        lines = []
        for item in items:
            added = cls.submit("item.add", {"orderId": order, "catalogItemId": item, "brand": brand, "qty": 1, "unitPriceMinor": PRICES[item]}, staff)
            lines.append(added[0]["payload"]["orderItemId"])
        return order, lines

    @staticmethod
    def digits(text):
        return "".join(ch for ch in text if ch.isdigit() or ch == "-")

    def tile(self, title, within=None):
        return self.program.driver.execute_script(TILE_VALUE, self.program.find("region", title, within))

    def shoot(self, name):
        program = self.program
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(SIDEWAYS)), what="the layout")
            self.assertEqual(layout["sideways"], [], f"sideways scroll at {width} × {height}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window at {width} × {height}")
            program.grab(f"seeded-{name}-{width}x{height}")

    def pick_range(self, name):
        Select(self.program.find("combobox", "Date range")).select_by_visible_text(name)

    def test_a_day_tab_adds_up_the_seeded_day(self):
        program = self.program
        program.click("tab", "Day")
        counts = dict(program.query("SELECT status, COUNT(*) FROM orders WHERE business_date = ? GROUP BY status", self.today))
        self.assertEqual(sum(counts.values()), 122)
        gross = program.query(LIVE_GROSS, self.today)[0][0] - program.query(DISCOUNTS, self.today)[0][0]
        self.assertGreater(program.query(DISCOUNTS, self.today)[0][0], 0)
        e2e.wait_until(lambda: self.digits(self.tile("Gross revenue")) == str(gross), what="the day's gross")
        self.assertEqual(self.tile("Orders closed"), str(counts["closed"]))
        caption = program.find("region", "Orders closed").text
        self.assertIn(f"{counts['open']} open · {counts['voided']} voided", caption)
        # A tile's info button shows what its figure counts, and hides it again.
        about = program.find("button", "About Gross revenue")
        self.assertEqual(about.get_attribute("aria-expanded"), "false")
        about.click()
        note = program.find("note", None, program.find("region", "Gross revenue"))
        self.assertIn("Everything sold on this business day at item prices", note.text)
        about.click()
        e2e.wait_until(lambda: not program.find_all("note", None, program.find("region", "Gross revenue")), what="the note hidden")
        # The billed totals the orders were paid at, over the orders the database holds closed.
        closed = [row[0] for row in program.query("SELECT id FROM orders WHERE business_date = ? AND status = 'closed'", self.today)]
        self.assertEqual(sorted(closed), sorted(self.billed))
        self.assertEqual(self.digits(self.tile("Average check")), str(round(sum(self.billed.values()) / len(closed))))
        revenue = program.find("region", "Revenue by brand & channel")
        # Two brands on two channels: four rows, so the share view is offered.
        self.assertEqual(len(program.find_all("button", "Share", revenue)), 1)
        Select(program.find("combobox", "All brands", revenue)).select_by_visible_text("Night bar")
        program.wait_text("The filter applies to these revenue rows only.")
        # Each order is of one brand, so its discount comes off that brand's rows.
        for channel in ("bar", "takeaway"):
            lines = program.query(LIVE_GROSS + " AND i.brand = 'night' AND o.channel = ?2", self.today, channel)[0][0]
            off = program.query(DISCOUNTS + " AND o.channel = ?2 AND EXISTS (SELECT 1 FROM order_items x WHERE x.order_id = o.id AND x.brand = 'night')",
                                self.today, channel)[0][0]
            net = lines - off
            # The row's label and amount, whatever spacing the grid gives them.
            self.assertIn(f"Nightbar·{channel}{net // 100}.{net % 100:02d}", re.sub(r"\s+", "", revenue.text.replace(",", ".")))
        self.assertNotIn("Main kitchen", revenue.text.split("The filter applies")[1])
        self.shoot("day")
        Select(program.find("combobox", "All brands", revenue)).select_by_visible_text("All brands")
        self.assertIn("Comps", program.find("region", "Discounts, comps & voids").text)

    def test_b_two_currency_date_holds_money_back(self):
        program = self.program
        program.click("tab", "Day")
        stamps = program.query("SELECT DISTINCT currency FROM orders WHERE business_date = ? ORDER BY 1", self.earlier)
        self.assertEqual([s[0] for s in stamps], ["EUR", "GEL"])
        picker = program.css(".reports-day__head input.date-field")
        program.driver.execute_script(
            "const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
            "set.call(arguments[0], arguments[1]); arguments[0].dispatchEvent(new Event('input', { bubbles: true }));"
            "arguments[0].dispatchEvent(new Event('change', { bubbles: true }));", picker, self.earlier)
        program.wait_text("These days are in two currencies (EUR, GEL) — totals are not summed across a currency change.")
        self.assertEqual(self.tile("Gross revenue"), "—")
        self.assertEqual(self.tile("Average check"), "—")
        self.assertIn("not one currency — see above", program.find("region", "Payments").text)
        self.shoot("day-two-currencies")
        program.driver.execute_script(
            "const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
            "set.call(arguments[0], arguments[1]); arguments[0].dispatchEvent(new Event('input', { bubbles: true }));"
            "arguments[0].dispatchEvent(new Event('change', { bubbles: true }));", picker, self.today)
        e2e.wait_until(lambda: self.tile("Gross revenue") != "—", what="today's money again")

    def test_c_sales_tab_on_the_seeded_day(self):
        program = self.program
        program.click("tab", "Sales")
        self.pick_range("Today")
        sold = program.query(
            "SELECT i.catalog_item_id, SUM(i.qty), SUM(i.line_total_minor) FROM order_items i JOIN orders o ON o.id = i.order_id "
            "WHERE o.business_date = ? AND o.status <> 'voided' AND i.status NOT IN ('voided', 'comped') "
            "GROUP BY i.brand, i.catalog_item_id ORDER BY SUM(i.line_total_minor) DESC, i.catalog_item_id", self.today)
        names = {k: v["name"]["en"] for menu in MENUS.values() for v in menu["brands"][0]["sections"][0]["items"] for k in [v["id"]]}
        expected = [f"Open this item: {names[item]}" for item, _, _ in sold]

        def items():
            card = program.find_all("region", f"{len(sold)} items")
            return [b.get_attribute("aria-label") for b in program.find_all("button", None, card[0])] if card else None

        # The card of the range shown before "Today" may hold as many items in another order: the
        # items are read once the card answers today.
        with contextlib.suppress(AssertionError):
            e2e.wait_until(lambda: items() == expected, what="today's items in the card")
        self.assertEqual(e2e.fresh(items), expected)
        card = program.find_all("region", f"{len(sold)} items")[0]
        self.assertIn(f"{sum(q for _, q, _ in sold)} sold", card.text)
        # The cost of what sold, as each line was costed when its order closed; the bread has none.
        costed = program.query(LIVE_GROSS.replace("COALESCE(SUM(i.line_total_minor), 0)", "COUNT(*), SUM(i.cost_minor)")
                               + " AND i.cost_stamped = 1 AND i.cost_minor IS NOT NULL", self.today)[0]
        self.assertGreater(costed[0], 0)
        money = f"{costed[1] // 100}.{costed[1] % 100:02d}"
        e2e.wait_until(lambda: re.search(rf"Cost of sales {re.escape(money)}\s*€ on {costed[0]} costed lines", program.text()),
                       what="the cost of sales")
        program.wait_text("lines were sold without a cost and are not in the margin.")
        # Across the last seven days the range holds the two-currency date: money is held back.
        self.pick_range("Last 7 days")
        program.wait_text("These days are in two currencies (EUR, GEL)")
        self.pick_range("Today")
        e2e.wait_until(lambda: "These days are in two currencies" not in program.text(), what="one currency again")
        self.shoot("sales")

    def test_d_staff_tab_on_the_seeded_day(self):
        program = self.program
        program.click("tab", "Staff")
        self.pick_range("Today")
        card = program.find("region", "Sales by staff member")
        e2e.wait_until(lambda: all(name in card.text for name in ("Ana", "Cy", "Di")), what="three people's sales")
        hours = program.find("region", "Hours")
        e2e.wait_until(lambda: all(name in hours.text for name in ("Ana", "Cy", "Di")), what="three people's hours")
        self.shoot("staff")

    def test_e_trends_tab_on_the_seeded_day(self):
        program = self.program
        program.click("tab", "Trends")
        self.pick_range("Today")
        # By day, the lines net of their own discounts; an order's discount is not taken off here.
        gross = program.query(LIVE_GROSS, self.today)[0][0] - program.query(DISCOUNTS + " AND d.order_item_id IS NOT NULL", self.today)[0][0]
        e2e.wait_until(lambda: self.digits(self.tile("Gross revenue")) == str(gross), what="the range's gross")
        tips = program.query("SELECT SUM(t.tip_minor) FROM tenders t JOIN orders o ON o.id = t.order_id WHERE o.business_date = ?", self.today)[0][0]
        self.assertEqual(self.digits(self.tile("Tips")), str(tips))
        program.find("region", "Discounts, comps & voids by day")
        # The weekday pattern is a bar per weekday; today, still being traded, counts in none.
        bars = program.driver.execute_script(
            "return [...document.querySelectorAll('svg[aria-label=\"Weekday pattern (average)\"] title')].map((t) => t.textContent)")
        self.assertEqual(len(bars), 7)
        self.assertTrue(all(b.endswith(": —") for b in bars), bars)
        self.shoot("trends")

    def test_f_service_tab_on_the_seeded_day(self):
        program = self.program
        program.click("tab", "Service")
        program.find("region", "Kitchen times by station")
        room = program.find("region", "How full the room got")
        # Two parties of 2 and 3 seated together in 40 seats.
        e2e.wait_until(lambda: self.tile("Peak guests", room) == "5", what="the peak of the room")
        self.assertIn("13% of 40 seats", program.find("region", "Peak guests", room).text)
        turns = program.find("region", "Table turns")
        for name in ("Window", "Long table"):
            self.assertIn(name, turns.text)
        self.shoot("service")

    def test_g_log_tab_on_the_seeded_day(self):
        program = self.program
        program.click("tab", "Log")
        self.pick_range("Today")
        events = program.query("SELECT COUNT(*) FROM order_events WHERE business_date = ?", self.today)[0][0]
        self.assertLess(events, 1000)  # under the log's row limit: every one is listed
        program.wait_text(f"{events} events · Today")
        self.shoot("log")


if __name__ == "__main__":
    e2e.main()
