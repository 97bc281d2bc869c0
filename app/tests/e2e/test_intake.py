"""Delivery-platform orders arriving by themselves: the real program on the master, its main window
linked to the fake order bridge on loopback, then read with sqlite3.

The master enrols with a key (the back end keeps the credential), the venue maps a bridge venue,
and switching intake on starts the service in the main window's background services: it trades
the credential for a session, opens the venue's stream, reads its snapshot and receives what is
pushed, once, as the intake actor, whoever is signed in or nobody.
"""
import datetime
import json
import re
import sys
import time
import uuid

import program as e2e
from fake_order_bridge import FakeOrderBridge

VENUE = "v-main"
MENU = {"brand": "main", "categories": [{"id": "mains", "items": [{"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500}]}]}


# The venue's one listing, which allows busy mode up to 15 minutes for 45, read open just now (so
# the open check at start-up finds it in step and opens no dialog over these cases).
LISTING = {
    "status": {"isOpen": True, "fetchedAt": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")},
    "platform": "wolt", "venueName": "Main", "venueType": "restaurant", "enabled": True, "catalogCapabilities": {},
    "capabilities": {"canReject": True, "canCancelAfterAccept": False, "hasAcceptTimeout": True, "supportsAutoAccept": True,
                     "supportsScheduledOrders": True},
    "venueCapabilities": {"pace": {"busy": {"maxDelayMinutes": 15, "maxForMinutes": 45}}},
}


def order_uuid():
    """A fresh id in which the board's search for "b25" (the order one case names so) finds
    nothing: a random one holds it now and then."""
    return next(text for text in iter(lambda: str(uuid.uuid4()), None) if "b25" not in text)


def bridge_order(order_id, **changes):
    order = {
        "id": order_id, "platform": "wolt", "externalId": f"w-{order_id[:6]}", "displayCode": order_id[:4].upper(),
        "venueId": VENUE, "state": "pending", "placedAt": "2026-03-14T11:58:00Z", "isPreOrder": False,
        "paymentType": "prepaid", "customer": {"name": "Ann"},
        "items": [{"externalId": "l1", "sku": "soup", "name": "Soup", "quantity": 1, "unitPrice": 500, "modifiers": [],
                   "mappedVariantId": None}],
        "totals": {"itemsTotal": 500, "grandTotal": 500, "currency": "EUR"}, "raw": {},
    }
    order.update(changes)
    return order



def resize(program, size):
    """The window at `size`, once the page has it: the driver answers before the page's layout
    follows, and a width read at once may still be the old one's."""
    program.driver.set_window_size(*size)
    e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") == size[0], what=f"the window at {size}")


def link_master_to_bridge(cls, listings, menu=MENU):
    """Starts the fake order bridge for an owner test's class, serving `listings` for VENUE, and links
    its master to it with intake on and the register open, its one brand's menu `menu`; answers the
    enrolment."""
    cls.bridge = FakeOrderBridge().start()
    cls.addClassCleanup(cls.bridge.stop)
    with cls.bridge.lock:
        cls.bridge.enrollment_keys["ek-1"] = [VENUE]
        cls.bridge.listings[VENUE] = list(listings)
    program = cls.program
    program.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(menu)})
    enrolled = program.command("intake_enroll", {"baseUrl": cls.bridge.base_url, "enrollmentKey": "ek-1",
                                                 "deviceName": "Front till"})
    cls.configure({
        "venue.currency": "EUR",
        "intake.bridge": json.dumps({"baseUrl": cls.bridge.base_url}),
        "intake.venueMap": json.dumps([{"bridgeVenueId": VENUE, "brands": ["main"], "fallbackBrand": "main"}]),
    })
    # Settling a platform order takes a payment, which needs the register open.
    program.submit("register.open", {"openingFloatMinor": 10000}, cls.ana, "master")
    cls.configure({"intake.enabled": "true"})
    try:
        e2e.wait_until(lambda: cls.bridge.live_sockets(VENUE) == 1, 120, "the master's stream to the bridge")
    except AssertionError:
        log = program.scratch / "home/.local/state/com.corvanto.pos/logs/corvanto.log"
        print("bridge saw:", [(r["method"], r["path"]) for r in cls.bridge.seen()], file=sys.stderr)
        print("log:", log.read_text()[-4000:] if log.exists() else "none", file=sys.stderr)
        raise
    return enrolled

class IntakeLivePath(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.enrolled = link_master_to_bridge(cls, [LISTING])

    def kitchen(self):
        """The kitchen's window, opened once for the file, made the driven one."""
        cls = type(self)
        if getattr(cls, "kitchen_open", False):
            self.program.switch_to("kds")
        else:
            self.program.open_kitchen_window()
            cls.kitchen_open = True

    def received(self, order_id):
        return self.program.query(
            "SELECT command_id, actor_staff_id, device_id FROM order_events WHERE type = 'external_order.received' "
            "AND payload LIKE ?", f'%"externalOrderId":"{order_id}"%')

    def test_the_master_links_with_the_stored_credential_and_a_bearer_session(self):
        bridge = self.bridge
        self.assertEqual(self.enrolled["venues"], [VENUE])
        self.assertNotIn("deviceSecret", self.enrolled)
        device = self.enrolled["deviceId"]
        with bridge.lock:
            secret = bridge.devices[device]
        tokens = bridge.seen("POST", "/delivery/auth/token")
        self.assertTrue(tokens)
        self.assertEqual(tokens[0]["body"], {"deviceId": device, "deviceSecret": secret})
        sockets = bridge.seen("WS", "/ws")
        self.assertEqual(sockets[0]["query"], f"venueId={VENUE}")
        auth = [r["body"] for r in bridge.seen("WS-TEXT") if isinstance(r["body"], dict)]
        self.assertEqual(auth[0]["type"], "auth")
        self.assertTrue(auth[0]["sessionToken"].startswith("tok-"))
        e2e.wait_until(lambda: bridge.seen("GET", "/delivery/orders"), what="the snapshot read")
        snapshot = bridge.seen("GET", "/delivery/orders")[0]
        self.assertEqual(snapshot["query"], f"venueId={VENUE}")
        self.assertEqual(snapshot["headers"]["authorization"], f"Bearer {auth[0]['sessionToken']}")
        # The secret reached no page answer and no log line.
        self.assertNotIn(secret, json.dumps(self.program.call("intake_session")))
        self.assertNotIn(secret, self.program.stderr())

    def test_an_order_pushed_twice_is_received_once_as_the_intake_and_an_unreadable_one_not_at_all(self):
        order_id = order_uuid()
        self.bridge.push_created(bridge_order(order_id))
        self.bridge.push_created(bridge_order(order_id))
        e2e.wait_until(lambda: self.received(order_id), what="the order's receipt")
        bad_id = order_uuid()
        self.bridge.push_created(bridge_order(bad_id, totals={"itemsTotal": 500, "grandTotal": 500}))
        # A later good order shows both pushes were handled before it.
        after = order_uuid()
        self.bridge.push_created(bridge_order(after))
        e2e.wait_until(lambda: self.received(after), what="the later order's receipt")
        self.assertEqual(self.received(order_id), [(f"extord-recv-{order_id}", "intake-bridge", "master")])
        self.assertEqual(self.program.query("SELECT status FROM external_orders WHERE id = ?", order_id), [("pending",)])
        self.assertEqual(self.received(bad_id), [])
        self.assertEqual(self.program.query("SELECT count(*) FROM external_orders WHERE id = ?", bad_id), [(0,)])
        e2e.wait_until(lambda: "intake: an order could not be read" in self.program.stderr(), what="the unreadable order's log line")

    def test_a_signed_out_master_keeps_receiving(self):
        self.program.command("report_presence", {"staffId": None})
        try:
            order_id = order_uuid()
            self.bridge.push_created(bridge_order(order_id))
            e2e.wait_until(lambda: self.received(order_id), what="the order's receipt with nobody signed in")
        finally:
            self.program.sign_window_in(self.ana, self.proof)

    def local_order(self, order_id):
        rows = self.program.query("SELECT local_order_id FROM external_orders WHERE id = ? AND status = 'accepted'", order_id)
        return rows[0][0] if rows and rows[0][0] else None

    def status_bodies(self, order_id):
        return [r["body"] for r in self.bridge.seen("POST", f"/delivery/orders/{order_id}/status")]

    def test_the_kitchen_accepts_an_incoming_order_and_follows_it_to_its_settlement(self):
        self.configure({"stations.intakeDecisionPoint": "expo"})
        order_id = order_uuid()
        self.bridge.push_created(bridge_order(order_id, displayCode="K7"))
        e2e.wait_until(lambda: self.received(order_id), what="the order's receipt")
        program = self.program
        self.kitchen()
        try:
            # The kitchen stayed open while the front desk's case started busy mode and ended it:
            # it offers the plain 15 minutes at once, not after its 30 s read of the marks.
            e2e.wait_until(lambda: "Incoming — accept before the deadline" in program.text(), 60, "the incoming orders")
            card = program.find("group", "Wolt #K7", seconds=60)
            program.click("button", "Review order ›", within=card)
            program.click("button", "Accept · 15 min")
            accepted = f"/delivery/orders/{order_id}/accept"
            e2e.wait_until(lambda: self.status_bodies(order_id), 90, "the platform told it is in preparation")
            local = e2e.wait_until(lambda: self.local_order(order_id), what="the order accepted in the core")
            ticket_id = program.query("SELECT id FROM kds_tickets WHERE order_id = ?", local)[0][0]
            # The ticket's card counts down to the order's prep time.
            ticket = program.css(f'[data-card="{ticket_id}:new"]', seconds=60)
            self.assertRegex(ticket.text, r"Ready by \S+ · \d+ min left")
            # The platform's echo of the accept made here asks nothing again; a later order shows it was heard.
            self.bridge.push_updated(VENUE, order_id, "accepted")
            marker = order_uuid()
            self.bridge.push_created(bridge_order(marker))
            e2e.wait_until(lambda: self.received(marker), what="the order pushed after the echo")
            # Its tickets bumped to ready tell the platform so.
            program.click("button", "Start", within=ticket)
            program.click("button", "Ready", within=program.css(f'[data-card="{ticket_id}:in_progress"]', seconds=30))
            e2e.wait_until(lambda: {"state": "ready"} in self.status_bodies(order_id), 60, "the platform told it is ready")
        finally:
            program.switch_to("main")
        self.assertEqual([r["body"] for r in self.bridge.seen("POST", accepted)], [{"prepTimeMinutes": 15}])
        self.assertEqual(self.status_bodies(order_id), [{"state": "in_preparation"}, {"state": "ready"}])
        self.assertEqual(program.query("SELECT count(*) FROM order_events WHERE type = 'external_order.decision_requested' "
                                       "AND payload LIKE ?", f'%{order_id}%'), [(1,)])
        # The platform's "completed" pays the order as the platform's, for its total, and closes it.
        self.bridge.push_updated(VENUE, order_id, "completed")
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", local) == [("closed",)], 60, "the order closed")
        self.assertEqual(program.query("SELECT method, platform, amount_minor FROM tenders WHERE order_id = ?", local), [("platform", "wolt", 500)])
        self.assertEqual(program.query("SELECT last_synced_state FROM external_orders WHERE id = ?", order_id), [("completed",)])

    def test_the_kitchen_tells_the_platform_an_order_is_almost_ready(self):
        order_id = order_uuid()
        program = self.program
        self.bridge.push_created(bridge_order(order_id, platform="deliveroo", displayCode="R3"))
        e2e.wait_until(lambda: self.received(order_id), what="the order's receipt")
        program.submit("external_order.request_decision", {"externalOrderId": order_id, "action": "accept",
                                                             "decisionPoint": "front", "prepTimeMinutes": 15}, self.ana, "master")
        local = e2e.wait_until(lambda: self.local_order(order_id), 60, "the order accepted in the core")
        ticket_id = program.query("SELECT id FROM kds_tickets WHERE order_id = ?", local)[0][0]
        told = f"/delivery/orders/{order_id}/ready-soon"
        self.kitchen()
        try:
            card = f'[data-card="{ticket_id}:new"]'
            program.click("button", "Almost ready", within=program.css(card, seconds=60))
            e2e.wait_until(lambda: self.bridge.seen("POST", told), 60, "the platform told")
            e2e.wait_until(lambda: "The platform was told it is almost ready at" in program.css(card).text, 60, "the card's told line")
            self.assertFalse(program.find_all("button", "Almost ready", program.css(card)))
        finally:
            program.switch_to("main")
        self.assertEqual(len(self.bridge.seen("POST", told)), 1)
        stored = json.loads(program.query("SELECT ready_soon FROM external_orders WHERE id = ?", order_id)[0][0])
        self.assertEqual((stored["requestedBy"], stored["deviceId"], "error" in stored), ("kds", "kds", False))
        self.assertTrue(stored["sentAt"])
        actors = program.query("SELECT type, actor_staff_id FROM order_events WHERE type LIKE 'external_order.ready_soon%' "
                               "AND payload LIKE ? ORDER BY rowid", f"%{order_id}%")
        self.assertEqual(actors, [("external_order.ready_soon_requested", "kds"), ("external_order.ready_soon_sent", "intake-bridge")])

    def test_a_busy_mark_adds_its_delay_to_the_kitchens_accept(self):
        self.configure({"stations.intakeDecisionPoint": "expo"})
        program = self.program
        mark = {"bridgeVenueId": VENUE, "platform": "wolt", "delayMinutes": 10, "until": "2099-01-01T00:00:00Z"}
        program.command("plugin:store|set", {"path": "pos-storage.json", "key": "intake_busy", "value": {f"{VENUE}/wolt": mark}})
        program.command("plugin:store|save", {"path": "pos-storage.json"})
        order_id = order_uuid()
        self.bridge.push_created(bridge_order(order_id, displayCode="B25"))
        e2e.wait_until(lambda: self.received(order_id), what="the order's receipt")
        self.kitchen()
        try:
            program.driver.refresh()
            program.wait_booted()
            program.click("button", "Review order ›", within=program.find("group", "Wolt #B25", seconds=60))
            program.find("button", "Accept · 25 min", seconds=30)
            # The review is modal over the whole board: closed, so the kitchen's later cases reach it.
            program.click("button", "Close", within=program.find("dialog", "Wolt #B25 · main"))
        finally:
            program.switch_to("main")
            program.command("plugin:store|delete", {"path": "pos-storage.json", "key": "intake_busy"})
            program.command("plugin:store|save", {"path": "pos-storage.json"})

    def busy_marks(self):
        return self.program.command("plugin:store|get", {"path": "pos-storage.json", "key": "intake_busy"}) or {}

    def test_the_front_desk_switches_busy_mode_on_the_listings_that_allow_it(self):
        program, bridge = self.program, self.bridge
        pace = f"/delivery/venues/{VENUE}/platforms/wolt/pace"
        self.back_on_screen()
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if a.text.startswith("Online orders")), None),
                              what="the Online orders link")
        link.click()
        program.find("heading", "Online orders")
        # The board: the order left unanswered by the busy mark's case waits for an answer; the
        # search narrows the board and says by how much.
        program.find("group", "Wolt #B25", program.find("region", "Needs an answer"), seconds=60)
        program.find("region", "Accepted — with the kitchen")
        program.find("textbox", "Search").send_keys("b25")
        program.wait_text("Clear the filters to see all orders.")
        self.assertRegex(program.text(), r"Showing 1 of \d+ orders\.")
        program.find("textbox", "Search").clear()
        for size in ((1024, 768), (1920, 1080)):
            resize(program, size)
            program.find("button", "Kitchen busy…", seconds=60)
            self.assertEqual(program.driver.execute_script("return document.scrollingElement.scrollWidth"), size[0])
        program.click("button", "Kitchen busy…")
        dialog = program.find("dialog", "Kitchen busy")
        self.assertIn("Adds the minutes you choose to every new order for the next 45 minutes, on Wolt. It ends by itself.", dialog.text)
        # The listing allows 15 minutes at most, so only the shorter delay is offered.
        self.assertEqual([b.text for b in program.find_all("button", None, dialog) if b.text.startswith("+")], ["+10 min for an hour"])
        program.click("button", "+10 min for an hour", dialog)
        e2e.wait_until(lambda: bridge.seen("PUT", pace), 60, "the pace sent")
        self.assertEqual(bridge.seen("PUT", pace)[0]["body"], {"busy": {"delayMinutes": 10, "forMinutes": 45}})
        e2e.wait_until(lambda: re.search(r"Busy: \+10 min until \S+", program.text()), 60, "the running busy mode")
        self.assertFalse(program.find_all("dialog", "Kitchen busy"))
        marks = self.busy_marks()
        self.assertEqual([(m["bridgeVenueId"], m["platform"], m["delayMinutes"]) for m in marks.values()], [(VENUE, "wolt", 10)])
        program.click("button", "End")
        program.wait_text("Busy mode ended.")
        self.assertEqual([r["body"] for r in bridge.seen("PUT", pace)], [{"busy": {"delayMinutes": 10, "forMinutes": 45}}, {"busy": None}])
        self.assertEqual(self.busy_marks(), {})
        program.find("button", "Kitchen busy…")

    def test_an_open_platform_order_is_settled_from_the_orders_page(self):
        order_id = order_uuid()
        program = self.program
        lines = [{"externalId": "l1", "sku": "soup", "name": "Soup", "quantity": 1, "unitPrice": 500, "modifiers": [], "mappedVariantId": None},
                 {"externalId": "l2", "sku": "nope", "name": "Mystery box", "quantity": 1, "unitPrice": 300, "modifiers": [], "mappedVariantId": None}]
        self.bridge.push_created(bridge_order(order_id, displayCode="S8", items=lines,
                                              totals={"itemsTotal": 800, "grandTotal": 800, "currency": "EUR"}))
        e2e.wait_until(lambda: self.received(order_id), what="the order's receipt")
        program.submit("external_order.request_decision", {"externalOrderId": order_id, "action": "accept",
                                                             "decisionPoint": "front", "prepTimeMinutes": 15}, self.ana, "master")
        local = e2e.wait_until(lambda: self.local_order(order_id), 60, "the order accepted in the core")
        self.sign_in_on_screen()
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if re.fullmatch(r"Orders\s*\d*", a.text)), None),
                              what="the Orders link")
        link.click()
        # An order without a number is named by the end of its id.
        program.click("button", "#" + local.replace("-", "")[-6:].upper())
        detail = program.find("region", "Order detail")
        e2e.wait_until(lambda: "Matched to Soup on the catalog" in detail.text and "Not matched to the catalog" in detail.text,
                       what="the lines' catalog match")
        self.assertFalse(program.find_all("button", "Open in Order entry", detail))
        program.find("button", "Add order note", detail)
        program.click("button", "Settle and close", detail)
        # A second tap sooner than 400 ms is taken for a bounce.
        time.sleep(0.5)
        program.click("button", "Settle and close — sure?", detail)
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", local) == [("closed",)], 60, "the order closed")
        self.assertEqual(program.query("SELECT method, platform, amount_minor FROM tenders WHERE order_id = ?", local), [("platform", "wolt", 800)])

    def open_orders_page_order(self, order_number):
        program = self.program
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if re.fullmatch(r"Orders\s*\d*", a.text)), None),
                              what="the Orders link")
        link.click()
        program.click("button", f"#{order_number}")
        return program.find("region", "Order detail")

    def test_the_delivery_panel_books_a_courier_through_the_bridge(self):
        program, bridge = self.program, self.bridge
        with bridge.lock:
            bridge.providers[VENUE] = ["wolt-drive"]
        act = lambda kind, payload: program.submit(kind, payload, self.ana, "master")
        # Nothing is owed on it, so a courier may be booked (a tender that settles an order closes it).
        order = act("order.open", {"orderType": "delivery", "channel": "delivery", "brand": "main"})[0]["orderId"]
        act("order.set_delivery", {"orderId": order, "address": {"street": "Rustaveli 12", "city": "Tbilisi"}, "contactName": "Nino"})
        number = program.query("SELECT order_number FROM orders WHERE id = ?", order)[0][0]
        self.back_on_screen()
        for size in ((1024, 768), (1920, 1080)):
            resize(program, size)
            detail = self.open_orders_page_order(number)
            program.click("button", "Open in Order entry", detail)
            program.find("button", "Book courier", seconds=60)
            self.assertEqual(program.driver.execute_script("return document.scrollingElement.scrollWidth"), size[0])
        program.click("button", "Book courier")
        dialog = program.find("dialog", "Book a courier — Wolt Drive")
        e2e.wait_until(lambda: "Courier fee" in dialog.text, what="the quote in the dialog")
        self.assertEqual(program.find("textbox", "Name", dialog).get_attribute("value"), "Nino")
        book = program.find("button", "Book courier", dialog)
        self.assertFalse(book.is_enabled(), "booking without a phone the courier can call")
        program.find("textbox", "Phone", dialog).send_keys("+995 599 12 34 56")
        book.click()
        bookings = e2e.wait_until(lambda: bridge.seen("POST", "/delivery/fulfillment/bookings"), 60, "the booking at the bridge")
        sent = bookings[0]["body"]
        quoted = bridge.seen("POST", "/delivery/fulfillment/quote")[0]["body"]
        self.assertEqual((sent["posRef"], sent["provider"], sent["recipient"]), (order, "wolt-drive", {"name": "Nino", "phone": "+995 599 12 34 56"}))
        self.assertEqual(quoted["dropoff"]["street"], "Rustaveli 12")
        # The booking is the order's first (asked as Ana), then what the bridge answered (the intake's).
        booked = lambda: program.query("SELECT courier_provider, courier_status, courier_provider_ref, contact_phone FROM order_deliveries "
                                       "WHERE order_id = ?", order)
        e2e.wait_until(lambda: booked()[0][1] == "booked", 60, "the booking recorded on the order")
        with bridge.lock:
            reference = next(b["providerRef"] for b in bridge.bookings.values() if b["posRef"] == order)
        self.assertEqual(booked(), [("wolt-drive", "booked", reference, "+995 599 12 34 56")])
        self.assertEqual(program.query("SELECT actor_staff_id FROM order_events WHERE type = 'order.courier_requested' AND order_id = ?", order),
                         [(self.ana,)])
        program.find("button", "Cancel courier")
        self.assertFalse(program.find_all("button", "Book courier"))

    def test_another_window_cannot_speak_as_the_intake(self):
        command = {"commandId": f"forged-{uuid.uuid4()}", "type": "external_order.cancel", "deviceId": "master",
                   "staffId": "intake-bridge", "issuedAt": "2026-03-14T12:00:00Z",
                   "payload": {"externalOrderId": order_uuid(), "reason": "forged"}}
        self.kitchen()
        try:
            answer = self.program.call("submit_command", {"command": command})
        finally:
            self.program.switch_to("main")
        self.assertFalse(answer["ok"], answer)
        self.assertIn("main window", json.dumps(answer["value"]))


if __name__ == "__main__":
    e2e.main()
