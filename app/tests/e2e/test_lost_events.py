#!/usr/bin/env python3
"""Screens after lost events, on the real program: while the windows take nothing, the master
broadcasts more events than the event forwarder holds, so the forwarder falls behind and the
windows receive one null "corvanto://event" instead of what was overwritten. Every screen then
reads again what it shows: the till its register (it takes the payment) and the kitchen's calls,
the orders page its list and the open detail. What was lost is checked to have been lost: the
window never heard of it, only of the null and the newest events."""
import hashlib
import json
import re

import program as e2e

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 500, "taxRate": "std"}]}]}]}
# More than the engine's event broadcast holds (1024), so that the oldest of the held ones go.
FILLER = 1100

# Keeps every stored event this page is handed, beside the page's own handling of it.
RECORD_EVENTS = r"""
if (!window.__lostEvents) {
  const inner = window.__corvantoEvent;
  window.__corvantoEvent = (name, payload) => {
    if (name === 'corvanto://event') window.__lostEvents.push(payload === null ? null : payload.type);
    return inner(name, payload);
  };
}
window.__lostEvents = [];
"""
# What the page heard, once it holds at least the given number of receipt prints; else null.
HEARD = r"""
const [atLeast] = arguments;
const heard = window.__lostEvents;
return heard.filter((type) => type === 'receipt.printed').length >= atLeast ? heard : null;
"""
# Receipt prints of one order, one command after another through the page's bridge: events no
# screen under test re-reads for, so that only the null can make them read again.
FILL = r"""
const [command, count, done] = arguments;
const bridge = window.webkit.messageHandlers.corvanto;
(async () => {
  for (let i = 0; i < count; i++) {
    const answer = JSON.parse(await bridge.postMessage({ cmd: 'submit_command', payload: { command: { ...command, commandId: `${command.commandId}-${i}` } } }));
    if (!answer.ok) return done(answer.value);
  }
  done(null);
})();
"""


