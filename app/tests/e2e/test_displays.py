#!/usr/bin/env python3
"""The guest-facing windows on the real program: the till's launcher opens the customer display
once and brings it back to the front after; the display follows a till that rings up, pays and
closes an order; the pickup board lists a numbered take-away order while the kitchen prepares it
and moves it to "Ready for pickup" once the kitchen window bumps every ticket."""
import hashlib
import json
import re
import subprocess
import time

import program as e2e

PIN = "2580"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
VENUE = "Harbour Café"

MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 1000, "taxRate": "std"},
    {"id": "wine", "name": {"en": "Wine"}, "priceMinor": 800, "taxRate": "std"},
    {"id": "bread", "name": {"en": "Bread"}, "priceMinor": 300, "taxRate": "std", "modifications": [
        {"slug": "extras", "label": "Extras", "type": "choose-any",
         "options": [{"slug": "cheese", "label": "Cheese", "priceDeltaMinor": 150}]}]},
]}]}]}

SETTINGS = [
    ["tax.rates", '[{"id":"std","bp":2000}]'],
    ["venue.name", VENUE],
    ["displays.orderDisplay", '{"enabled":true}'],
    ["displays.pickupBoard", '{"enabled":true}'],
    ["charges", '[{"id":"svc","label":"Service","basis":"percent","percentBp":1000,"channels":["dine_in"]}]'],
    ["stations", '[{"id":"grill"},{"id":"bar"}]'],
    ["routing", '[{"match":{"catalogItemId":"soup"},"stationId":"grill"},'
                '{"match":{"catalogItemId":"wine"},"stationId":"bar"}]'],
]


CHEESE = {"groupId": "extras", "modifierId": "cheese", "name": "Cheese", "priceDeltaMinor": 150, "kind": "add"}


def amount(minor):
    """An amount as the screens write it in the default currency's digits."""
    return f"{minor // 100}.{minor % 100:02d}"


