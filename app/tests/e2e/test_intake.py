"""Delivery-platform orders arriving by themselves: the real program on the master, its main window
linked to the fake order bridge on loopback, then read with sqlite3.

The master enrols with a key (the back end keeps the credential), the venue maps a bridge venue,
and switching intake on starts the service in the main window's background services: it trades
the credential for a session, opens the venue's stream, reads its snapshot and receives what is
pushed, once, as the intake actor, whoever is signed in or nobody.
"""
import json
import sys
import uuid

import program as e2e
from fake_order_bridge import FakeOrderBridge

VENUE = "v-main"
MENU = {"brand": "main", "categories": [{"id": "mains", "items": [{"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500}]}]}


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


class IntakeLivePath(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bridge = FakeOrderBridge().start()
        cls.addClassCleanup(cls.bridge.stop)
        with cls.bridge.lock:
            cls.bridge.enrollment_keys["ek-1"] = [VENUE]
        program = cls.program
        program.command("set_catalog_cache", {"brand": "main", "etag": "e1", "payload": json.dumps(MENU)})
        cls.enrolled = program.command("intake_enroll", {"baseUrl": cls.bridge.base_url, "enrollmentKey": "ek-1",
                                                         "deviceName": "Front till"})
        cls.configure({
            "venue.currency": "EUR",
            "intake.bridge": json.dumps({"baseUrl": cls.bridge.base_url}),
            "intake.venueMap": json.dumps([{"bridgeVenueId": VENUE, "brands": ["main"], "fallbackBrand": "main"}]),
        })
        cls.configure({"intake.enabled": "true"})
        try:
            e2e.wait_until(lambda: cls.bridge.live_sockets(VENUE) == 1, 120, "the master's stream to the bridge")
        except AssertionError:
            log = program.scratch / "home/.local/state/com.corvanto.pos/logs/corvanto.log"
            print("bridge saw:", [(r["method"], r["path"]) for r in cls.bridge.seen()], file=sys.stderr)
            print("log:", log.read_text()[-4000:] if log.exists() else "none", file=sys.stderr)
            raise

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
        order_id = str(uuid.uuid4())
        self.bridge.push_created(bridge_order(order_id))
        self.bridge.push_created(bridge_order(order_id))
        e2e.wait_until(lambda: self.received(order_id), what="the order's receipt")
        bad_id = str(uuid.uuid4())
        self.bridge.push_created(bridge_order(bad_id, totals={"itemsTotal": 500, "grandTotal": 500}))
        # A later good order shows both pushes were handled before it.
        after = str(uuid.uuid4())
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
            order_id = str(uuid.uuid4())
            self.bridge.push_created(bridge_order(order_id))
            e2e.wait_until(lambda: self.received(order_id), what="the order's receipt with nobody signed in")
        finally:
            self.program.sign_window_in(self.ana, self.proof)

    def test_the_kitchen_accepts_an_incoming_order_and_the_master_tells_the_platform(self):
        self.configure({"stations.intakeDecisionPoint": "expo"})
        order_id = str(uuid.uuid4())
        self.bridge.push_created(bridge_order(order_id, displayCode="K7"))
        e2e.wait_until(lambda: self.received(order_id), what="the order's receipt")
        program = self.program
        self.kitchen()
        try:
            e2e.wait_until(lambda: "Incoming — accept before the deadline" in program.text(), 60, "the incoming orders")
            card = program.find("group", "Wolt #K7", seconds=60)
            program.click("button", "Review order ›", within=card)
            program.click("button", "Accept · 15 min")
            accepted = f"/delivery/orders/{order_id}/accept"
            e2e.wait_until(lambda: self.bridge.seen("POST", f"/delivery/orders/{order_id}/status"), 90, "the platform told it is in preparation")
        finally:
            program.switch_to("main")
        self.assertEqual([r["body"] for r in self.bridge.seen("POST", accepted)], [{"prepTimeMinutes": 15}])
        self.assertEqual([r["body"] for r in self.bridge.seen("POST", f"/delivery/orders/{order_id}/status")], [{"state": "in_preparation"}])
        e2e.wait_until(lambda: self.program.query("SELECT status FROM external_orders WHERE id = ?", order_id) == [("accepted",)],
                       what="the order accepted in the core")
        self.assertTrue(self.program.query("SELECT count(*) FROM kds_tickets t JOIN external_orders e ON e.local_order_id = t.order_id WHERE e.id = ?", order_id)[0][0] > 0)

    def test_another_window_cannot_speak_as_the_intake(self):
        command = {"commandId": f"forged-{uuid.uuid4()}", "type": "external_order.cancel", "deviceId": "master",
                   "staffId": "intake-bridge", "issuedAt": "2026-03-14T12:00:00Z",
                   "payload": {"externalOrderId": str(uuid.uuid4()), "reason": "forged"}}
        self.kitchen()
        try:
            answer = self.program.call("submit_command", {"command": command})
        finally:
            self.program.switch_to("main")
        self.assertFalse(answer["ok"], answer)
        self.assertIn("main window", json.dumps(answer["value"]))


if __name__ == "__main__":
    e2e.main()
