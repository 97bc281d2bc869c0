#!/usr/bin/env python3
"""The kitchen display and the till's kitchen services on the real program: "main", signed in as
Ana, rings up and sends through its own bridge; the "kds" window, opened at "/?kds=1", moves the
tickets on by clicks and keys; what was stored is read from corvanto.db afterwards."""
import hashlib
import itertools
import json
import time

import program as e2e
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

PIN = "2580"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
BEN_PIN = "1357"
BEN_PROOF = hashlib.sha256(BEN_PIN.encode()).hexdigest()

MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500, "taxRate": "std"},
    {"id": "burger", "name": {"en": "Burger"}, "priceMinor": 1200, "taxRate": "std"},
    {"id": "beer", "name": {"en": "Beer"}, "priceMinor": 400, "taxRate": "std"},
    {"id": "cheese", "name": {"en": "Cheese"}, "priceMinor": 2000, "taxRate": "std", "soldBy": "kg"},
]}]}]}
PRICES = {"soup": 500, "burger": 1200, "beer": 400, "cheese": 2000}
STATIONS = [{"id": "grill", "name": "Grill"}, {"id": "bar", "name": "Bar"}]
ROUTING = [{"match": {"catalogItemId": "beer"}, "stationId": "bar"}]
CHANNELS = {"dine_in": "dine_in", "take_away": "takeaway"}


