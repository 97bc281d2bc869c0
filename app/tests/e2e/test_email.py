#!/usr/bin/env python3
"""E-mail through the window of the real program, against a real SMTP server (aiosmtpd) on
127.0.0.1: a paid sale's receipt e-mailed from its print sheet to guest@example.test arrives once,
its PDF (read with pdftotext) holds the receipt number, and the outbox row is "sent" with the
server's reply as its message id; at 1024 × 768 and 1920 × 1080 the sheet's Send and the settings
tab lie in the window without sideways scrolling. A guest's receipt sent to a new address keeps that
address on the guest's record, written as the person signed in, and ends with the member's link
the back office gave. With the server stopped a receipt's row stays
"pending" after one attempt; with the server back, staff cancel it and "Resend" sends it. A register
close with "email.closeTo" set queues the drawer's report ("report_close", "z-report-<date>.pdf"),
which reaches the venue's address."""
import contextlib
import email
import email.policy
import json
import pathlib
import shutil
import subprocess
import unittest

import program as e2e
from till_sale import TillSale

try:
    from aiosmtpd.controller import Controller
except ImportError:  # CI installs python3-aiosmtpd from scripts/setup
    Controller = None

SIZES = [(1024, 768), (1920, 1080)]
LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}: ${el.scrollWidth} > ${el.clientWidth}`);
return { width: innerWidth, pageWidth: document.scrollingElement.scrollWidth, sideways };
"""
# Whether the element lies inside the window and under nothing.
ON_SCREEN = r"""
const el = arguments[0];
el.scrollIntoView({ block: 'nearest' });
const r = el.getBoundingClientRect();
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return r.right <= innerWidth && r.bottom <= innerHeight && hit !== null && (hit === el || el.contains(hit));
"""


class Mailbox:
    """What the server took: each message's envelope and its parsed content."""

    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        parsed = email.message_from_bytes(envelope.content, policy=email.policy.default)
        self.messages.append({"to": list(envelope.rcpt_tos), "message": parsed})
        return f"250 queued as e2e-{len(self.messages)}"

    def to(self, address):
        return [m for m in self.messages if address in m["to"]]


class Email(TillSale):
    display = "1920x1080x24"
    items = ({"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},)

    @classmethod
    def setUpClass(cls):
        if Controller is None:
            raise unittest.SkipTest("python3-aiosmtpd is not installed")
        if shutil.which("pdftotext") is None:
            raise unittest.SkipTest("pdftotext is not installed")
        cls.mailbox = Mailbox()
        cls.port = None
        cls.server = None
        cls.start_server()
        cls.addClassCleanup(cls.stop_server)
        cls.settings = (
            ["receipt", '{"numbering":{"mode":"local","prefix":"R","start":41}}'],
            ["venue.name", "Test Bistro"],
            ["email.enabled", "true"],
            ["email.transport", cls.transport()],
            ["email.sender", json.dumps({"fromName": "Test Bistro", "fromAddress": "till@example.test"})],
            ["email.attachment", "roll"],
            ["email.closeTo", "owner@example.test"],
            ["customers.enabled", "true"],
            ["loyalty.enabled", "true"],
        )
        super().setUpClass()
        cls.submit_as("register.open", {"openingFloatMinor": 10000})

    @classmethod
    def submit_as(cls, kind, payload):
        return cls.program.submit(kind, payload, cls.ana, cls.device)

    @classmethod
    def transport(cls):
        return json.dumps({"kind": "smtp", "host": "127.0.0.1", "port": cls.port, "security": "none", "username": ""})

    @classmethod
    def start_server(cls):
        """Serves the mailbox on the port it had, or on another free one (and tells the program)
        when another test took that port while the server was away."""
        was = cls.port
        cls.server, cls.port = e2e.smtp_server(cls.mailbox, was)
        if was is not None and cls.port != was:
            cls.configure([["email.transport", cls.transport()]])

    @classmethod
    def stop_server(cls):
        if cls.server is not None:
            with contextlib.suppress(Exception):
                cls.server.stop()
            cls.server = None

    def outbox(self, recipient):
        return [dict(zip(("kind", "status", "attempts", "provider_message_id", "message", "last_error"), row)) for row in self.program.query(
            "SELECT kind, status, attempts, provider_message_id, message, last_error FROM email_outbox WHERE recipient = ? ORDER BY requested_at",
            recipient)]

    def paid_sale(self, customer=None):
        """A soup paid in cash through the window, for the customer when one is named; the order id
        and its receipt number."""
        program = self.program
        order = self.new_order("soup")
        if customer is not None:
            self.submit("order.assign_customer", {"orderId": order, "customerId": customer})
        e2e.wait_until(lambda: [b for b in program.find_all("button") if b.text.replace("$", "") == "Pay 4.50"], what="Pay")[0].click()
        # Nothing goes to a kitchen in this venue: the reminder of unsent lines is passed.
        e2e.wait_until(lambda: program.find_all("region", "Pay") or program.find_all("button", "Pay anyway"), what="the pay view")
        if program.find_all("button", "Pay anyway"):
            program.click("button", "Pay anyway")
        view = program.find("region", "Pay")
        program.click("button", "Cash", view)
        program.click("button", "Apply payment", view)
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", order) == [("closed",)], what="the sale paid")
        (number,) = program.query("SELECT receipt_series || receipt_number FROM orders WHERE id = ?", order)[0]
        return order, number

    def email_receipt(self, address, size=None, keep=False):
        """Opens the paid order's receipt sheet, e-mails it to `address` (ticking that the address is
        kept on the customer when asked); the sheet, left open."""
        program = self.program
        program.click("button", "Receipt")
        dialog = program.find("dialog", "Receipt")
        program.click("button", "Email", dialog)
        field = program.find("textbox", "Email address", dialog)
        send = program.find("button", "Send", dialog)
        if size is not None:
            layout = program.driver.execute_script(LAYOUT)
            self.assertEqual(layout["sideways"], [], f"sideways scroll at {size}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window at {size}")
            self.assertTrue(program.driver.execute_script(ON_SCREEN, send), f"Send is out of view at {size}")
        field.clear()
        field.send_keys(address)
        if keep:
            kept = program.find("checkbox", "Save this address to the customer", dialog)
            # A record without an address loses nothing: the sheet offers the save ticked.
            e2e.wait_until(kept.is_selected, what="the save ticked")
        send.click()
        e2e.wait_until(lambda: f"Queued for {address}" in dialog.text, what="the e-mail queued")
        return dialog

    def close_sheet(self, dialog):
        self.program.click("button", "Cancel", dialog)
        e2e.wait_until(lambda: not self.program.find_all("dialog", "Receipt"), what="the sheet closed")

    def test_a_a_receipt_reaches_the_guest_at_both_sizes(self):
        program = self.program
        for n, (width, height) in enumerate(SIZES, 1):
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            _, number = self.paid_sale()
            address = f"guest{n}@example.test" if n > 1 else "guest@example.test"
            dialog = self.email_receipt(address, (width, height))
            (arrived,) = e2e.wait_until(lambda: self.mailbox.to(address), what=f"the receipt at {address}")
            message = arrived["message"]
            self.assertEqual(message["Subject"], "Your receipt from Test Bistro")
            (attachment,) = [part for part in message.iter_attachments()]
            self.assertEqual(attachment.get_content_type(), "application/pdf")
            pdf = pathlib.Path(program.scratch) / f"receipt-{n}.pdf"
            pdf.write_bytes(attachment.get_content())
            text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True, check=True, timeout=60).stdout
            self.assertIn(number, text)
            rows = e2e.wait_until(lambda: (lambda r: r if r and r[0]["status"] == "sent" else None)(self.outbox(address)), what="the row sent")
            self.assertEqual([(r["kind"], r["attempts"], r["provider_message_id"]) for r in rows],
                             [("receipt", 1, f"queued as e2e-{len(self.mailbox.messages)}")])
            self.close_sheet(dialog)
        self.assertEqual(len(self.mailbox.to("guest@example.test")), 1, "one message, sent once")

    def test_a_b_a_guest_s_address_is_kept_and_the_member_s_link_sent(self):
        program = self.program
        (created,) = self.submit("customer.create", {"fields": {"kind": "individual", "displayName": "Mia Roe", "phone": "+1 555 0100"}})
        mia = created["payload"]["customerId"]
        link = "https://club.example.test/members/mia"
        # What the back office's client keeps for its members.
        program.command("plugin:store|set", {"path": "pos-storage.json", "key": "loyalty_links", "value": {mia: {"url": link}}})
        self.paid_sale(customer=mia)
        dialog = self.email_receipt("mia@example.test", keep=True)
        e2e.wait_until(lambda: "The address is saved to the customer." in dialog.text, what="the address saved")
        self.assertEqual(program.query("SELECT email, phone FROM customers WHERE id = ?", mia), [("mia@example.test", "+1 555 0100")])
        self.assertEqual(program.query("SELECT actor_staff_id FROM order_events WHERE type = 'customer.updated'"), [(self.ana,)])
        (arrived,) = e2e.wait_until(lambda: self.mailbox.to("mia@example.test"), what="the receipt at the guest's address")
        message = arrived["message"]
        text = message.get_body(("plain",)).get_content()
        self.assertTrue(text.rstrip().endswith(f"Your balance and history:\n{link}"), text)
        self.assertIn(f'<a href="{link}">{link}</a>', message.get_body(("html",)).get_content())
        self.close_sheet(dialog)
        # The record holds the address now: the next sheet proposes it and offers no save.
        program.click("button", "Receipt")
        dialog = program.find("dialog", "Receipt")
        program.click("button", "Email", dialog)
        e2e.wait_until(lambda: program.find("textbox", "Email address", dialog).get_attribute("value") == "mia@example.test", what="the kept address proposed")
        self.assertEqual(program.find_all("checkbox", "Save this address to the customer", dialog), [])
        self.close_sheet(dialog)

    def test_b_a_receipt_waits_while_the_server_is_away_and_resend_sends_it(self):
        program = self.program
        self.stop_server()
        self.paid_sale()
        dialog = self.email_receipt("late@example.test")
        # The claim counts the attempt; the failed send then leaves its sentence.
        (row,) = e2e.wait_until(lambda: (lambda r: r if r and r[0]["last_error"] else None)(self.outbox("late@example.test")),
                                what="the first attempt reported")
        self.assertEqual((row["status"], row["attempts"]), ("pending", 1))
        self.close_sheet(dialog)
        self.start_server()

        program.open_settings_board()
        program.click("button", "Email")
        program.find("heading", "Email")
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = program.driver.execute_script(LAYOUT)
            self.assertEqual(layout["sideways"], [], f"sideways scroll on the tab at {(width, height)}")
            self.assertLessEqual(layout["pageWidth"], layout["width"])
        listed = program.find("listitem", "late@example.test Queued")
        self.assertIn("1 attempt", listed.text)
        # A queued e-mail waits for its next attempt; staff cancel it and send it again now.
        program.click("button", "Cancel", listed)
        program.click("button", "Yes, cancel it", listed)
        e2e.wait_until(lambda: self.outbox("late@example.test")[0]["status"] == "cancelled", what="the e-mail cancelled")
        program.click("button", "Resend", program.find("listitem", "late@example.test Cancelled"))
        (arrived,) = e2e.wait_until(lambda: self.mailbox.to("late@example.test"), what="the resent e-mail")
        self.assertEqual(arrived["message"]["Subject"], "Your receipt from Test Bistro")
        (row,) = e2e.wait_until(lambda: (lambda r: r if r[0]["status"] == "sent" else None)(self.outbox("late@example.test")), what="the row sent")
        self.assertEqual(row["provider_message_id"], f"queued as e2e-{len(self.mailbox.messages)}")
        program.find("listitem", "late@example.test Sent")

    def test_c_a_register_close_emails_the_drawer_report(self):
        program = self.program
        program.driver.set_window_size(1024, 768)
        next(link for link in program.find_all("link") if link.text.startswith("Register")).click()
        program.find("heading", "Register")
        program.click("button", "Close register (Z)")
        dialog = program.find("dialog", "Close register")
        counted = program.find("textbox", "Counted", dialog)
        counted.clear()
        counted.send_keys("109.00")
        program.click("button", "Continue", dialog)
        e2e.wait_until(lambda: "Expected" in dialog.text, what="the count reconciled")
        program.click("button", "Continue", dialog)
        program.click("button", "Close register", dialog)
        done = program.find("dialog", "Register closed")
        e2e.wait_until(lambda: "The report is queued for owner@example.test." in done.text, what="the report queued")
        (business_date,) = program.query("SELECT business_date FROM register_sessions WHERE closed_at IS NOT NULL")[0]
        (row,) = self.outbox("owner@example.test")
        self.assertEqual(row["kind"], "report_close")
        self.assertEqual(json.loads(row["message"])["attachment"]["filename"], f"z-report-{business_date}.pdf")
        (arrived,) = e2e.wait_until(lambda: self.mailbox.to("owner@example.test"), what="the report at the venue's address")
        (attachment,) = list(arrived["message"].iter_attachments())
        self.assertEqual(attachment.get_filename(), f"z-report-{business_date}.pdf")


if __name__ == "__main__":
    e2e.main()