class Displays(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.ana = program.seed_venue("Ana", PROOF, SETTINGS, MENU)
        cls.device = program.command("get_display_source_id")
        assert cls.device, cls.device
        cls.commands = 0
        cls.submit_as(cls, "register.open", {"openingFloatMinor": 10000})
        # The launcher is on the signed-in screen: Ana signs in there as staff do.
        program.command("report_presence", {"staffId": None})
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.find("heading", "No open order")

    def submit_as(self, kind, payload, actor=None, device=None):
        """A command through the driven window's bridge; its stored events."""
        Displays.commands += 1
        command = {"commandId": f"e2e-{Displays.commands}", "type": kind, "deviceId": device or self.device,
                   "staffId": actor or self.ana, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        answer = self.program.command("submit_command", {"command": command})
        if not answer["events"]:
            raise AssertionError(f"{kind} stored no event: {answer}")
        return answer["events"]

    def reported(self):
        """The order the master was last told the display shows, or None (read in the main window)."""
        self.program.switch_to("main")
        rows = [r["orderId"] for r in self.program.command("list_display_showing") if r["deviceId"] == self.device]
        return rows[0] if rows else None

    def launch(self, name, label):
        """Taps a launcher entry in "main" and waits for its window to boot."""
        program = self.program
        program.switch_to("main")
        program.click("button", name)
        e2e.wait_until(lambda: label in program.command("plugin:window|get_all_windows"), what=f"the window {label}")
        program.switch_to(label)
        program.wait_booted()

    def open_order(self, order_type, channel, *items):
        self.program.switch_to("main")
        order = self.submit_as("order.open", {"orderType": order_type, "channel": channel, "brand": "main"})[0]["orderId"]
        for item, price in items:
            self.submit_as("item.add", {"orderId": order, "catalogItemId": item, "brand": "main", "qty": 1,
                                        "unitPriceMinor": price})
        return order

    def tap(self, name):
        """Clicks a button of "main" by name, finding it again if a repaint replaced it."""
        self.program.switch_to("main")
        self.program.click("button", name)

    def left_of_texts(self, *texts):
        """Where each text starts on screen, in pixels from the left."""
        return self.program.driver.execute_script("""
            const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
            const nodes = [];
            while (walker.nextNode()) nodes.push(walker.currentNode);
            return arguments[0].map((text) => {
              const node = nodes.find((n) => n.data.trim() === text);
              const range = document.createRange();
              range.selectNodeContents(node);
              return range.getBoundingClientRect().left;
            });""", list(texts))

    def configure(self, entries):
        self.program.switch_to("main")
        self.program.command("set_venue_config_as", {"actorStaffId": self.ana, "entries": entries})

    def order_display(self, **settings):
        self.configure([["displays.orderDisplay", json.dumps({"enabled": True, **settings})]])

    def till_new_order(self, before):
        """"New order" on the till, with no questions asked; the new order's id."""
        program = self.program
        program.switch_to("main")
        program.click_first("button", "New order")
        return e2e.wait_until(lambda: [r[0] for r in program.query("SELECT id FROM orders") if r[0] not in before],
                              what="the till's new order")[0]

    def pay(self, order, extra=0):
        self.program.switch_to("main")
        total = self.program.command("get_order", {"orderId": order})["totalMinor"]
        self.submit_as("tender.apply", {"orderId": order, "method": "cash", "amountMinor": total + extra})
        return total

    def test_customer_display_opens_once_and_follows_the_till(self):
        program = self.program
        self.launch("Customer display", "display-order")
        program.wait_text(VENUE)
        # A second tap brings the open window back instead of opening another.
        program.switch_to("main")
        program.click("button", "Customer display")
        windows = program.command("plugin:window|get_all_windows")
        self.assertEqual(windows.count("display-order"), 1, windows)
        self.assertEqual(len(program.driver.window_handles), len(windows))

        # The till points the display at an order, as its focus publisher does, and rings it up.
        order = self.open_order("dine_in", "dine_in", ("soup", 1000))
        self.assertEqual(program.command("set_display_focus", {"orderId": order}),
                         {"deviceId": self.device, "orderId": order})
        view = program.command("get_order", {"orderId": order})
        program.switch_to("display-order")
        program.wait_text("1× Soup")
        shown = program.text()
        self.assertIn("Service · 10% of subtotal", shown)
        self.assertRegex(shown, rf"Total\s*\S*{re.escape(amount(view['totalMinor']))}")
        inner = program.driver.execute_script("return [window.innerWidth, window.innerHeight]")

        # The display says what it shows, with its window's size, to whoever asks the master.
        program.switch_to("main")
        e2e.wait_until(lambda: {"deviceId": self.device, "orderId": order, "viewportW": inner[0],
                                "viewportH": inner[1]} in program.command("list_display_showing"),
                       what="the display's showing report")

        # Paid in cash with 6.00 over: thanks and the change, then idle again by itself.
        total = self.pay(order, extra=600)
        program.switch_to("display-order")
        program.wait_text("Thank you!")
        self.assertIn(amount(total), program.text())
        self.assertRegex(program.text(), rf"Change\s*\S*{re.escape(amount(600))}")
        e2e.wait_until(lambda: "Thank you!" not in program.text() and VENUE in program.text(), what="idle again")
        self.assertEqual(program.query("SELECT status FROM orders WHERE id = ?", order), [("closed",)])

        # The next guest's order, focused while the thanks still show, stays past the thanks' 8 s.
        paid = self.open_order("dine_in", "dine_in", ("wine", 800))
        program.command("set_display_focus", {"orderId": paid})
        program.switch_to("display-order")
        program.wait_text("1× Wine")
        self.pay(paid)
        program.switch_to("display-order")
        program.wait_text("Thank you!")
        following = self.open_order("dine_in", "dine_in", ("soup", 1000))
        program.command("set_display_focus", {"orderId": following})
        program.switch_to("display-order")
        program.wait_text("1× Soup")
        shown = time.monotonic()
        e2e.wait_until(lambda: self.reported() == following, what="the following order reported")
        reported = time.monotonic()
        program.switch_to("display-order")
        time.sleep(max(0.0, 9 - (time.monotonic() - shown)))
        self.assertIn("1× Soup", program.text())
        # The master forgets a report after 14 s: still listed later, the display has reported again.
        time.sleep(max(0.0, 16 - (time.monotonic() - reported)))
        self.assertEqual(self.reported(), following)
        program.switch_to("main")
        self.submit_as("order.void", {"orderId": following, "reason": "test"})

    def test_the_till_drives_the_display_and_shows_cd(self):
        program = self.program
        self.launch("Customer display", "display-order")
        program.switch_to("main")
        program.command("set_venue_config_as", {"actorStaffId": self.ana, "entries": [
            ["service.manualOrderTypes", '["dine_in"]'], ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"],
            ["brands", '[{"slug":"main","name":"Main"}]']]})
        before = {row[0] for row in program.query("SELECT id FROM orders")}
        program.click_first("button", "New order")
        order = e2e.wait_until(lambda: [r[0] for r in program.query("SELECT id FROM orders") if r[0] not in before],
                               what="the till's new order")[0]
        # The till's own focus publisher points the display at the order it shows.
        e2e.wait_until(lambda: program.command("get_display_focus", {"deviceId": self.device}) == order,
                       what="the till's focus")
        program.click("button", "Soup")
        e2e.wait_until(lambda: program.query("SELECT COUNT(*) FROM order_items WHERE order_id = ?", order)[0][0] == 1,
                       what="the line stored")
        program.switch_to("display-order")
        program.wait_text("1× Soup")
        # While the guest sees it, the till's header carries the badge that opens the mirror.
        program.switch_to("main")
        program.find("button", "Shown on the customer display", seconds=15)

        # The mirror: enough lines for the guest's list to scroll.
        for _ in range(40):
            self.submit_as("item.add", {"orderId": order, "catalogItemId": "wine", "brand": "main", "qty": 1,
                                        "unitPriceMinor": 800})
        program.switch_to("display-order")
        lines = lambda: program.find("list", None)
        e2e.wait_until(lambda: len(program.find_all("listitem", None, lines())) >= 41, what="the lines on the display")
        # A new line scrolls the guest's list to its end; the mirror's scroll comes after that.
        off_end = "const l = arguments[0]; return Math.abs(l.scrollTop - (l.scrollHeight - l.clientHeight));"
        e2e.wait_until(lambda: program.driver.execute_script(off_end, lines()) <= 1, what="the guest's list at its end")
        guest_width = program.driver.execute_script("return arguments[0].getBoundingClientRect().width", lines())
        program.switch_to("main")
        showing = next(s for s in program.command("list_display_showing") if s["orderId"] == order)
        program.click("button", "Shown on the customer display")
        mirror = program.find("dialog", "Customer display")
        inner_height = program.driver.execute_script("return window.innerHeight")
        scale = min(600 / showing["viewportW"], round(0.65 * inner_height) / showing["viewportH"])
        mirrored = e2e.wait_until(lambda: [
            l for l in program.find_all("list", None, mirror) if len(program.find_all("listitem", None, l)) >= 41],
            what="the guest's lines in the mirror")[0]
        # The guest's view is laid out at the display's own size, then scaled down as a whole.
        self.assertAlmostEqual(program.driver.execute_script(
            "return arguments[0].getBoundingClientRect().width", mirrored), guest_width * scale, delta=1)
        program.driver.execute_script(
            "arguments[0].scrollTop = 0.5 * (arguments[0].scrollHeight - arguments[0].clientHeight)", mirrored)
        program.switch_to("display-order")
        off_half = "const l = arguments[0]; return Math.abs(l.scrollTop - 0.5 * (l.scrollHeight - l.clientHeight));"
        e2e.wait_until(lambda: program.driver.execute_script(off_half, lines()) <= 1, what="the guest's list at half")
        program.switch_to("main")
        program.click("button", "Close", program.find("dialog", "Customer display"))

    def shown_rows(self):
        """The guest's rows as the display draws them: each label with its amount in minor units."""
        program = self.program
        program.switch_to("display-order")
        rows = program.driver.execute_script("""
            return [...document.querySelectorAll('.display-order__row')].map((row) => {
              const spans = [...row.children].filter((c) => c.tagName === 'SPAN');
              return [spans[0].innerText.trim(), spans[spans.length - 1].innerText.trim()];
            });""")
        def minor(text):
            digits = re.sub(r"[^0-9.]", "", text)
            return (-1 if "−" in text else 1) * int(round(float(digits) * 100))
        return [(label, minor(shown)) for label, shown in rows]

    def test_the_guests_rows_add_up_to_the_total_with_a_discount_and_a_comp(self):
        program = self.program
        self.launch("Customer display", "display-order")
        order = self.open_order("dine_in", "dine_in", ("soup", 1000), ("wine", 800), ("bread", 300))
        wine = program.query("SELECT id FROM order_items WHERE order_id = ? AND catalog_item_id = 'wine'", order)[0][0]
        self.submit_as("item.comp", {"orderItemId": wine, "reason": "Birthday"})
        self.submit_as("discount.apply", {"orderId": order, "kind": "percent", "value": 1000, "reason": "Regular guest"})
        program.command("set_display_focus", {"orderId": order})
        program.switch_to("display-order")
        program.wait_text("order 10% (Regular guest)")
        rows = self.shown_rows()
        labels = [label for label, _ in rows]
        self.assertIn("− Comped", labels)
        self.assertIn("Service · 10% of subtotal", labels)
        # The lines, the discount, the comp and the charge come to the total shown, which is the order's.
        shown_total = dict(rows)["Total"]
        self.assertEqual(sum(amount for label, amount in rows if label != "Total"), shown_total)
        program.switch_to("main")
        self.assertEqual(program.command("get_order", {"orderId": order})["totalMinor"], shown_total)
        self.assertEqual(program.query("SELECT kind, value FROM discounts WHERE order_id = ? AND removed = 0", order), [("percent", 1000)])
        self.assertEqual(program.query("SELECT status FROM order_items WHERE id = ?", wine), [("comped",)])
        # The guest's window in front, for the picture.
        program.click("button", "Customer display")
        e2e.wait_until(lambda: self.focused_title() == "Customer display", what="the guest's window in front")
        self.assertTrue(self.program.grab("guest-display-discount-and-comp").stat().st_size > 0)
        self.submit_as("order.void", {"orderId": order, "reason": "test"})

    def test_a_part_of_an_even_split_says_what_it_is_a_share_of(self):
        program = self.program
        self.launch("Customer display", "display-order")
        order = self.open_order("dine_in", "dine_in", ("soup", 1000), ("wine", 800))
        total = program.command("get_order", {"orderId": order})["totalMinor"]
        shares = [total // 3 + (1 if i < total % 3 else 0) for i in range(3)]
        self.submit_as("order.split_orders", {"orderId": order, "children": [{"amountMinor": a} for a in shares]})
        number = program.query("SELECT order_number FROM orders WHERE id = ?", order)[0][0]
        part = program.query("SELECT id FROM orders WHERE parent_order_id = ? AND order_number_suffix = 1", order)[0][0]
        program.command("set_display_focus", {"orderId": part})
        program.switch_to("display-order")
        program.wait_text("1 of 3 · even split")
        shown = program.text()
        self.assertIn(f"Share of #{number} · 1 of 3 · even split", shown)
        self.assertEqual((shown.count("1× Soup"), shown.count("1× Wine"), shown.count("Share of")), (1, 1, 1), shown)
        self.assertEqual(sum(amount for label, amount in self.shown_rows() if label != "Total"), shares[0])
        program.switch_to("main")
        self.submit_as("order.unsplit_orders", {"orderId": part})

    def test_pickup_board_follows_the_kitchen(self):
        program = self.program
        self.launch("Pickup board", "display-pickup")
        self.launch("Kitchen screen", "kds")

        dine_in = self.open_order("dine_in", "dine_in", ("soup", 1000))
        take_away = self.open_order("take_away", "takeaway", ("soup", 1000), ("wine", 800))
        for order in (dine_in, take_away):
            self.submit_as("order.send", {"orderId": order})
        numbers = {o: str(program.command("get_order", {"orderId": o})["orderNumber"]) for o in (dine_in, take_away)}
        number = numbers[take_away]

        def on_board(column):
            program.switch_to("display-pickup")
            return e2e.fresh(
                lambda: [tile.text for tile in program.find_all("listitem", None, program.find("region", column))],
                what=f"the {column} column")

        e2e.wait_until(lambda: number in on_board("Preparing"), what="the number under Preparing")
        self.assertNotIn(numbers[dine_in], on_board("Preparing") + on_board("Ready for pickup"))

        # The kitchen window bumps both stations' tickets to ready, as the kitchen actor.
        program.switch_to("kds")
        tickets = [t for t in program.command("get_kds_tickets", {"station": None, "includeServed": False})
                   if t["orderId"] == take_away]
        self.assertEqual(sorted(t["station"] for t in tickets), ["bar", "grill"])
        self.submit_as("ticket.bump", {"ticketId": tickets[0]["id"], "to": "ready"}, actor="kds", device="kds")
        # One station ready is not the order ready. An order sent after the bump makes the board load
        # again: once that order shows, the board has read the bump too.
        later = self.open_order("take_away", "takeaway", ("wine", 800))
        self.submit_as("order.send", {"orderId": later})
        later_number = str(program.command("get_order", {"orderId": later})["orderNumber"])
        e2e.wait_until(lambda: later_number in on_board("Preparing"), what="the later order under Preparing")
        self.assertIn(number, on_board("Preparing"))
        self.assertNotIn(number, on_board("Ready for pickup"))
        program.switch_to("kds")
        self.submit_as("ticket.bump", {"ticketId": tickets[1]["id"], "to": "ready"}, actor="kds", device="kds")
        e2e.wait_until(lambda: number in on_board("Ready for pickup"), what="the number under Ready for pickup")
        self.assertNotIn(number, on_board("Preparing"))
        self.assertEqual(sorted(program.query(
            "SELECT status FROM kds_tickets WHERE order_id = ?", take_away)), [("ready",), ("ready",)])

        # Collected and paid: the order leaves the board at the next load.
        self.pay(take_away)
        e2e.wait_until(lambda: number not in on_board("Ready for pickup"), what="the collected order to leave")

    def focused_title(self):
        """The title of the program's window that holds the X input focus (no window manager runs)."""
        program = self.program
        focus = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=program.env, capture_output=True,
                               text=True, timeout=10)
        return focus.stdout.strip()

    def test_r_a_window_opened_from_the_till_has_a_way_back_to_it(self):
        program = self.program
        for name, label in (("Kitchen screen", "kds"), ("Customer display", "display-order")):
            with self.subTest(window=label):
                self.launch(name, label)
                e2e.wait_until(lambda: self.focused_title() == name, what=f"the {label} window in front")
                program.click("button", "Back to the till")
                e2e.wait_until(lambda: self.focused_title() == "Corvanto POS", what="the till in front again")
                self.tap(name)
                e2e.wait_until(lambda: self.focused_title() == name, what=f"the {label} window in front again")
                program.switch_to(label)
                program.driver.execute_script("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
                e2e.wait_until(lambda: self.focused_title() == "Corvanto POS", what="Escape taking the way back")

    def test_reports_follow_the_till_from_order_to_order(self):
        program = self.program
        # Settings first: a settings change makes every window read them again.
        self.configure([["service.manualOrderTypes", '["dine_in"]'], ["service.askCustomerName", "false"],
                        ["orders.askGuestCount", "false"],
                        ["brands", '[{"slug":"main","name":"Main"}]']])
        self.launch("Customer display", "display-order")

        reported = self.reported
        # Each step holds until the next tap, so the master's record is read in every state in turn.
        known = {row[0] for row in program.query("SELECT id FROM orders")}
        first = self.till_new_order(known)
        self.tap("Soup")
        e2e.wait_until(lambda: reported() == first, what="the first order reported")
        # The next order is empty, so the guest sees the idle screen until its first line.
        second = self.till_new_order(known | {first})
        e2e.wait_until(lambda: reported() is None, what="nothing reported while the new order is empty")
        program.switch_to("display-order")
        e2e.wait_until(lambda: "1× Soup" not in program.text() and VENUE in program.text(),
                       what="the idle screen for the empty order")
        self.tap("Soup")
        e2e.wait_until(lambda: reported() == second, what="the second order reported")
        # That the report outlives the master's 14 s by being sent again is judged in
        # test_customer_display_opens_once_and_follows_the_till, during its wait past the thanks.

    def test_shown_lines_and_orders_follow_the_display_settings(self):
        program = self.program
        self.launch("Customer display", "display-order")
        order = self.open_order("dine_in", "dine_in", ("soup", 1000))
        self.submit_as("item.add", {"orderId": order, "catalogItemId": "bread", "brand": "main", "qty": 1,
                                    "unitPriceMinor": 300, "modifiers": [CHEESE]})
        program.command("set_display_focus", {"orderId": order})
        program.switch_to("display-order")
        program.wait_text("+ Cheese")
        self.assertGreater(*self.left_of_texts("+ Cheese", "Bread"), "the modifier is indented under its line")

        self.order_display(showModifiers=False)
        program.switch_to("display-order")
        e2e.wait_until(lambda: "+ Cheese" not in program.text(), what="the modifier hidden")
        self.assertIn("1× Bread", program.text())

        # Only dine-in shown: a take-away order focused leaves the guest screen idle.
        self.order_display(orderTypes=["dine_in"])
        away = self.open_order("take_away", "takeaway", ("soup", 1000))
        program.command("set_display_focus", {"orderId": away})
        program.switch_to("display-order")
        e2e.wait_until(lambda: "Bread" not in program.text() and VENUE in program.text(), what="the idle screen")
        program.switch_to("main")
        program.command("set_display_focus", {"orderId": order})
        program.switch_to("display-order")
        program.wait_text("1× Bread")

        # Voided while shown: straight back to idle, without the thanks a paid order gets.
        program.switch_to("main")
        self.submit_as("order.void", {"orderId": order, "reason": "left"})
        program.switch_to("display-order")
        e2e.wait_until(lambda: "1× Soup" not in program.text(), what="the voided order gone")
        self.assertIn(VENUE, program.text())
        self.assertNotIn("Thank you!", program.text())
        self.order_display()

    def test_an_unknown_display_kind_shows_the_normal_screen(self):
        program = self.program
        program.switch_to("main")
        go = "location.replace(location.pathname + arguments[0])"
        program.driver.execute_script(go, "?display=menu")
        try:
            e2e.wait_until(lambda: program.driver.execute_script("return location.search") == "?display=menu",
                           what="the address with ?display=menu")
            program.wait_booted()
            # The main window's screen after a reload: Ana, restored, locked behind her PIN.
            program.find("button", "Unlock")
            self.assertNotIn("not available in this build", program.text())
            self.assertNotIn("This display is switched off", program.text())
        finally:
            program.driver.execute_script(go, "")
            e2e.wait_until(lambda: program.driver.execute_script("return location.search") == "", what="the address")
            program.wait_booted()
            for digit in PIN:
                program.click("button", digit)
            program.click("button", "Unlock")
            program.find("button", "Sign out")

    def test_y_the_camera_wall_has_its_entry_once_enabled(self):
        """The camera wall's entry joins the launcher's compact row, short "CW" and named "Camera
        wall", when the venue enables the wall, and opens the wall's window once."""
        program = self.program
        program.switch_to("main")
        self.assertEqual(program.find_all("button", "Camera wall"), [])
        self.configure([["displays.cameraWall", '{"enabled":true}']])
        self.addCleanup(self.configure, [["displays.cameraWall", '{"enabled":false}']])
        entry = program.find("button", "Camera wall")
        self.assertEqual(entry.get_attribute("title"), "Camera wall")
        self.assertIn("CW", entry.text)
        # Four entries wrap inside the rail rather than widen it, unfolded at either size.
        size = program.driver.get_window_size()
        for width, height in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            within = program.driver.execute_script(
                "const rail = document.getElementById('app-rail'), row = document.querySelector('.display-launcher');"
                "return [rail.scrollWidth <= rail.clientWidth, row.getBoundingClientRect().right <= rail.getBoundingClientRect().right,"
                " row.querySelectorAll('button').length];")
            self.assertEqual(within, [True, True, 4], f"the launcher inside the rail at {width} × {height}")
        program.driver.set_window_size(size["width"], size["height"])
        self.assertEqual(json.loads(program.query("SELECT value FROM venue_config WHERE key = 'displays.cameraWall'")[0][0]),
                         {"enabled": True})
        self.launch("Camera wall", "display-cameras")
        self.assertEqual(program.driver.execute_script("return location.search"), "?display=cameras")
        # The wall itself, with no camera to show at this venue.
        e2e.wait_until(lambda: any(words in program.text() for words in (
            "Cameras are switched off at this venue.", "No cameras yet")), what="the camera wall")
        self.tap("Camera wall")
        windows = program.command("plugin:window|get_all_windows")
        self.assertEqual(windows.count("display-cameras"), 1, windows)

    def test_z_switching_the_order_display_off(self):
        program = self.program
        self.launch("Customer display", "display-order")
        order = self.till_new_order({row[0] for row in program.query("SELECT id FROM orders")})
        e2e.wait_until(lambda: program.command("get_display_focus", {"deviceId": self.device}) == order,
                       what="the till's focus")
        self.configure([["displays.orderDisplay", '{"enabled":false}']])
        # The till takes its focus back, so the display cannot show this order when it is switched on again.
        e2e.wait_until(lambda: program.command("get_display_focus", {"deviceId": self.device}) is None,
                       what="the focus cleared")
        e2e.wait_until(lambda: not program.find_all("button", "Customer display"), what="the launcher entry gone")
        program.find("button", "Pickup board")
        program.switch_to("display-order")
        program.wait_text("This display is switched off. A manager can enable it on the master under Settings → Displays.")
        self.order_display()
        program.switch_to("main")
        program.find("button", "Customer display")

    def test_pickup_board_lets_ready_orders_expire(self):
        program = self.program
        self.configure([["displays.pickupBoard", '{"enabled":true,"readyExpiryMinutes":0.05}']])
        self.launch("Pickup board", "display-pickup")
        order = self.open_order("take_away", "takeaway", ("soup", 1000))
        self.submit_as("order.send", {"orderId": order})
        number = str(program.command("get_order", {"orderId": order})["orderNumber"])
        for ticket in program.command("get_kds_tickets", {"station": None, "includeServed": False}):
            if ticket["orderId"] == order:
                self.submit_as("ticket.bump", {"ticketId": ticket["id"], "to": "ready"})

        def ready():
            program.switch_to("display-pickup")
            return e2e.fresh(lambda: [
                tile.text for tile in program.find_all("listitem", None, program.find("region", "Ready for pickup"))],
                what="the ready column")

        e2e.wait_until(lambda: number in ready(), what="the number ready")
        time.sleep(3.5)
        # Any order's change makes the board load again; by then the ready number has expired.
        self.open_order("dine_in", "dine_in", ("soup", 1000))
        e2e.wait_until(lambda: number not in ready(), what="the expired number to leave")
        self.assertEqual(program.query("SELECT status FROM orders WHERE id = ?", order), [("open",)])
        self.configure([["displays.pickupBoard", '{"enabled":true}']])


if __name__ == "__main__":
    e2e.main()
