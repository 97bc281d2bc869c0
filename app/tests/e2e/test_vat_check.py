#!/usr/bin/env python3
"""The till's VAT exemption checked with the revenue service, on a real master in Georgia inside a
network namespace of its own whose hosts file maps the service's host names to a fake of it on
10.99.0.1 (https, with a certificate of the test's own authority), so every request goes through
the real `b2b_http`. A project under an international agreement is looked up in the service's
public tax-privileges registry: the projects in force on the order's date are offered, filtered and
one picked, and the exemption is stored as verified with the registry's row; the check's failures
and an empty answer are read as staff read them; an exempt customer's exemption is offered with the
customer's ground, number and reference. At 1024 × 768 (and 1920 × 1080), read back from corvanto.db."""
import json
import pathlib
import shutil
import tempfile

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import program as e2e
from program_harness import namespaced
from fake_revenue_service import serve_here
from test_small_screen import SHOWN
from till_sale import TillSale

NAMESPACED = "CORVANTO_VAT_CHECK_E2E_NAMESPACE"
ADDRESS = "10.99.0.1"
BUYER = "204567890"
NOBODY = "405111222"
IN_FORCE = {"VAT": "კი", "EXCISE": "არა", "IMPORT_TAX": "კი", "STATUS": "მოქმედია", "START_DATE": "1-Jan-2020",
            "END_DATE": "31-Dec-2099", "REALISATOR_NAME": "Roads Ltd", "REALISATOR_SN": BUYER}
# What reaches past the dialog's body, its own box or its text, for the failure's message.
WIDER = r"""
const body = arguments[0].querySelector('.till-dialog__body') ?? arguments[0];
const edge = body.getBoundingClientRect().left + body.clientLeft + body.clientWidth;
return [...body.querySelectorAll('*')].filter((el) => el.getBoundingClientRect().left + el.scrollWidth > edge + 1)
  .map((el) => `${el.tagName.toLowerCase()}.${el.className}`).slice(0, 6);
"""
PROJECTS = ["Rural roads", "Kutaisi bridge", "Water supply", "School repairs", "Clinic wing", "Tram depot", "Airport apron"]


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-mn"), f"ip link set lo up && ip route add local {ADDRESS}/32 dev lo")


