#!/usr/bin/env python3
"""The data tab on the real program: what the database holds as the database itself counts it,
the rebuild from the event log, and a reset that asks for the venue's name, a reason for the
open register, a manager and their PIN and, refused for a wrong PIN, leaves the database as it was."""

import program as e2e
from test_offsite_backup import TabSizes


class DataTab(TabSizes, e2e.OwnerTest):
    tab_css = ".data-tab"

    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.configure({"venue.name": "Rosa's Café"})
        cls.program.submit("register.open", {"openingFloatMinor": 5000}, cls.ana, "master")
        cls.sign_in_on_screen()

    def events(self):
        return self.program.query("SELECT COUNT(*) FROM order_events")[0][0]

    def test_the_facts_a_rebuild_and_a_refused_reset(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "This database", program.find("navigation", "Settings pages"))
        program.wait_text("What it holds")
        events = self.events()
        self.assertGreater(events, 0)
        self.assertIn(f"Events recorded\n{events}", program.text())
        self.check_sizes("the data tab")

        program.click("button", "Rebuild from the event log")
        program.wait_text(f"Rebuilt {events} events from the log")

        program.click("button", "Clear trading history")
        dialog = program.find("dialog", "Clear trading history")
        # The open register is unfinished work: a reason is asked for.
        program.wait_text("Still needed: the venue's name · a reason · a manager · their PIN")
        program.find("textbox", "Type the venue's name to confirm (rosa-s-café)", dialog).send_keys("ROSAS CAFE")
        program.find("textbox", "Why are you doing this now?", dialog).send_keys("Handing the till over")
        program.wait_text("Still needed: the venue's name · a manager · their PIN")
        field = program.find("textbox", "Type the venue's name to confirm (rosa-s-café)", dialog)
        e2e.erase(field)
        field.send_keys("rosas café")
        program.click("button", "Ana", dialog)
        program.wait_text("Still needed: their PIN")
        for digit in "9999":
            program.click("button", digit, dialog)
        program.click("button", "Clear trading history", dialog)
        e2e.wait_until(lambda: program.find_all("alert", None, dialog), what="the refusal")
        self.assertTrue(program.find_all("dialog", "Clear trading history"), "the dialog stays open")
        self.assertEqual(self.events(), events)
        self.assertEqual(list((program.data / "backups").glob("*pre_clear*")) if (program.data / "backups").exists() else [], [])
        self.check_sizes("the reset dialog with its refusal")


if __name__ == "__main__":
    e2e.main()
