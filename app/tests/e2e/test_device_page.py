#!/usr/bin/env python3
"""The till's "More" menu and its page "This terminal" on a real master, at 1024 × 768 and
1920 × 1080: the menu's button stays in view in the rail beside an open order, its entry opens the
page with this device's preferences and the connection card (on a master too, without a master's
address to name), a preference chosen there is kept in the device's own store, and the card opens
the connection dialog. Nothing scrolls sideways and every button is a touch target of 48 px."""
from selenium.webdriver.support.select import Select

import program as e2e
from test_till_sizes import LAYOUT
from till_sale import TillSale

SIZES = [(1024, 768), (1920, 1080)]
# Where the element lies, and whether it is what the page shows at its centre (inside the window
# and under nothing).
SHOWN = r"""
const el = arguments[0];
const r = el.getBoundingClientRect();
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return { width: r.width, height: r.height, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
         onTop: hit !== null && (hit === el || el.contains(hit)) };
"""
# The buttons and selects the page shows (centre inside the window, under nothing) that are smaller
# than a finger.
SMALL_TARGETS = r"""
return [...document.querySelectorAll('button, select')].flatMap((b) => {
  const r = b.getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  if (r.width === 0 || x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return [];
  const hit = document.elementFromPoint(x, y);
  if (!hit || !(hit === b || b.contains(hit))) return [];
  return r.height < 47.5 ? [`${b.textContent.trim().slice(0, 40) || b.getAttribute('aria-label')}: ${Math.round(r.width)} × ${Math.round(r.height)}`] : [];
});
"""


class DevicePage(TillSale):
    display = "1920x1080x24"
    items = ({"id": "soup", "name": {"en": "Soup"}, "priceMinor": 650, "taxRate": "std"},)
    # An order with every control its header can carry, so the header is as full as it gets.
    settings = (["orders.orderNote", "true"],)

    def sized(self, width, height):
        program = self.program
        program.driver.set_window_size(width, height)
        e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
        layout = e2e.wait_until(lambda: e2e.fresh(lambda: program.driver.execute_script(LAYOUT)), what="the layout")
        where = f"{layout['width']} × {layout['height']}"
        self.assertEqual(layout["sideways"], [], f"sideways scroll at {where}")
        self.assertLessEqual(layout["pageWidth"], layout["width"], f"the page is wider than the window at {where}")
        self.assertLessEqual(layout["pageHeight"], layout["height"], f"the page scrolls as a whole at {where}")
        return where

    def assert_touchable(self, element, where):
        shown = e2e.wait_until(lambda: e2e.fresh(lambda: self.program.driver.execute_script(SHOWN, element)), what="its box")
        self.assertTrue(shown["onTop"], f"{element.text!r} is hidden or out of view at {where}: {shown}")
        self.assertGreaterEqual(shown["height"], 47.5, f"{element.text!r} at {where}")
        self.assertGreaterEqual(shown["width"], 47.5, f"{element.text!r} at {where}")

    def test_more_menu_opens_this_terminal(self):
        program = self.program
        self.new_order("soup")
        for width, height in SIZES:
            program.click("link", "Order entry")
            more = program.find("button", "More")
            where = self.sized(width, height)
            self.assert_touchable(more, where)
            more.click()
            entry = program.find("menuitem", "This terminal")
            self.assert_touchable(entry, where)
            entry.click()
            program.find("heading", "This terminal")
            program.wait_text("Settings for this device only — they do not sync to other terminals.")
            card = program.find("region", "Connection")
            # A master follows nobody: the card names no address, and still opens the dialog.
            self.assertNotIn("works from the main computer", card.text)
            self.sized(width, height)
            self.assertEqual(program.driver.execute_script(SMALL_TARGETS), [], f"small targets at {where}")
            change = program.find("button", "Change the main computer…", card)
            program.driver.execute_script("arguments[0].scrollIntoView({ block: 'nearest' })", change)
            self.assert_touchable(change, where)

        # A preference chosen here is this device's own: kept in its store, not the venue's.
        theme = program.find("combobox", "Theme")
        Select(theme).select_by_visible_text("Dark")
        e2e.wait_until(lambda: program.storage().get("user_preferences", {}).get("appearance", {}).get("themeMode") == "dark",
                       what="the theme kept in the device's store")
        self.assertEqual(program.query("SELECT COUNT(*) FROM venue_config WHERE key LIKE '%themeMode%'"), [(0,)])

        program.click("button", "Change the main computer…", program.find("region", "Connection"))
        dialog = program.find("dialog", "Connection")
        program.find("button", "Retry now", dialog)
        program.click("button", "Close", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", "Connection"), what="the dialog to close")


if __name__ == "__main__":
    e2e.main()
