#!/usr/bin/env python3
"""The corner's notices lie over no control, at 1024 × 768 and 1440 × 900: the "Saved" of a settings
tab clears the save bar and the form above it, and "Backed up to …" clears the backup it has just
listed under "Back up now" near the foot of the window, and every row's buttons. Each notice is read once it has been placed for the page as it now
stands, the new row included."""
import program as e2e

SIZES = [(1024, 768), (1440, 900)]
# Scrolls the page that holds the control until the control ends 160 px above the window's foot.
SCROLL_NEAR_FOOT = r"""
const [control] = arguments;
let page = control.parentElement;
while (page && !(page.scrollHeight > page.clientHeight && /auto|scroll/.test(getComputedStyle(page).overflowY))) page = page.parentElement;
page.scrollBy(0, control.getBoundingClientRect().bottom - (innerHeight - 160));
"""


class NoticePlace(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.configure([["security.idleMode", "none"]])
        cls.sign_in_on_screen()

    def open_page(self, size, name):
        program = self.program
        program.driver.set_window_size(*size)
        e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= size[0], what="the new size")
        program.open_settings_board()
        program.click("button", name, program.find("navigation", "Settings pages"))

    def test_a_saved_on_a_tab_with_the_save_bar(self):
        program = self.program
        for count, size in enumerate(SIZES, 1):
            with self.subTest(size=size):
                self.open_page(size, "Charges & discounts")
                program.click("button", "Add a charge")
                program.find_all("textbox", "Label")[-1].send_keys(f"Charge {count}")
                rate = program.find_all("textbox", "Rate (%)")[-1]
                e2e.erase(rate)
                rate.send_keys("5")
                program.click("button", "Save")
                program.wait_text("Everything saved.")
                self.assertEqual(program.notices_cover(), [], f"at {size} the Saved notice covers controls")
                self.assertEqual(program.query("SELECT COUNT(*) FROM venue_config WHERE key = 'charges' AND value LIKE ?",
                                               f"%Charge {count}%")[0][0], 1)

    def test_b_a_backup_taken_by_hand_and_its_new_row(self):
        program = self.program
        for size in SIZES:
            with self.subTest(size=size):
                self.open_page(size, "Backup")
                program.wait_text("Off-device backup")
                before = {row.id for row in program.find_all("listitem", None, program.find("list", "Backups"))}
                # The list scrolled up until "Back up now" stands a little above the foot, as one
                # scrolls to see the backups: the new one is listed right under it, in the corner.
                program.driver.execute_script(SCROLL_NEAR_FOOT, program.find("button", "Back up now"))
                program.click("button", "Back up now")
                program.wait_text("Backed up to ")
                listed = e2e.wait_until(lambda: [row for row in program.find_all("listitem", None, program.find("list", "Backups"))
                                                 if row.id not in before], what="the new backup listed")
                self.assertEqual(program.notices_cover(*listed), [], f"at {size} the notice covers the list")


if __name__ == "__main__":
    e2e.main()
