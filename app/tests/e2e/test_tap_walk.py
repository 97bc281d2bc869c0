#!/usr/bin/env python3
"""From an empty data folder to the first paid sale by the screens alone, on the real program with
no window manager, at 1024 × 768 and at 1440 × 900: the wizard makes a café and its owner Ana, she
signs in from its checklist, adds one dish to the catalog, rings it up on the till, opens the
register from the pay view and takes cash. Every tap is counted, PIN digits included: a tap on a
button or link, a tap into a field that does not have the focus already, and two for a choice list
(open it, pick). Nothing is asked of the program but through its screens; the database is read
afterwards. The walk, tap by tap, is printed with its count, which must stay within 80."""
import sys

from selenium.webdriver.support.select import Select

import program as e2e
from test_newcomer import FreshProgram

PIN = "2468"
MOST_TAPS = 80

IS_FOCUSED = "return document.activeElement === arguments[0]"
# The wizard's questions before and after the venue's name, each with the one tap that answers it:
# what the café preset chose is taken by its Continue, or by a tap on the answer.
ANSWERS = {"How do customers order?": "Continue", "Do guests sit at tables?": "No tables",
           "Does a kitchen prepare the orders?": "No kitchen", "When is the venue open?": "Continue",
           "About the venue": "Continue", "A receipt printer": "Continue"}
FIELD = object()


class TapWalk(e2e.ProgramTest):
    program_class = FreshProgram

    def setUp(self):
        self.walk = []

    # ---- counted input -----------------------------------------------------------------------

    def count(self, what):
        self.walk.append(what)

    def tap(self, role, name, within=None):
        self.count(f"{role} {name!r}")
        self.program.click(role, name, within)

    def type_into(self, field, text, name):
        if not self.program.driver.execute_script(IS_FOCUSED, field):
            self.count(f"into {name!r}")
            e2e.wait_until(lambda: field.click() or True, what=f"the field {name!r} to take a tap")
        e2e.erase(field)
        field.send_keys(text)

    def choose(self, name, text):
        self.count(f"open {name!r}")
        self.count(f"pick {text!r}")
        Select(self.program.find("combobox", name)).select_by_visible_text(text)

    def pin(self, digits=PIN, enter="Enter"):
        for digit in digits:
            self.tap("button", digit)
        if enter:
            self.tap("button", enter)

    def answer_until(self, field):
        """Answers each question shown with one tap, as a counter café would, until `field` shows."""
        program = self.program
        while True:
            heading = e2e.wait_until(lambda: FIELD if program.find_all("textbox", field) else
                                     next((h.text for h in program.find_all("heading", None) if h.text in ANSWERS), None),
                                     what=f"a question of the wizard, or {field!r}")
            if heading is FIELD:
                return
            self.tap("button", ANSWERS[heading])
            e2e.wait_until(lambda: not program.find_all("heading", heading), what=f"the question after {heading!r}")

    def query(self, sql, *args):
        return self.program.query(sql, *args)

    # ---- the walk ----------------------------------------------------------------------------

    def wizard(self):
        program = self.program
        self.tap("button", "Start a new venue")
        self.tap("button", "Café or bar")
        self.answer_until("Venue name")
        self.type_into(program.find("textbox", "Venue name"), "Corner Café", "Venue name")
        self.choose("Country", "United Kingdom")
        e2e.wait_until(lambda: Select(program.find("combobox", "Main currency")).first_selected_option.text == "GBP",
                       what="the currency to follow the country")
        self.type_into(program.find("textbox", "VAT rate (%)"), "20", "VAT rate (%)")
        self.answer_until("Your name")
        self.type_into(program.find("textbox", "Your name"), "Ana", "Your name")
        self.tap("button", "Choose a PIN")
        self.pin()
        self.pin()
        program.find("heading", "Ready to trade")
        self.tap("link", "Add what you sell")
        self.tap("button", "Ana")
        self.pin()

    def catalog(self):
        program = self.program
        menu = program.find("navigation", "Menu of House")
        self.tap("button", "Add section", menu)
        self.type_into(program.find("textbox", "Section name"), "Drinks", "Section name")
        program.leave_field()
        self.tap("button", "Drinks", menu)
        self.tap("button", "Add dish")
        editor = program.find("region", "Edit dish")
        self.type_into(program.find("textbox", "Name", editor), "Flat white", "Name")
        self.type_into(program.find("textbox", "Price", editor), "3.20", "Price")
        program.leave_field()
        self.tap("button", "Save", program.find("region", "Save"))
        e2e.wait_until(lambda: self.query("SELECT COUNT(*) FROM catalog_items") == [(1,)], what="the dish stored")

    def sale(self):
        program = self.program
        self.tap("link", "Order entry")
        self.count("button 'New order'")
        program.click_first("button", "New order")
        # Dine in or take away: the dialog opens a dine-in order with a tap on its guest count.
        dialog = e2e.wait_until(lambda: program.find_all("dialog", "New order"), what="the new order's dialog")[0]
        self.tap("button", "1" if program.find_all("button", "1", dialog) else "Open order", dialog)
        self.tap("button", "Flat white")
        e2e.wait_until(lambda: self.query("SELECT COUNT(*) FROM order_items") == [(1,)], what="the line stored")
        pay = e2e.wait_until(lambda: next((b for b in program.find_all("button", None)
                                           if b.text.startswith("Pay") and "3.20" in b.text and b.is_enabled()), None),
                             what="the Pay button")
        self.count("button 'Pay 3.20'")
        pay.click()
        view = program.find("region", "Pay")
        self.type_into(program.find("textbox", "Opening float", view), "50.00", "Opening float")
        self.tap("button", "Open register", view)
        self.tap("button", "Cash", view)
        self.tap("button", "Apply payment", view)
        e2e.wait_until(lambda: self.query("SELECT status FROM orders") == [("closed",)], what="the order paid")
        self.assertEqual(self.query("SELECT method, amount_minor FROM tenders"), [("cash", 320)])
        self.assertEqual(self.query("SELECT opening_float_minor FROM register_sessions"), [(5000,)])

    def test_the_first_paid_sale(self):
        try:
            self.wizard()
            self.catalog()
            self.sale()
        finally:
            print(f"{type(self).__name__}: {len(self.walk)} taps to the first paid sale\n"
                  + "\n".join(f"  {n:3d}  {what}" for n, what in enumerate(self.walk, 1)), file=sys.stderr)
        self.assertLessEqual(len(self.walk), MOST_TAPS)


class AtSmallScreen(TapWalk):
    display = "1024x768x24"


class AtLaptopScreen(TapWalk):
    display = "1440x900x24"


del TapWalk

if __name__ == "__main__":
    e2e.main()
