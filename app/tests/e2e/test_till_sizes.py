#!/usr/bin/env python3
"""The till at the screen sizes terminals come in (1024 × 768, 1440 × 900, 1920 × 1080), on the real
program with a venue's menu of 31 items in five sections and a dine-in order of 30 lines: the order
panel's Send, Pay and New order and the pay view's "Apply payment" lie inside the window without
the page scrolling; nothing scrolls sideways; the section buttons lie apart; the catalog keeps more
than one column; the header keeps its one height when a send adds a control to it; every button
shown is a touch target of at least 48 px. The rectangles are read through WebDriver; screenshots of
the order and of the pay view at the smallest and largest size are left in the artifact folder."""
import hashlib
import json

import program as e2e

PIN = "1234"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SECTIONS = ["Starters", "Mains", "Desserts", "Drinks", "Sides"]
MENU = {"brands": [{"brand": "main", "sections": [
    {"id": f"s{s}", "title": {"en": name}, "items": [
        {"id": f"i{s}-{i}", "name": {"en": f"{name[:-1]} {i + 1}"}, "priceMinor": 450 + 50 * i, "taxRate": "std"}
        for i in range(7 if s < 3 else 5)]}
    for s, name in enumerate(SECTIONS)]}]}
ITEMS = [item for section in MENU["brands"][0]["sections"] for item in section["items"]]
PAYMENT_OPTIONS = [{"id": "cash", "label": "Cash", "kind": "cash"}, {"id": "card", "label": "Card", "kind": "card"},
                   {"id": "card-bar", "label": "Card at the bar", "kind": "card"},
                   {"id": "voucher", "label": "Gift voucher", "kind": "other"},
                   {"id": "room", "label": "Room charge", "kind": "other"},
                   {"id": "transfer", "label": "Bank transfer", "kind": "other"}]
SIZES = [(1024, 768), (1440, 900), (1920, 1080)]
LINES = 30

# What a case needs of the page once laid out: the viewport, how far the page scrolls, and every
# element that scrolls sideways, with what overflows it.
LAYOUT = r"""
const sideways = [...document.querySelectorAll('*')].filter((el) => {
  const x = getComputedStyle(el).overflowX;
  return (x === 'auto' || x === 'scroll') && el.scrollWidth > el.clientWidth + 1;
}).map((el) => `${el.tagName.toLowerCase()}.${el.className}: ${el.scrollWidth} > ${el.clientWidth}`);
const page = document.scrollingElement;
return { width: innerWidth, height: innerHeight, pageWidth: page.scrollWidth, pageHeight: page.scrollHeight, sideways };
"""
# The buttons the page shows (their centre in the window and under nothing) that are smaller than a
# finger: under 48 px either way.
SMALL_TARGETS = r"""
return [...document.querySelectorAll('button')].flatMap((b) => {
  const r = b.getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  if (r.width === 0 || x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return [];
  const hit = document.elementFromPoint(x, y);
  if (!hit || !(hit === b || b.contains(hit))) return [];
  return r.width < 47.5 || r.height < 47.5 ? [`${b.textContent.trim() || b.getAttribute('aria-label')}: ${Math.round(r.width)} × ${Math.round(r.height)}`] : [];
});
"""
# Whether the element is what the page shows at its centre: inside the window and under nothing.
ON_TOP = r"""
const el = arguments[0];
const r = el.getBoundingClientRect();
const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
return hit !== null && (hit === el || el.contains(hit));
"""


# The shown buttons whose text starts with the words given.
STARTING = ("const found = (function () {" + e2e.FIND_SCRIPT + "}).apply(null, ['button', null, null]);"
            "return found.filter((b) => b.innerText.trim().startsWith(arguments[0]));")


