#!/usr/bin/env python3
"""A whole sale on the real program, each window through its own bridge: "main", signed in as Ana,
opens the register, rings up two lines, sends them and takes cash; the kitchen display lists the
ticket once its event has arrived; the customer display follows the till's focus; the order is
closed in the read and in the database on disk."""
import hashlib

import program as e2e

PIN = "2580"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()

MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 1000, "taxRate": "std"},
    {"id": "bread", "name": {"en": "Bread"}, "priceMinor": 250, "taxRate": "std"},
]}]}]}

# The windows a till opens beside itself, at the addresses its front end gives them.
WINDOWS = {"kds": "/?kds=1", "display-order": "/?display=order"}

# Records every event the shell delivers to this page, then hands it on as before.
RECORD_EVENTS = r"""
if (!window.__e2eEvents) {
  const seen = [];
  const inner = window.__corvantoEvent;
  window.__e2eEvents = seen;
  window.__corvantoEvent = (name, payload) => { seen.push([name, payload]); if (inner) inner(name, payload); };
}
"""


class OrderScreens(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.ana = program.seed_venue("Ana", PROOF, [["tax.rates", '[{"id":"std","bp":2000}]']], MENU)
        # The master's own device id, under which its display focus is kept.
        cls.device = program.command("get_display_source_id")
        assert cls.device, cls.device
        for label, url in WINDOWS.items():
            program.switch_to("main")
            if label not in program.command("plugin:window|get_all_windows"):
                program.command("plugin:webview|create_webview_window",
                                {"options": {"label": label, "url": url, "title": label}})
            program.switch_to(label)
            program.wait_booted()
            program.driver.execute_script(RECORD_EVENTS)
        program.switch_to("main")
        cls.commands = 0

    def submit(self, kind, payload):
        """A command from "main" as Ana; its stored events."""
        OrderScreens.commands += 1
        command = {"commandId": f"e2e-{self.commands}", "type": kind, "deviceId": self.device,
                   "staffId": self.ana, "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
        answer = self.program.command("submit_command", {"command": command})
        self.assertFalse(answer["duplicate"], kind)
        self.assertTrue(answer["events"], kind)
        return answer["events"]

    def events_in(self, label, name):
        self.program.switch_to(label)
        return [payload for event, payload in self.program.driver.execute_script("return window.__e2eEvents")
                if event == name]

    def test_a_whole_sale_across_the_windows(self):
        program = self.program
        self.submit("register.open", {"openingFloatMinor": 10000})
        order = self.submit("order.open", {"orderType": "dine_in", "channel": "dine_in",
                                           "brand": "main"})[0]["orderId"]
        for item, price in (("soup", 1000), ("bread", 250)):
            self.submit("item.add", {"orderId": order, "catalogItemId": item, "brand": "main", "qty": 1,
                                     "unitPriceMinor": price})
        focus = program.command("set_display_focus", {"orderId": order})
        self.assertEqual(focus, {"deviceId": self.device, "orderId": order})
        sent = self.submit("order.send", {"orderId": order})
        sent_ids = {e["eventId"] for e in sent}

        # The kitchen window hears of the send, then lists the ticket through its own bridge.
        e2e.wait_until(lambda: sent_ids & {e.get("eventId") for e in self.events_in("kds", "corvanto://event")
                                           if isinstance(e, dict)}, what="the send's event in kds")
        tickets = program.command("get_kds_tickets", {"station": None, "includeServed": False})
        self.assertEqual([t["orderId"] for t in tickets], [order])

        # The customer display was told, and reads the till's focus as this order.
        self.assertIn({"deviceId": self.device, "orderId": order},
                      self.events_in("display-order", "corvanto://display-focus"))
        self.assertEqual(program.command("get_display_focus", {"deviceId": self.device}), order)

        program.switch_to("main")
        total = program.command("get_order", {"orderId": order})["totalMinor"]
        self.submit("tender.apply", {"orderId": order, "method": "cash", "amountMinor": total})
        view = program.command("get_order", {"orderId": order})
        self.assertEqual(view["status"], "closed")
        self.assertEqual(len(view["items"]), 2)

        # What is on disk, read past the program.
        self.assertEqual(program.query("SELECT status FROM orders WHERE id = ?", order), [("closed",)])
        self.assertEqual(program.query("SELECT method, amount_minor FROM tenders WHERE order_id = ?", order),
                         [("cash", total)])


if __name__ == "__main__":
    e2e.main()
