#!/usr/bin/env python3
"""Dates on the real program follow the venue's Formats tab, not the platform's: the reports' day
field and a customer's birth date show and take "31.12.2026" in a venue that writes DD.MM.YYYY and
"12/31/2026" in one that writes MM/DD/YYYY; what is stored is the calendar day."""
import json

import program as e2e


class VenueFormats(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.configure([["venue.currency", "GBP"], ["customers.enabled", "true"], ["security.idleMode", "none"],
                       ["locale", json.dumps({"dateFormat": "DD.MM.YYYY"})]])
        cls().back_on_screen()

    def day_field(self):
        program = self.program
        program.click("link", "Reports")
        program.click("tab", "Day")
        return program.find("textbox", "Business date")

    def test_a_the_reports_day_in_the_venue_order(self):
        program = self.program
        today = program.command("get_business_date")
        year, month, day = today.split("-")
        field = self.day_field()
        e2e.wait_until(lambda: field.get_attribute("value") == f"{day}.{month}.{year}", what="today in DD.MM.YYYY")
        self.configure([["locale", json.dumps({"dateFormat": "MM/DD/YYYY"})]])
        self.back_on_screen()
        field = self.day_field()
        e2e.wait_until(lambda: field.get_attribute("value") == f"{month}/{day}/{year}", what="today in MM/DD/YYYY")
        self.assertEqual(field.get_attribute("placeholder"), "MM/DD/YYYY")
        self.configure([["locale", json.dumps({"dateFormat": "DD.MM.YYYY"})]])
        self.back_on_screen()

    def test_b_a_birth_date_typed_in_the_venue_order(self):
        program = self.program
        program.click("link", "Customers")
        program.click("button", "New customer")
        dialog = program.find("dialog", "New customer")
        program.find("textbox", "Name", dialog).send_keys("Olive Day")
        birth = program.find("textbox", "Birth date", dialog)
        self.assertEqual(birth.get_attribute("placeholder"), "DD.MM.YYYY")
        birth.send_keys("31.12.1990")
        program.click("button", "Save", dialog)
        e2e.wait_until(lambda: program.query("SELECT birth_date FROM customers WHERE display_name = 'Olive Day'") == [("1990-12-31",)],
                       what="the birth date stored as the calendar day")


if __name__ == "__main__":
    e2e.main()