class VatCheck(TillSale):
    display = "1024x768x24"
    items = ({"id": "soup", "name": {"en": "Soup"}, "priceMinor": 450, "taxRate": "std"},)
    settings = (["venue.country", "GE"], ["venue.currency", "GEL"], ["b2b.enabled", "true"], ["customers.enabled", "true"])

    @classmethod
    def setUpClass(cls):
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="vat-check-e2e-"))
        cls.service = serve_here(cls.folder, ADDRESS, "pw", "venue:405000111")
        rows = [{**IN_FORCE, "PROJECT_NAME": name, "AGREEMENT_NAME": f"Loan {n} — World Bank"} for n, name in enumerate(PROJECTS)]
        # Neither of these is a VAT privilege in force: one has ended, one is for excise only.
        rows.append({**IN_FORCE, "PROJECT_NAME": "Old harbour", "AGREEMENT_NAME": "Grant 9", "STATUS": "დასრულდა"})
        rows.append({**IN_FORCE, "PROJECT_NAME": "Fuel depot", "AGREEMENT_NAME": "Grant 10", "VAT": "არა"})
        cls.service.privileges.extend(rows)
        super().setUpClass()
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.addClassCleanup(cls.service.close)

    def tearDown(self):
        # A case that failed with its dialog open leaves the till under it.
        program = self.program
        if program.find_all("dialog", None):
            program.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
            e2e.wait_until(lambda: not program.find_all("dialog", None), what="the dialog closed")

    def exemption(self, order):
        return self.program.query("SELECT vat_exemption_basis, vat_exemption_reference, vat_exemption_verification FROM orders WHERE id = ?", order)[0]

    def open_dialog(self, button="VAT exemption"):
        self.program.click("button", button)
        return self.program.find("dialog", "Sell without VAT")

    def label(self, radio):
        """The words of a radio card as they read on screen."""
        return " ".join(self.program.driver.execute_script("return arguments[0].labels[0].innerText", radio).split())

    def ground(self, dialog, label):
        """Chooses the ground whose card begins with `label`. The dialog draws the grounds of no
        country first and the venue's once it has read the venue's settings, so the card is sought
        afresh until it is offered and taken."""
        program = self.program

        def this_one(radio):
            return radio.get_attribute("name") == "vat-basis" and self.label(radio).startswith(label)
        program.click_where("radio", this_one, dialog, f"the ground {label!r}")
        e2e.wait_until(lambda: [r for r in program.find_all("radio", None, dialog) if r.is_selected() and this_one(r)],
                       what=f"the ground {label!r} chosen")

    def candidates(self, dialog):
        return [r for r in self.program.find_all("radio", None, dialog) if r.get_attribute("name") == "vat-candidate"]

    def check(self, dialog, number):
        program = self.program
        field = program.find("textbox", "Buyer's identification number", dialog)
        e2e.erase(field)
        field.send_keys(number)
        program.click("button", "Check", dialog)

    def fits(self, dialog):
        program = self.program
        for width, height in ((1024, 768), (1920, 1080)):
            program.driver.set_window_size(width, height)
            layout = e2e.wait_until(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT), what="the layout")
            wide = program.driver.execute_script(WIDER, dialog)
            self.assertEqual(layout["sideways"], [], f"the dialog at {width}×{height}: {wide}")
            self.assertLessEqual(layout["pageWidth"], layout["width"], f"the dialog at {width}×{height}")
            apply = program.find("button", "Apply", dialog)
            e2e.wait_until(lambda: program.driver.execute_script(SHOWN, apply), what=f"Apply in view at {width}×{height}")
        program.driver.set_window_size(1024, 768)

    def test_a_project_from_the_registry_is_picked_and_recorded_as_verified(self):
        program = self.program
        order = self.new_order("soup")
        dialog = self.open_dialog()
        # The first ground, a project under an international agreement, is the one preselected.
        self.check(dialog, "204 567 890")
        program.wait_text("Pick the one the buyer named.")
        shown = self.candidates(dialog)
        self.assertEqual(sorted(self.label(r).split(" Loan ")[0] for r in shown), sorted(PROJECTS))
        self.assertIn("Kutaisi bridge Loan 1 — World Bank · Until 2099-12-31", [self.label(r) for r in shown])
        # The number went to the registry without its spaces.
        self.assertIn(("www.rs.ge", "/Zelt.Module/TaxPrivileges/TaxPrivilegesGrid"), self.service.calls)
        self.fits(dialog)
        # Seven is more than the list shows unfiltered: every word of the filter must match.
        program.find("textbox", "Find the project", dialog).send_keys("BRIDGE loan")
        e2e.wait_until(lambda: len(self.candidates(dialog)) == 1, what="the filter leaving one project")
        self.candidates(dialog)[0].click()
        self.assertEqual(dialog.find_element(By.TAG_NAME, "textarea").get_attribute("value"), "Kutaisi bridge")
        # A picked project is the check: no box to tick by hand.
        self.assertEqual(program.find_all("checkbox", "I checked this myself", dialog), [])
        program.click("button", "Apply", dialog)
        program.find("group", "VAT exempt")
        program.wait_text("Checked")
        basis, reference, verification = e2e.wait_until(lambda: self.exemption(order)[0] and self.exemption(order), what="the exemption stored")
        self.assertEqual((basis, reference), ("ge-172-5", "Kutaisi bridge"))
        stored = json.loads(verification)
        self.assertEqual((stored["outcome"], stored["source"]), ("verified", "www.rs.ge/taxprivileges"))
        self.assertEqual(json.loads(stored["detail"])["projectName"], "Kutaisi bridge")
        self.assertTrue(stored["checkedAt"])

    def test_b_the_check_s_other_answers(self):
        program = self.program
        order = self.new_order("soup")
        dialog = self.open_dialog()
        cases = (
            ("A project under an international agreement", "12345", None,
             "That number is not in the shape the authority uses. Correct it, or check it yourself before you apply."),
            ("A project under an international agreement", NOBODY, None,
             "The authority lists nothing that qualifies for this number on this order's date."),
            ("A project under an international agreement", BUYER, "/taxprivileges",
             "The authority could not be reached. Check it yourself before you apply."),
            # The diplomatic register needs the venue's revenue-service account, which this terminal has not.
            ("A diplomatic mission", BUYER, None, "This ground cannot be checked from this terminal. Check it yourself before you apply."),
        )
        for ground, number, down, words in cases:
            with self.subTest(ground=ground, number=number, down=down):
                self.ground(dialog, ground)
                if down:
                    self.service.next_status = (down, 503)
                self.check(dialog, number)
                e2e.wait_until(lambda: [s for s in program.find_all("status", None, dialog) if s.text == words], what=words)
                self.assertEqual(self.candidates(dialog), [])
                # A number edited drops the answer it had.
                program.find("textbox", "Buyer's identification number", dialog).send_keys("0")
                e2e.wait_until(lambda: not [s for s in program.find_all("status", None, dialog) if s.text == words], what="the answer dropped")
        # Staff may still apply on their own check; nothing was applied meanwhile.
        self.assertEqual(self.exemption(order), (None, None, None))
        program.find("textbox", "Reference", dialog).send_keys("Note 12/7")
        program.click("checkbox", "I checked this myself", dialog)
        program.click("button", "Apply", dialog)
        program.wait_text("Checked by hand")
        basis, reference, verification = self.exemption(order)
        self.assertEqual((basis, reference, json.loads(verification)["outcome"]), ("ge-172-3", "Note 12/7", "by_hand"))

    def test_c_an_exempt_customer_s_exemption_is_offered_with_their_ground(self):
        program = self.program
        customer = self.submit("customer.create", {"fields": {
            "kind": "company", "displayName": "Embassy of Ruritania", "vatNumber": BUYER, "vatTreatment": "exempt",
            "vatExemptBasis": "ge-172-3", "vatExemptReference": "Note verbale 44"}})[0]["payload"]["customerId"]
        order = self.new_order("soup")
        self.submit("order.assign_customer", {"orderId": order, "customerId": customer})
        # The till has read the order with its customer before the offer is taken.
        program.find("button", "Detach")
        self.open_dialog("Apply the customer's VAT exemption")

        def shown():
            # Read afresh each time: the dialog may be drawn again as the order's reads come in.
            dialog = program.find("dialog", "Sell without VAT")
            chosen = [self.label(r) for r in program.find_all("radio", None, dialog) if r.is_selected()]
            buyer = program.find("textbox", "Buyer's identification number", dialog).get_attribute("value")
            # The text area's first text is part of its label's words: found by its kind.
            reference = dialog.find_element(By.TAG_NAME, "textarea").get_attribute("value")
            return chosen, buyer, reference
        chosen, buyer, reference = e2e.wait_until(shown, what="the dialog read")
        self.assertEqual(len(chosen), 1)
        self.assertTrue(chosen[0].startswith("A diplomatic mission"), chosen)
        self.assertEqual((buyer, reference), (BUYER, "Note verbale 44"))
        dialog = program.find("dialog", "Sell without VAT")
        program.click("button", "Apply", dialog)
        program.wait_text("Not checked")
        basis, reference, verification = self.exemption(order)
        self.assertEqual((basis, reference, json.loads(verification)["outcome"]), ("ge-172-3", "Note verbale 44", "unverified"))


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
