#!/usr/bin/env python3
"""The Orders page's detail of a finished order on the real program at 1024 × 768: its e-mail
history, where a receipt the mail server (aiosmtpd on loopback) refused is offered again and
"Resend" delivers it; an order split into orders, whose parts are listed with what each still owes
and opened from one another; and an order split into checks, each check with its receipt. What was
sent and stored is read from the server and from corvanto.db."""
import json
import unittest

import program as e2e
from till_sale import TillSale

from test_email import Controller, Mailbox



def order_number(program, order):
    return program.query("SELECT order_number, order_number_suffix FROM orders WHERE id = ?", order)[0]


def order_detail(program, order):
    """The Orders page with the order's detail open."""
    program.open_orders_page()
    number, suffix = order_number(program, order)
    label = f"#{number}" if suffix is None else f"#{number}-{suffix}"
    row = e2e.wait_until(lambda: next((b for b in program.find_all("button", None) if b.text.split("\n")[0].startswith(label)), None),
                         what=f"the row of {label}")
    row.click()
    return program.find("region", "Order detail")

class RefusingMailbox(Mailbox):
    """The server's side, which refuses for good, for now, the recipients in `refused`."""

    def __init__(self):
        super().__init__()
        self.refused = set()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 no such mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"


class OrderDetailActs(TillSale):
    display = "1024x768x24"
    items = ({"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},)

    @classmethod
    def setUpClass(cls):
        if Controller is None:
            raise unittest.SkipTest("python3-aiosmtpd is not installed")
        cls.mailbox = RefusingMailbox()
        cls.server, port = e2e.smtp_server(cls.mailbox)
        cls.addClassCleanup(cls.server.stop)
        cls.settings = (
            ["receipt", json.dumps({"printOnClose": False})],
            ["venue.name", "Test Bistro"],
            ["stations.enabled", "false"],
            ["email.enabled", "true"],
            ["email.transport", json.dumps({"kind": "smtp", "host": "127.0.0.1", "port": port, "security": "none", "username": ""})],
            ["email.sender", json.dumps({"fromName": "Test Bistro", "fromAddress": "till@example.test"})],
            ["email.attachment", "roll"],
        )
        super().setUpClass()
        cls().submit("register.open", {"openingFloatMinor": 100_00})

    def tearDown(self):
        for dialog in self.program.find_all("dialog", None):
            self.program.click("button", "Cancel", dialog)
        if not self.program.find_all("button", "New order"):
            self.program.click("link", "Order entry")
            self.program.wait_till()

    def number(self, order):
        return order_number(self.program, order)

    def detail_of(self, order):
        return order_detail(self.program, order)

    def rows(self, region):
        """Each listed part or check as its words, without the currency mark; None while none is listed."""
        return [[s.text.replace("$", "") for s in li.find_elements("css selector", "span")] for li in self.program.find_all("listitem", None, region)] or None

    def outbox(self, order):
        return self.program.query("SELECT recipient, status FROM email_outbox WHERE order_id = ? ORDER BY requested_at", order)

    def test_a_a_refused_receipt_is_resent_from_the_order_s_e_mails(self):
        program = self.program
        order = self.new_order("soup")
        self.submit("tender.apply", {"orderId": order, "method": "cash", "amountMinor": 450, "tipMinor": 0})
        self.mailbox.refused.add("ann@example.test")
        program.click("button", "Receipt")
        dialog = program.find("dialog", "Receipt")
        program.click("button", "Email", dialog)
        field = program.find("textbox", "Email address", dialog)
        field.clear()
        field.send_keys("ann@example.test")
        program.click("button", "Send", dialog)
        e2e.wait_until(lambda: self.outbox(order) == [("ann@example.test", "rejected")], seconds=60,
                       what=f"the receipt refused (the outbox holds {self.outbox(order)})")
        program.click("button", "Cancel", dialog)
        detail = self.detail_of(order)
        history = program.find("region", "This order's e-mails", detail)
        e2e.wait_until(lambda: "ann@example.test" in history.text and "Refused" in history.text, what="the refused e-mail listed")
        self.assertIn("permanent error (550)", history.text)
        self.mailbox.refused.clear()
        program.click("button", "Resend", history)
        e2e.wait_until(lambda: [m["to"] for m in self.mailbox.messages] == [["ann@example.test"]], seconds=60, what="the resent receipt delivered")
        e2e.wait_until(lambda: self.outbox(order) == [("ann@example.test", "sent")], what="the e-mail stored as sent")
        e2e.wait_until(lambda: "Sent" in history.text and not program.find_all("button", "Resend", history), what="the history read again")

    def test_b_an_order_split_into_orders_lists_its_parts(self):
        program = self.program
        order = self.new_order("soup")
        self.submit("item.set_qty", {"orderItemId": program.query("SELECT id FROM order_items WHERE order_id = ?", order)[0][0], "qty": 2})
        self.submit("order.split_orders", {"orderId": order, "children": [{"amountMinor": 300}, {"amountMinor": 600}]})
        parts = [row[0] for row in program.query("SELECT id FROM orders WHERE parent_order_id = ? ORDER BY order_number_suffix", order)]
        self.assertEqual(len(parts), 2)
        first_due = program.command("get_order", {"orderId": parts[0]})["totalMinor"]
        self.submit("tender.apply", {"orderId": parts[0], "method": "cash", "amountMinor": first_due, "tipMinor": 0})
        detail = self.detail_of(parts[0])
        number, _ = self.number(order)
        region = program.find("region", "Split into 2 parts", detail)
        rows = e2e.wait_until(lambda: self.rows(region), what="the parts listed")
        second_total = program.command("get_order", {"orderId": parts[1]})["totalMinor"]
        self.assertEqual(rows, [[f"#{number}-1 · Paid", f"{first_due / 100:.2f}"],
                                [f"#{number}-2 · {second_total / 100:.2f}", f"{second_total / 100:.2f}"]])
        # The shown part is not offered again; the other one opens here.
        self.assertEqual(program.find_all("button", f"Open #{number}-1", region), [])
        program.click("button", f"Open #{number}-2", region)
        e2e.wait_until(lambda: program.find_all("heading", None, program.find("region", "Order detail"))
                       and f"#{number}-2" in program.find("region", "Order detail").text.split("\n")[0], what="the second part's detail")

    def test_c_an_order_split_into_checks_gives_each_check_its_receipt(self):
        program = self.program
        order = self.new_order("soup")
        self.submit("item.set_qty", {"orderItemId": program.query("SELECT id FROM order_items WHERE order_id = ?", order)[0][0], "qty": 2})
        self.submit("order.split", {"orderId": order, "checks": [{"amountMinor": 500}, {"amountMinor": 400}]})
        checks = program.query("SELECT id, amount_minor FROM checks WHERE order_id = ? ORDER BY seq", order)
        for check, amount in checks:
            self.submit("tender.apply", {"orderId": order, "checkId": check, "method": "cash", "amountMinor": amount, "tipMinor": 0})
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", order) == [("closed",)], what="the order closed")
        detail = self.detail_of(order)
        region = program.find("region", "Split into 2 checks", detail)
        rows = e2e.wait_until(lambda: self.rows(region), what="the checks listed")
        self.assertEqual(rows, [["Part 1", "5.00"], ["Part 2", "4.00"]])
        program.click("button", "Receipt Part 2", region)
        dialog = program.find("dialog", "Receipt")
        e2e.wait_until(lambda: "4.00" in dialog.find_element("css selector", "pre.roll-preview").text, what="the second check's receipt")


if __name__ == "__main__":
    e2e.main()