class LostEvents(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.ana = program.seed_venue("Ana", PROOF, [
            ["tax.rates", '[{"id":"std","bp":2000}]'], ["stations", '[{"id":"grill","name":"Grill"}]'],
            ["brands", json.dumps([{"slug": "main", "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"]], MENU)
        cls.device = program.command("get_display_source_id")
        cls.serial = 0
        # The till's services run for the person signed in on its roster.
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.wait_till()
        # The kitchen's own window, the one window the kitchen acts from.
        program.open_kitchen_window()
        program.switch_to("main")
        cls.filler_order = cls.submit("order.open", {"orderType": "take_away", "channel": "takeaway",
                                                     "brand": "main"})[0]["orderId"]

    @classmethod
    def submit(cls, kind, payload, staff=None, device=None):
        return cls.program.submit(kind, payload, staff or cls.ana, device or cls.device)

    def order_with_soup(self):
        order = self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": "main"})[0]["orderId"]
        line = self.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": "main", "qty": 1,
                                        "unitPriceMinor": 500})[0]["payload"]["orderItemId"]
        return order, line

    def lose_events_while(self, changes):
        """Holds the forwarders, makes `changes`, pushes them out of the broadcast with receipt
        prints, and lets the forwarders go: the page hears a null where the changes were."""
        program = self.program
        program.driver.execute_script(RECORD_EVENTS)
        program.command("plugin:event|hold_forwarding", {"held": True})
        try:
            # The first value after the hold waits in the forwarder's hand: a filler takes that place.
            self.fill(1)
            changes()
            self.fill(FILLER)
        finally:
            program.command("plugin:event|hold_forwarding", {"held": False})
        heard = e2e.wait_until(lambda: self.heard_count(FILLER - 100), what="the events after the lag")
        self.assertEqual(heard.count(None), 1, "one null for the one lag")
        return heard

    def fill(self, count):
        LostEvents.serial += 1
        command = {"commandId": f"lost-{self.serial}", "type": "receipt.record_print", "deviceId": self.device,
                   "staffId": self.ana, "issuedAt": "2026-03-14T12:00:00Z",
                   "payload": {"orderId": self.filler_order, "kind": "copy"}}
        failure = self.program.driver.execute_async_script(FILL, command, count)
        self.assertIsNone(failure)

    def heard_count(self, at_least):
        # Counted in the page, which is busy with the flood: the list crosses over once, when full.
        return self.program.driver.execute_script(HEARD, at_least)

    def test_the_till_reads_its_register_and_the_kitchens_calls_again(self):
        program = self.program
        order, line = self.order_with_soup()
        self.submit("order.send", {"orderId": order})
        ticket = program.query("SELECT id FROM kds_tickets WHERE order_id = ?", order)[0][0]
        self.show_on_till(order)
        program.find("button", "Register closed — orders can be taken, payments can't. Tap to open it.")

        def changes():
            self.submit("register.open", {"openingFloatMinor": 10000})
            program.switch_to("kds")
            self.submit("ticket.flag", {"ticketId": ticket, "reason": "come_here", "orderItemIds": [line]}, "kds", "kds")
            program.switch_to("main")
        heard = self.lose_events_while(changes)
        self.assertNotIn("register.opened", heard)
        self.assertNotIn("ticket.flagged", heard)

        # The till's register is the rail's again, and the kitchen's call reaches it.
        e2e.wait_until(lambda: "Register closed" not in program.text(), what="the register banner gone")
        self.assertRegex(self.rail_register(), r"Open")
        dialog = program.find("dialog", "⚠ Grill needs you")
        program.click("button", "On my way", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", None), what="the call answered")
        program.click_first("button", "Pay $5.00")
        program.click("button", "Apply payment")
        e2e.wait_until(lambda: program.query("SELECT method, amount_minor FROM tenders WHERE order_id = ?", order),
                       what="the payment stored")
        self.assertEqual(program.query("SELECT method, amount_minor - change_minor FROM tenders WHERE order_id = ?", order),
                         [("cash", 500)])

    def test_the_orders_page_reads_its_list_and_detail_again(self):
        program = self.program
        shown, _ = self.order_with_soup()
        number = program.query("SELECT order_number FROM orders WHERE id = ?", shown)[0][0]
        self.open_orders_page()
        program.click("button", f"#{number}")
        detail = program.find("region", "Order detail")
        self.assertNotIn("Window seat", detail.text)
        before = self.listed()

        new_orders = []

        def changes():
            self.submit("order.update", {"orderId": shown, "tabName": "Window seat"})
            new_orders.append(self.order_with_soup()[0])
        self.lose_events_while(changes)

        added = program.query("SELECT order_number FROM orders WHERE id = ?", new_orders[0])[0][0]
        e2e.wait_until(lambda: f"#{added}" in self.listed(), what="the new order listed")
        self.assertNotIn(f"#{added}", before)
        e2e.wait_until(lambda: "Window seat" in program.find("region", "Order detail").text, what="the detail re-read")
        e2e.wait_until(lambda: any("Window seat" in row.text for row in self.rows()), what="the row re-read")

    # ---- helpers ---------------------------------------------------------------------------

    def show_on_till(self, order):
        """Opens the order in the till through the orders page, as staff would."""
        program = self.program
        number = program.query("SELECT order_number FROM orders WHERE id = ?", order)[0][0]
        self.open_orders_page()
        program.click("button", f"#{number}")
        program.click("button", "Open in Order entry", program.find("region", "Order detail"))
        e2e.wait_until(lambda: program.find_all("button", "Pay $5.00"), what="the order on the till")

    def open_orders_page(self):
        program = self.program
        link = e2e.wait_until(lambda: next((a for a in program.find_all("link", None) if re.fullmatch(r"Orders\s*\d*", a.text)), None),
                              what="the Orders link")
        link.click()
        program.find("heading", "Orders")

    def rows(self):
        return [b for b in self.program.find_all("button", None) if b.text.startswith("#")]

    def listed(self):
        """The order numbers the list shows, without the marks that keep them left to right."""
        return {re.match(r"#\d+", re.sub("[\u2066-\u2069]", "", row.text)).group(0) for row in self.rows()}

    def rail_register(self):
        link = next(a for a in self.program.find_all("link", None) if a.text.startswith("Register"))
        return link.text


if __name__ == "__main__":
    e2e.main()