class Kitchen(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        # The desktop's notification service, which the till's kitchen calls post to.
        cls.fake = program.fake_notifications()
        cls.ana = program.add_staff("Ana", "owner", PROOF)
        program.sign_window_in(cls.ana, PROOF)
        cls.ben = program.add_staff("Ben", "owner", BEN_PROOF)
        cls.set_config([["tax.rates", '[{"id":"std","bp":2000}]'], ["stations", json.dumps(STATIONS)],
                        ["routing", json.dumps(ROUTING)]])
        program.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
        cls.device = program.command("get_display_source_id")
        # What the till itself names as its device: the profile's id, else the master's.
        cls.till_device = (program.command("get_device_profile") or {}).get("deviceId") or "master"
        cls.commands = itertools.count(1)
        # Ana signs "main" in on its roster, so that the till's services run for her. (A new start
        # rather than a reload: the page reads its roster when it starts.)
        program.restart()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()
        program.open_kitchen_window()

    @classmethod
    def set_config(cls, entries):
        cls.program.switch_to("main")
        cls.program.command("set_venue_config_as", {"actorStaffId": cls.ana, "entries": entries})

    # ---- "main" -----------------------------------------------------------------------------

    def submit(self, kind, payload, staff=None):
        """A command from "main" as Ana (or another member signed in there); its events."""
        self.program.switch_to("main")
        command = {"commandId": f"e2e-kitchen-{next(self.commands)}", "type": kind, "deviceId": self.device,
                   "staffId": staff or self.ana, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        answer = self.program.command("submit_command", {"command": command})
        self.assertTrue(answer["events"], kind)
        return answer["events"]

    def ring_up(self, items, order_type="dine_in", staff=None, measured=None):
        """Opens an order with these catalog items, one line each, and sends it; (order id, number, line ids).
        `measured` maps an item to its amount in thousandths."""
        order = self.submit("order.open", {"orderType": order_type, "channel": CHANNELS[order_type], "brand": "main"},
                            staff)[0]["orderId"]
        lines = []
        for item in items:
            payload = {"orderId": order, "catalogItemId": item, "brand": "main", "qty": 1, "unitPriceMinor": PRICES[item]}
            if measured and item in measured:
                payload["qtyMilli"] = measured[item]
            event = self.submit("item.add", payload, staff)[0]
            lines.append(event["payload"]["orderItemId"])
        self.submit("order.send", {"orderId": order}, staff)
        number = self.program.command("get_order", {"orderId": order})["orderNumber"]
        return order, number, lines

    def stored(self, kind, order):
        return self.program.query(
            "SELECT actor_staff_id, device_id FROM order_events WHERE type = ? AND order_id = ? ORDER BY seq", kind, order)

    # ---- "kds" ------------------------------------------------------------------------------

    def card(self, lane, number):
        self.program.switch_to("kds")
        return self.program.find("group", f"{lane}: #{number}")

    def gone(self, lane, number):
        self.program.switch_to("kds")
        e2e.wait_until(lambda: not self.program.find_all("group", f"{lane}: #{number}"), what=f"{lane} #{number} to go")

    def lane_order(self, lane):
        """The names of a lane's cards, top to bottom."""
        self.program.switch_to("kds")
        region = self.program.find("region", lane)
        return [card.get_attribute("aria-label") for card in self.program.find_all("group", None, region)]

    # ---- cases ------------------------------------------------------------------------------

    def test_1_a_ticket_moves_through_the_lanes_by_clicks(self):
        program = self.program
        order, n, _ = self.ring_up(["soup", "soup", "burger"])
        card = self.card("New", n)
        program.click("button", "Start all", card)
        e2e.wait_until(lambda: self.stored("ticket.bumped", order), what="the bump stored")
        self.assertEqual(self.stored("ticket.bumped", order), [("kds", "kds")])
        card = self.card("In progress", n)
        self.gone("New", n)

        program.click("button", "Ready: Burger", card)
        ready = self.card("Ready", n)
        card = self.card("In progress", n)
        # Neither card holds the whole ticket, so neither offers the whole ticket's Undo.
        self.assertFalse(program.find_all("button", "Undo", card))
        self.assertFalse(program.find_all("button", "Undo", ready))
        program.find("button", "Served", ready)

        program.click("button", "Ready all", card)
        self.gone("In progress", n)
        program.click("button", "Served all", self.card("Ready", n))
        self.gone("Ready", n)
        self.assertEqual(program.query("SELECT status FROM kds_tickets WHERE order_id = ?", order), [("served",)])

        # A take-away order is handed over.
        order, n, _ = self.ring_up(["soup", "burger"], order_type="take_away")
        program.click("button", "Start all", self.card("New", n))
        program.click("button", "Ready all", self.card("In progress", n))
        program.click("button", "All handed over", self.card("Ready", n))
        self.gone("Ready", n)

    def press(self, key):
        self.program.switch_to("kds")
        self.program.driver.execute_script("document.activeElement?.blur()")
        self.type(key)

    def inner(self, element):
        return self.program.driver.execute_script("return arguments[0].innerText", element)

    def type(self, key):
        ActionChains(self.program.driver).send_keys(key).perform()

    def test_2_keys_and_the_key_map(self):
        program = self.program
        order, n, _ = self.ring_up(["soup"])
        self.card("New", n)
        e2e.wait_until(lambda: self.lane_order("New") == [f"New: #{n}"], what="one card to start")
        self.press(Keys.HOME)
        self.press(Keys.ENTER)
        self.card("In progress", n)

        # The bump key changed to B in the settings: Enter no longer bumps.
        program.click("button", "Screen settings")
        dialog = program.find("dialog", "Screen settings")
        program.click("button", "Change Bump (the ticket's main button)", dialog)
        self.type("b")
        e2e.wait_until(lambda: "Bump (the ticket's main button)\nB\n" in self.inner(dialog), what="B shown")
        program.click("button", "Change Next ticket", dialog)
        self.type(Keys.ARROW_LEFT)
        program.wait_text("← already does Previous ticket.")
        program.click("button", "Close", dialog)
        e2e.wait_until(lambda: program.storage().get("user_preferences", {}).get("pages", {}).get("kds", {}).get("keyMap")
                       == {"bump": ["KeyB"]}, what="the key map saved by main")
        self.press(Keys.HOME)
        self.press(Keys.ENTER)
        self.press("b")
        self.card("Ready", n)
        # Start, then B: the Enter between them bumped nothing.
        self.assertEqual(len(self.stored("ticket.bumped", order)), 2)

        program.click("button", "Screen settings")
        dialog = program.find("dialog", "Screen settings")
        program.click("button", "Reset keys", dialog)
        e2e.wait_until(lambda: not program.find("button", "Reset keys", dialog).is_enabled(), what="the map removed")
        program.click("button", "Close", dialog)
        self.press(Keys.HOME)
        self.press(Keys.ENTER)
        self.gone("Ready", n)

        # Enter on a focused "Order details" opens it and bumps nothing.
        order, n, _ = self.ring_up(["burger"])
        card = self.card("New", n)
        self.press(Keys.HOME)
        button = program.find("button", "Order details", card)
        program.driver.execute_script("arguments[0].focus()", button)
        self.type(Keys.ENTER)
        dialog = program.find("dialog", "Order details")
        program.click("button", "Close", dialog)
        self.card("New", n)
        self.assertEqual(self.stored("ticket.bumped", order), [])

    def test_3_undo_within_the_grace_time_only(self):
        program = self.program
        # A grace time no loaded machine's slow clicks outlast, then one that the case waits out.
        self.set_config([["stations.bumpGraceSeconds", "10"]])
        order, n, _ = self.ring_up(["burger"])
        program.click("button", "Start", self.card("New", n))
        program.click("button", "Undo", self.card("In progress", n))
        e2e.wait_until(lambda: self.stored("ticket.reverted", order), what="the undo stored")
        self.card("New", n)

        self.set_config([["stations.bumpGraceSeconds", "1"]])
        program.click("button", "Start", self.card("New", n))
        card = self.card("In progress", n)
        time.sleep(2)
        program.click("button", "Undo", card)
        notice = program.find("alert", None)
        self.assertIn("That cannot be done to this order as it stands.", notice.text)
        program.click("button", "Dismiss", notice)
        self.assertEqual(len(self.stored("ticket.reverted", order)), 1)
        self.card("In progress", n)
        self.set_config([["stations.bumpGraceSeconds", "10"]])

    def test_4_calls_reach_the_till_until_someone_is_on_the_way(self):
        program = self.program
        order, n, _ = self.ring_up(["soup"])
        card = self.card("New", n)
        program.click("button", "Call the front", card)
        program.click("button", "We're out of it", card)
        program.switch_to("main")
        dialog = program.find("dialog", "⚠ Grill needs you")
        self.assertIn("We're out of it", dialog.text)
        self.assertFalse(program.find_all("button", "Close", dialog))
        program.click("button", "On my way", dialog)
        program.wait_text("The kitchen has been told you are coming")
        e2e.wait_until(lambda: self.stored("ticket.flag_cleared", order), what="the call cleared")
        # The answer went out as every till command does.
        self.assertEqual(self.stored("ticket.flag_cleared", order), [(self.ana, self.till_device)])
        e2e.wait_until(lambda: not program.find_all("dialog", None), what="the dialog to close")
        card = self.card("New", n)
        e2e.wait_until(lambda: not program.find_all("button", "Withdraw", card), what="the bar to leave the card")

        # Two calls from the grill and one from the bar, on three tickets.
        for item, station in (("soup", "Grill"), ("burger", "Grill"), ("beer", "Bar")):
            _, n, _ = self.ring_up([item])
            card = self.card("New", n)
            self.assertIn(f"[{station}]", card.text)
            program.click("button", "Call the front", card)
            program.click("button", "This will be late", card)
            program.find("button", "Withdraw", self.card("New", n))
        program.switch_to("main")
        dialog = program.find("dialog", "⚠ 3 calls waiting")
        # Oldest first, each call with its station.
        calls = [self.inner(call) for call in program.find_all("listitem", None, dialog)]
        self.assertEqual([next(s for s in ("Grill", "Bar") if f" {s}\n" in c) for c in calls], ["Grill", "Grill", "Bar"])
        for left in ("⚠ 2 calls from Grill", "⚠ Grill needs you"):
            program.find_all("button", "On my way", dialog)[-1].click()
            dialog = program.find("dialog", left)
        program.click("button", "On my way", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", None), what="every call answered")

    def test_5_the_ready_toast_is_for_the_person_serving_only(self):
        program = self.program
        # Ben opens an order on this till, then Ana is back.
        program.switch_to("main")
        program.sign_window_in(self.ben, BEN_PROOF)
        _, theirs, _ = self.ring_up(["burger"], staff=self.ben)
        program.sign_window_in(self.ana, PROOF)
        _, mine, _ = self.ring_up(["soup"])
        for n in (theirs, mine):
            program.click("button", "Start", self.card("New", n))
            program.click("button", "Ready", self.card("In progress", n))
            self.card("Ready", n)
        program.switch_to("main")
        program.wait_text(f"Order {mine} — order ready to serve")
        self.assertNotIn(f"Order {theirs} —", program.text())

    def test_6_cancelled_work_shows_until_seen(self):
        program = self.program
        order, n, lines = self.ring_up(["soup", "burger"])
        self.card("New", n)
        for line in lines:
            self.submit("item.void", {"orderItemId": line, "reason": "mistake"})
        cancelled = self.card("Cancelled — stop work on these", n)
        self.assertFalse(program.find_all("group", f"New: #{n}"))
        program.click("button", "Seen", cancelled)
        self.gone("Cancelled — stop work on these", n)

        # After the window reloads, once the list is read again (the next order's card is there),
        # the seen card stays hidden.
        order, later, _ = self.ring_up(["soup"])
        self.card("New", later)
        program.driver.refresh()
        program.wait_booted()
        self.card("New", later)
        self.assertFalse(program.find_all("group", f"Cancelled — stop work on these: #{n}"))

        # A whole order voided with new lines on the board.
        self.submit("order.void", {"orderId": order, "reason": "left"})
        program.click("button", "Seen", self.card("Cancelled — stop work on these", later))
        self.gone("Cancelled — stop work on these", later)

        # A line voided beside lines in progress is struck through on their card.
        order, n, (_, burger) = self.ring_up(["soup", "burger"])
        program.click("button", "Start all", self.card("New", n))
        self.card("In progress", n)
        self.submit("item.void", {"orderItemId": burger, "reason": "mistake"})
        card = self.card("In progress", n)

        def struck():
            lines = [line for line in program.find_all("listitem", None, card) if "Burger" in self.inner(line)]
            return [program.driver.execute_script("return getComputedStyle(arguments[0]).textDecorationLine", line)
                    for line in lines]
        e2e.wait_until(lambda: struck() == ["line-through"], what="Burger struck through")

    def test_7_rush_leads_its_lane(self):
        program = self.program
        self.ring_up(["soup"])
        order, last, _ = self.ring_up(["burger"])
        card = self.card("New", last)
        self.assertNotEqual(self.lane_order("New")[0], f"New: #{last}")
        program.click("button", "Order details", card)
        dialog = program.find("dialog", "Order details")
        program.click("button", "Rush this order", dialog)
        program.find("button", "Take the rush off", dialog)
        program.click("button", "Close", dialog)
        e2e.wait_until(lambda: self.lane_order("New")[0] == f"New: #{last}", what="the rushed ticket first")
        self.assertIn("Rush", self.card("New", last).text.split("\n")[0])
        self.assertTrue(program.query("SELECT rush_at FROM orders WHERE id = ?", order)[0][0])

    def test_8_recall_brings_a_served_ticket_back(self):
        program = self.program
        served = []
        for item in ("soup", "burger"):
            _, n, _ = self.ring_up([item])
            program.click("button", "Start", self.card("New", n))
            program.click("button", "Ready", self.card("In progress", n))
            program.click("button", "Served", self.card("Ready", n))
            self.gone("Ready", n)
            served.append(n)
        program.click("button", "Recall")
        dialog = program.find("dialog", "Recall a served ticket")
        # The dialog opens on "Loading…" and lists the served tickets once they are read.
        rows = e2e.wait_until(lambda: (lambda r: r if len(r) >= 2 else None)(program.find_all("listitem", None, dialog)),
                              what="the served tickets listed")
        self.assertTrue(rows[0].text.startswith(f"#{served[1]} "), rows[0].text)
        self.assertTrue(rows[1].text.startswith(f"#{served[0]} "), rows[1].text)
        program.click("button", "Back to Ready", rows[1])
        e2e.wait_until(lambda: not program.find_all("dialog", "Recall a served ticket"), what="the dialog to close")
        self.assertIn("Recalled", self.card("Ready", served[0]).text)

    def test_9_a_re_weighing_a_measured_line(self):
        program = self.program
        order, n, (line,) = self.ring_up(["cheese"], measured={"cheese": 1200})
        card = self.card("New", n)
        program.click("button", "1.2 kg Cheese: re-weigh", card)
        dialog = program.find("dialog", "How much?")
        # The dialog opens on the line's amount; Clear, then 0.75 typed on its pad.
        self.assertEqual(dialog.find_element("css selector", "output").text, "1.2")
        program.click("button", "Clear", dialog)
        for key in ("0", "Decimal point", "7", "5"):
            program.click("button", key, dialog)
        program.click("button", "Set 0.75 kg", dialog)
        # A lighter weight takes money off the line: a manager approves it with their PIN.
        approval = program.find("dialog", "Manager approval — 0.75 kg Cheese: re-weigh")
        self.assertEqual(program.query("SELECT qty_milli FROM order_items WHERE id = ?", line), [(1200,)])
        program.click("button", "Ben", approval)
        approval = program.find("dialog", "Manager approval — 0.75 kg Cheese: re-weigh")
        for digit in BEN_PIN:
            program.click("button", digit, approval)
        program.click("button", "Approve", approval)
        e2e.wait_until(lambda: not program.find_all("dialog", None), what="the dialogs to close")
        e2e.wait_until(lambda: program.query("SELECT qty_milli FROM order_items WHERE id = ?", line) == [(750,)],
                       what="the new amount stored")
        self.assertEqual(self.stored("item.qty_changed", order), [("kds", "kds")])
        (payload,) = program.query("SELECT payload FROM order_events WHERE type = 'item.qty_changed' AND order_id = ?", order)
        self.assertEqual(json.loads(payload[0]).get("approvedByStaffId"), self.ben)
        program.find("button", "0.75 kg Cheese: re-weigh", self.card("New", n))

    def test_9_a_the_kitchen_reprices_only_from_its_window_and_cuts_only_with_approval(self):
        """The reproduction through the pages' bridges: the till cannot speak as the kitchen, and
        the kitchen's lighter weight without an approval stores nothing; a heavier one needs none."""
        program = self.program
        order, _, (line,) = self.ring_up(["cheese"], measured={"cheese": 1500})
        (ticket,) = program.query("SELECT ticket_id FROM kds_ticket_items WHERE order_item_id = ?", line)[0]
        events = program.query("SELECT COUNT(*) FROM order_events")

        def reweigh(window, qty_milli):
            program.switch_to(window)
            return program.call("submit_command", {"command": {
                "commandId": f"e2e-kitchen-{next(self.commands)}", "type": "ticket.reweigh", "deviceId": "kds",
                "staffId": "kds", "issuedAt": "2026-03-14T12:00:00Z",
                "payload": {"ticketId": ticket, "orderItemId": line, "qtyMilli": qty_milli}}})

        from_till = reweigh("main", 1)
        self.assertFalse(from_till["ok"])
        self.assertEqual(from_till["value"]["rejection"]["code"], "UNAUTHENTICATED")
        lighter = reweigh("kds", 1)
        self.assertFalse(lighter["ok"])
        self.assertEqual((lighter["value"]["rejection"]["code"], lighter["value"]["rejection"]["message"]),
                         ("APPROVAL_REQUIRED", "lowering a weighed amount requires approval"))
        self.assertEqual(program.query("SELECT COUNT(*) FROM order_events"), events)
        self.assertEqual(program.query("SELECT qty_milli, line_total_minor FROM order_items WHERE id = ?", line),
                         [(1500, 3000)])
        self.assertTrue(reweigh("kds", 1600)["ok"])
        self.assertEqual(program.query("SELECT qty_milli, line_total_minor FROM order_items WHERE id = ?", line),
                         [(1600, 3200)])

    def test_9_b_the_call_list_stays_at_its_end_as_it_shrinks(self):
        program = self.program
        calls = 7
        for _ in range(calls):
            order, _, lines = self.ring_up(["soup"])
            ticket = program.query("SELECT id FROM kds_tickets WHERE order_id = ?", order)[0][0]
            program.switch_to("kds")
            program.command("submit_command", {"command": {
                "commandId": f"e2e-kitchen-{next(self.commands)}", "type": "ticket.flag", "deviceId": "kds",
                "staffId": "kds", "issuedAt": "2026-03-14T12:00:00Z",
                "payload": {"ticketId": ticket, "reason": "come_here", "orderItemIds": lines}}})
        program.switch_to("main")
        dialog = program.find("dialog", f"⚠ {calls} calls from Grill")
        listing = program.find("list", None, dialog)
        size = "return [arguments[0].scrollTop, arguments[0].scrollHeight - arguments[0].clientHeight]"
        top, end = program.driver.execute_script(size, listing)
        self.assertGreater(end, 0, "the calls must overflow their list for this case to mean anything")
        program.driver.execute_script("arguments[0].scrollTop = arguments[0].scrollHeight", listing)
        program.find_all("button", "On my way", dialog)[-1].click()
        dialog = program.find("dialog", f"⚠ {calls - 1} calls from Grill")
        listing = program.find("list", None, dialog)
        top, end = program.driver.execute_script(size, listing)
        self.assertLessEqual(abs(top - end), 1, (top, end))
        for left in range(calls - 2, 0, -1):
            program.find_all("button", "On my way", dialog)[0].click()
            dialog = program.find("dialog", f"⚠ {left} calls from Grill" if left > 1 else "⚠ Grill needs you")
        program.click("button", "On my way", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", None), what="every call answered")

    def test_9_c_the_all_day_panel_by_ingredient(self):
        """With inventory on and stock components in the catalog, the all-day panel offers "Dishes"
        and "Ingredients"; the choice is the screen's own `allDayMode`, kept by "main"."""
        program = self.program
        menu = json.loads(json.dumps(MENU))
        soup = menu["brands"][0]["sections"][0]["items"][0]
        soup["stockComponents"] = [{"unit": "stock-a", "perMilli": 333}]
        program.switch_to("main")
        program.command("set_catalog_cache", {"brand": "main", "etag": "e-components", "payload": json.dumps(menu)})
        self.ring_up(["soup", "soup"])
        program.switch_to("kds")
        if program.find("button", "All day").get_attribute("aria-pressed") != "true":
            program.click("button", "All day")
        panel = program.css("aside.kds-allday")
        # Inventory off: dishes only.
        self.assertEqual(program.find_all("radio", "Ingredients", panel), [])
        self.set_config([["inventory.enabled", "true"]])
        program.switch_to("kds")
        program.click("radio", "Ingredients", panel)
        e2e.wait_until(lambda: program.storage().get("user_preferences", {}).get("pages", {}).get("kds", {}).get("allDayMode")
                       == "ingredients", what="allDayMode stored")
        self.assertEqual(program.find("radio", "Ingredients", panel).get_attribute("aria-checked"), "true")
        e2e.wait_until(lambda: "stock-a" in panel.text, what="the stock unit's row")
        program.click("radio", "Dishes", panel)
        e2e.wait_until(lambda: program.storage()["user_preferences"]["pages"]["kds"]["allDayMode"] == "dishes",
                       what="allDayMode back to dishes")
        self.set_config([["inventory.enabled", "false"]])
        program.switch_to("kds")
        e2e.wait_until(lambda: not program.find_all("radio", "Ingredients", panel), what="the switch gone with inventory off")
        program.click("button", "Close All day")

    def test_9_switched_off_station_screens(self):
        program = self.program
        self.set_config([["stations.enabled", "false"]])
        program.switch_to("kds")
        program.wait_text("Station screens are switched off here. A manager can change this on the master under "
                          "Settings → Stations.")
        # Nothing to do here but take the device out (the reset dialog, which on the master only
        # explains) or go back to the till that opened this window.
        self.assertEqual([b.text for b in program.find_all("button", None)], ["Reset this device", "← Back to the till"])
        program.click("button", "Reset this device")
        dialog = program.find("dialog", "This terminal holds the venue records")
        program.click("button", "Close", dialog)
        self.set_config([["stations.enabled", "true"]])
        program.switch_to("kds")
        program.find("heading", "All stations")

    def test_9_z_the_kitchen_window_stops_guessing_pins(self):
        """Last, as the kitchen window then waits for ten minutes: ten wrong PINs of several people
        at its time clock, and the kitchen waits even with a right one; the till's right PIN goes
        through."""
        program = self.program
        self.set_config([["timeclock.enabled", "true"]])
        # Four people, so that no one's own throttle comes into it.
        people = [self.ana, self.ben] + [program.add_staff(name, "owner", hashlib.sha256(b"4444").hexdigest())
                                         for name in ("Cai", "Dee")]

        def clock_in(window, staff, typed):
            program.switch_to(window)
            return program.call("submit_command", {"command": {
                "commandId": f"e2e-kitchen-{next(self.commands)}", "type": "timeclock.clock_in", "deviceId": "kds",
                "staffId": staff, "issuedAt": "2026-03-14T12:00:00Z",
                "payload": {"pinProof": hashlib.sha256(typed.encode()).hexdigest()}}})

        for i in range(10):
            answer = clock_in("kds", people[i % 4], "0000")
            self.assertEqual(answer["value"]["rejection"]["message"], "Wrong PIN.", i)
        waited = clock_in("kds", self.ben, BEN_PIN)
        self.assertFalse(waited["ok"])
        self.assertRegex(waited["value"]["rejection"]["message"],
                         r"^too many wrong PINs on this screen — wait \d+s and try again$")
        self.assertEqual(program.query("SELECT COUNT(*) FROM shifts WHERE staff_id = ?", self.ben), [(0,)])
        program.switch_to("main")
        self.assertEqual(program.command("verify_staff_pin", {"staffId": self.ana, "pinProof": PROOF}), "accepted")


if __name__ == "__main__":
    e2e.main()
