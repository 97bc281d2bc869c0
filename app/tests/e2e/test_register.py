#!/usr/bin/env python3
"""The register page on the real program: the till's banner leads to it, a float opens the
drawer, a pay-in and a drop go on the record, "Open drawer" records a no-sale and says there is no
drawer, the X report is previewed, saved as a PDF and cannot print, and the close walks through a
write-off that needs a reason, an open order that needs a note, the people still on the clock, a count short by 5.00, and a result
that claims nothing that did not happen; where a fiscal device keeps the Z, its number is typed at
the close and stored with it; a cashier without the right to close is told so, and who may, before
any count. What the page did is read from corvanto.db."""
import pathlib
import subprocess

import program as e2e
from till_sale import BRAND, TillSale, plain


class Register(TillSale):
    items = ({"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},)

    @classmethod
    def seed(cls):
        # Mia, a manager, may close the register; Cy, a cashier, may move cash but not close.
        program = cls.program
        program.command("set_roles", {"actorStaffId": cls.ana, "defaultBundle": "standard", "entries": [
            {"role": "owner", "bundle": "full", "grants": [], "label": None},
            {"role": "manager", "bundle": None, "label": None, "grants": ["order.write", "register.close", "cash.move"]},
            {"role": "cashier", "bundle": None, "label": None, "grants": ["order.write", "cash.move"]}]})
        cls.mia = program.add_staff("Mia", "manager", cls.proof)
        cls.cy = program.add_staff("Cy", "cashier", cls.proof)

    def sign_in_as(self, name):
        """The page comes back locked behind its person's PIN; someone else signs in on the roster."""
        program = self.program
        program.driver.refresh()
        program.wait_booted()
        program.click("button", "Someone else", program.find("dialog", "Locked"))
        program.tap_sign_in(name, self.pin)

    def open_order(self, tab):
        order = self.submit("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": BRAND, "tabName": tab})[0]["orderId"]
        self.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": BRAND, "qty": 1, "unitPriceMinor": 450})
        return order

    def session(self):
        return self.program.query("SELECT opening_float_minor, counted_minor, over_short_minor, closed_at IS NOT NULL FROM register_sessions")

    def type_amount(self, label, text, within=None):
        field = self.program.find("textbox", label, within)
        field.clear()
        field.send_keys(text)

    def test_a_day_at_the_register(self):
        program = self.program
        program.click("button", "Register closed — orders can be taken, payments can't. Tap to open it.")
        program.find("heading", "Register")
        program.find("tab", "History").click()
        program.wait_text("No register sessions yet.")
        program.find("tab", "Register").click()

        self.type_amount("Opening float", "100.00")
        program.click("button", "Open register")
        e2e.wait_until(lambda: self.session() == [(10000, None, None, 0)], what="the session open with 100.00")
        program.find("button", "Pay in")

        # A pay-in and a drop of the same amount leave the drawer expecting its float again.
        for kind in ("Pay in", "Drop"):
            program.click("button", kind)
            form = program.find("group", kind)
            confirm = [b for b in program.find_all("button", kind, form)][-1]
            self.type_amount("Amount", "20.00", form)
            self.assertFalse(confirm.is_enabled())  # no reason yet
            program.find("textbox", "Reason", form).send_keys("Float top-up")
            confirm.click()
            e2e.wait_until(lambda: not program.find_all("group", kind), what=f"the {kind} sent")
        self.assertEqual(program.query("SELECT kind, amount_minor, reason FROM cash_movements ORDER BY rowid"),
                         [("pay_in", 2000, "Float top-up"), ("drop", 2000, "Float top-up")])

        program.click("button", "Open drawer")
        form = program.find("group", "Open drawer")
        program.click("button", "Change", form)
        [b for b in program.find_all("button", "Open drawer", form)][-1].click()
        e2e.wait_until(lambda: "No cash drawer is set up on this device." in program.text(), what="no drawer here")
        e2e.wait_until(lambda: program.query("SELECT kind, amount_minor, reason FROM cash_movements WHERE kind = 'no_sale'")
                       == [("no_sale", 0, "Change")], what="the no-sale recorded")

        program.click("button", "X report — preview & print")
        dialog = program.find("dialog", "X report — preview")
        e2e.wait_until(lambda: "X REPORT (non-fiscal)" in dialog.text, what="the X report")
        self.assertIn("Expected cash", dialog.text)
        self.assertNotIn("Counted", dialog.text)
        # Saved as a roll PDF into Downloads and read back.
        program.click("button", "Save PDF", dialog)
        saved = program.find("status", None, dialog).text
        self.assertRegex(saved, r"^Saved to Downloads: x-report-\d{4}-\d{2}-\d{2}-\d{14}\.pdf$")
        name = saved.split(": ", 1)[1]
        read = subprocess.run(["pdftotext", "-layout", str(pathlib.Path(program.scratch) / "home" / "Downloads" / name), "-"],
                              capture_output=True, text=True, check=True).stdout
        self.assertIn("X REPORT (non-fiscal)", read)
        self.assertRegex(read, r"Expected cash +100\.00")
        # No report printer is set up here: the dialog says so and its print button takes no click.
        e2e.wait_until(lambda: "No report printer on this device" in dialog.text, what="the note that no printer is here")
        self.assertFalse(program.find("button", "Print", dialog).is_enabled())
        program.click("button", "Cancel", dialog)

        # Mia is on the clock while the drawer is counted: the count names her, and the close ends no shift.
        self.configure({"timeclock.enabled": "true"})
        program.submit("timeclock.clock_in", {"pinProof": self.proof}, self.mia, self.device)

        # Two orders are still open at the close: one is written off, the other stays with a note.
        written = self.open_order("Written")
        self.open_order("Staying")
        program.click("button", "Close register (Z)")
        dialog = program.find("dialog", "Close register")
        program.wait_text("2 orders still open · ")
        program.click("button", "Write off Written")
        box = program.find("group", "Write off", dialog)
        go = [b for b in program.find_all("button", "Write off", box)][-1]
        self.assertFalse(go.is_enabled())
        program.find("textbox", "What happened?", box).send_keys("Guest left")
        go.click()
        e2e.wait_until(lambda: program.query("SELECT status FROM orders WHERE id = ?", written) == [("written_off",)],
                       what="the order written off")
        program.wait_text("1 order still open · ")
        go_on = program.find("button", "Continue", dialog)
        self.assertFalse(go_on.is_enabled())
        program.find("textbox", "Why is the drawer being closed with these open?", dialog).send_keys("Staying pays tomorrow")
        go_on.click()

        program.wait_text("1 person is still clocked in:")
        self.assertIn("Mia · ", dialog.text)
        self.assertIn("Closing the register ends nobody’s shift", dialog.text)
        # Each step on the way can be left without closing.
        self.assertTrue(program.find("button", "Cancel", dialog).is_enabled(), "no Cancel at the count")
        self.type_amount("Counted", "95.00", dialog)
        program.click("button", "Continue", dialog)
        e2e.wait_until(lambda: "Short by 5.00" in plain(dialog.text), what="the shortfall")
        self.assertTrue(program.find("button", "Cancel", dialog).is_enabled(), "no Cancel at the difference")
        program.click("button", "Continue", dialog)
        self.assertIn("Close the register with 95.00 counted cash?", plain(dialog.text))
        self.assertTrue(program.find("button", "Cancel", dialog).is_enabled(), "no Cancel before the close")
        program.click("button", "Close register", dialog)
        done = program.find("dialog", "Register closed")
        e2e.wait_until(lambda: "Z copy not printed" in done.text, what="the close result")
        # Only what happened: the count, its shortfall and the day's close on the back office's queue
        # (this master's main window queues it), and no printing.
        self.assertRegex(plain(done.text), r"Counted\s*95\.00")
        self.assertIn("Short by 5.00", plain(done.text))
        e2e.wait_until(lambda: "The day's close is queued for the backoffice." in done.text, what="the close said queued")
        self.assertEqual(len(program.query("SELECT business_date FROM close_queue")), 1)
        self.assertNotIn("is printing", done.text)
        self.assertEqual(self.session(), [(10000, 9500, -500, 1)])
        self.assertEqual(program.query("SELECT COUNT(*) FROM shifts WHERE staff_id = ? AND clocked_out_at IS NULL", self.mia), [(1,)])
        self.configure({"timeclock.enabled": "false"})
        self.assertEqual(program.query("SELECT open_orders_note FROM register_sessions"), [("Staying pays tomorrow",)])
        program.click("button", "Done", done)
        program.find("button", "Open register")

    def test_b_a_close_where_a_fiscal_device_keeps_the_z(self):
        program = self.program
        self.configure([["fiscal.path", '"manual"']])
        self.addCleanup(self.configure, [["fiscal.path", '"none"']])
        if program.find_all("button", "Register closed — orders can be taken, payments can't. Tap to open it."):
            program.click("button", "Register closed — orders can be taken, payments can't. Tap to open it.")
        self.type_amount("Opening float", "50.00")
        program.click("button", "Open register")
        e2e.wait_until(lambda: (50_00, None, None, 0) in self.session(), what="a second session open with 50.00")
        program.click("button", "Close register (Z)")
        dialog = program.find("dialog", "Close register")
        note = "Why is the drawer being closed with these open?"
        e2e.wait_until(lambda: program.find_all("textbox", note, dialog) or program.find_all("textbox", "Counted", dialog),
                       what="the open orders or the count")
        if program.find_all("textbox", note, dialog):  # the order left open by the day before
            program.find("textbox", note, dialog).send_keys("Pays tomorrow")
            program.click("button", "Continue", dialog)
        self.type_amount("Counted", "50.00", dialog)
        program.click("button", "Continue", dialog)
        e2e.wait_until(lambda: "Drawer balanced" in dialog.text, what="the drawer balanced")
        program.click("button", "Continue", dialog)
        # No driver reads the device here: its Z number is typed by hand.
        program.wait_text("Run the Z report on the fiscal device and record its number here.")
        self.type_amount("Z ref", " Z-0042 ", dialog)
        program.click("button", "Close register", dialog)
        done = program.find("dialog", "Register closed")
        e2e.wait_until(lambda: "Z copy not printed" in done.text, what="the close result")
        self.assertRegex(done.text, r"Z ref\s*Z-0042")
        self.assertEqual(program.query("SELECT counted_minor, over_short_minor, z_report_ref FROM register_sessions "
                                       "WHERE opening_float_minor = 5000"), [(5000, 0, "Z-0042")])
        program.click("button", "Done", done)

    def test_c_a_cashier_is_told_before_the_count_who_may_close(self):
        program = self.program
        if not program.query("SELECT 1 FROM register_sessions WHERE closed_at IS NULL"):
            self.submit("register.open", {"openingFloatMinor": 3000})
        self.sign_in_as("Cy")
        self.addCleanup(self.sign_in_as, "Ana")
        program.click("link", "Register Open")
        program.click("button", "Close register (Z)")
        dialog = program.find("dialog", "Close register")
        self.assertEqual(program.find("alert", None, dialog).text,
                         "Cy may not close the register: closing it takes the “register.close” permission.")
        self.assertIn("Ask someone who may close it: Ana, Mia.", dialog.text)
        # Nothing to count, nothing to send: the drawer stays open.
        self.assertEqual(program.find_all("textbox", "Counted", dialog), [])
        self.assertEqual(program.find_all("button", "Continue", dialog), [])
        program.click("button", "Close", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Close register"), what="the dialog closed")
        self.assertEqual(program.query("SELECT COUNT(*) FROM register_sessions WHERE closed_at IS NULL"), [(1,)])


if __name__ == "__main__":
    e2e.main()