class TillSizes(e2e.ProgramTest):
    # A screen the largest window fits, so that its picture is whole.
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        program = cls.program
        cls.ana = program.seed_venue("Ana", PROOF, [
            ["tax.rates", '[{"id":"std","bp":2000}]'],
            ["stations", '[{"id":"grill","name":"Grill"},{"id":"bar","name":"Bar"}]'],
            ["brands", json.dumps([{"slug": "main", "name": "Main"}])],
            ["service.manualOrderTypes", '["dine_in","take_away"]'],
            # As many ways to pay as a busy venue offers: on a short screen they take a second row.
            ["payments.methods", json.dumps(PAYMENT_OPTIONS)]], MENU)
        cls.device = program.command("get_display_source_id")
        program.submit("register.open", {"openingFloatMinor": 10000}, cls.ana, cls.device)
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.driver.set_window_size(*SIZES[1])
        # A dine-in order for two, opened on the till; its lines come from another window.
        program.click_first("button", "New order")
        program.click("button", "2")
        cls.order = e2e.wait_until(lambda: program.query("SELECT id FROM orders"), what="the order")[0][0]
        for n in range(LINES):
            item = ITEMS[n % len(ITEMS)]
            program.submit("item.add", {"orderId": cls.order, "catalogItemId": item["id"], "brand": "main", "qty": 1,
                                        "unitPriceMinor": item["priceMinor"]}, cls.ana, cls.device)
        program.wait_text(f"Total ({LINES} items)")

    def sized(self, width, height):
        """The window at that size, once the page has laid itself out for it."""
        program = self.program
        program.driver.set_window_size(width, height)
        return e2e.wait_until(lambda: (lambda l: l if (l["width"], l["height"]) == (width, height) else None)(
            program.driver.execute_script(LAYOUT)), what=f"the page at {width} × {height}")

    def button(self, starts):
        """The one button whose text starts so, in the order's side panel or the pay view."""
        # Read in the page in one call: a round trip per button's text, over a hundred buttons at
        # each size, would take most of the file's time.
        found = self.program.driver.execute_script(STARTING, starts)
        self.assertEqual(len(found), 1, f"buttons starting {starts!r}: {[b.text for b in found]}")
        return found[0]

    def assert_in_view(self, layout, *starts):
        for start in starts:
            control = self.button(start)
            r = control.rect
            size = f"{layout['width']} × {layout['height']}"
            self.assertTrue(r["x"] >= 0 and r["y"] >= 0 and r["x"] + r["width"] <= layout["width"]
                            and r["y"] + r["height"] <= layout["height"], f"{start!r} at {r} outside {size}")
            self.assertTrue(self.program.driver.execute_script(ON_TOP, control), f"{start!r} covered at {size}")

    def assert_fits(self, layout):
        size = f"{layout['width']} × {layout['height']}"
        self.assertEqual((layout["pageWidth"], layout["pageHeight"]), (layout["width"], layout["height"]),
                         f"the page scrolls at {size}")
        self.assertEqual(layout["sideways"], [], f"sideways scrolling at {size}")
        self.assertEqual(self.program.driver.execute_script(SMALL_TARGETS), [], f"touch targets under 48 px at {size}")

    def menu(self):
        """The till's main area, by its accessible name (a section, which the harness's roles leave out)."""
        return self.program.driver.execute_script("return document.querySelector('section[aria-label=\"Menu\"]')")

    def menu_top(self):
        return self.program.driver.execute_script("return arguments[0].getBoundingClientRect().top", self.menu())

    def shot(self, name):
        self.program.grab(name)

    def test_a_the_order_panel_keeps_its_actions_in_view_at_every_size(self):
        program = self.program
        tops = {}
        for width, height in SIZES:
            layout = self.sized(width, height)
            self.assert_in_view(layout, "Send", "Pay", "New order")
            self.assert_fits(layout)
            # The sections lie side by side or in rows, never over each other.
            sections = [program.find("button", name, self.menu()).rect for name in ["All"] + SECTIONS]
            for i, a in enumerate(sections):
                for b in sections[i + 1:]:
                    apart = (a["x"] + a["width"] <= b["x"] or b["x"] + b["width"] <= a["x"]
                             or a["y"] + a["height"] <= b["y"] or b["y"] + b["height"] <= a["y"])
                    self.assertTrue(apart, f"section buttons overlap at {width} × {height}: {a} {b}")
            menu = self.menu()
            cards = [program.find("button", item["name"]["en"], menu).rect for item in ITEMS[:2]]
            self.assertEqual(cards[0]["y"], cards[1]["y"], f"the catalog has one column at {width} × {height}")
            tops[(width, height)] = self.menu_top()
            if width in (1024, 1920):
                self.shot(f"order-{width}x{height}")

        # Sending puts Rush in the header: the header keeps its height, so the menu stays put.
        self.sized(*SIZES[0])
        self.button("Send").click()
        e2e.wait_until(lambda: program.find_all("button", "Rush in the kitchen"), what="the send")
        for width, height in SIZES:
            layout = self.sized(width, height)
            self.assertEqual(self.menu_top(), tops[(width, height)], f"the header changed height at {width} × {height}")
            self.assert_in_view(layout, "Send", "Pay", "New order")
            self.assert_fits(layout)

    def test_b_the_pay_view_keeps_apply_payment_in_view_at_every_size(self):
        program = self.program
        self.sized(*SIZES[1])
        if not program.find_all("button", "Rush in the kitchen"):
            self.button("Send").click()
            e2e.wait_until(lambda: program.find_all("button", "Rush in the kitchen"), what="the send")
        self.button("Pay").click()
        program.find("button", "Apply payment")
        for width, height in SIZES:
            layout = self.sized(width, height)
            self.assert_in_view(layout, "Apply payment")
            self.assert_fits(layout)
            if width in (1024, 1920):
                self.shot(f"pay-{width}x{height}")


if __name__ == "__main__":
    e2e.main()
