#!/usr/bin/env python3
"""Desktop notifications of the real program on a fake notification service: what is posted, and
a tap routed to the main window only, once, and only for a notification this program posted."""
import program as e2e

# Every event the page hears of a tap, kept by the page.
RECORD_TAPS = """
window.__taps = [];
const heard = window.__corvantoEvent;
window.__corvantoEvent = (name, payload) => {
  if (name === 'corvanto://notice-tap') window.__taps.push(payload);
  heard(name, payload);
};
"""


class Notices(e2e.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.fake = cls.program.fake_notifications()

    def taps(self, label):
        self.program.switch_to(label)
        return self.program.driver.execute_script("return window.__taps")

    def test_a_tap_reaches_the_main_window_only(self):
        program, fake = self.program, self.fake
        program.command("plugin:webview|create_webview_window", {"options": {
            "label": "kds", "url": "/?kds=1", "title": "Kitchen display", "width": 1024, "height": 768}})
        for label in ("kds", "main"):
            program.switch_to(label)
            program.driver.execute_script(RECORD_TAPS)
        self.assertNotIn("urgency hint bit is set", program.window_hints())
        shown = program.command("os_notify", {"key": "kitchen:f1", "orderId": "o-1", "title": "Grill needs you",
                                              "body": "#12 Table 4 · Come to the Grill", "attention": True})
        self.assertIs(shown, True)
        self.assertIs(program.command("os_notify", {"key": "intake:a", "title": "New order", "body": "",
                                                    "attention": False}), True)
        # Attention is asked for the desktop's way, on the main window.
        e2e.wait_until(lambda: "urgency hint bit is set" in program.window_hints(), what="the urgency hint")
        first, second = fake.notified()
        self.assertEqual(first["summary"], "Grill needs you")
        self.assertEqual(first["actions"], ["default", "Open"])
        self.assertEqual((first["hints"]["x-corvanto-key"], first["hints"]["x-corvanto-order"], first["hints"]["urgency"]),
                         ("kitchen:f1", "o-1", 2))
        self.assertNotIn("urgency", second["hints"])

        # A tap on a notification another program posted, or an action other than the default
        # one, is not routed; a tap on ours is, once.
        fake.invoke(first["id"] + 100)
        fake.invoke(first["id"], "dismiss-all")
        fake.invoke(first["id"])
        fake.invoke(first["id"])
        fake.invoke(second["id"])
        e2e.wait_until(lambda: len(self.taps("main")) >= 2, what="two taps in main")
        self.assertEqual(self.taps("main"), [{"key": "kitchen:f1", "orderId": "o-1"}, {"key": "intake:a", "orderId": None}])
        self.assertEqual(self.taps("kds"), [])


if __name__ == "__main__":
    e2e.main()
