#!/usr/bin/env python3
"""The kiosk's maintenance menu on the real program, paired with a master started without a window,
the whole file in a network namespace of its own: the staff code typed on the pad opens the menu,
"Check for updates" asks the fake update feed over HTTPS on loopback (update_feed.py, its CA given
through SSL_CERT_FILE) and offers "Install version 0.7.1", whose first press only arms it; the
second makes the "installed_update" record before the install, which this build refuses. The menu
fits at 1024 × 768 and 1920 × 1080; the master's database is read afterwards."""
import json
import time

from selenium.webdriver.common.actions.action_builder import ActionBuilder

from test_kiosk_screen import KioskVisit  # noqa: E402 (it puts the harness on the path)
import program as e2e  # noqa: E402
from program_harness import namespaced  # noqa: E402
from test_updates import serve_feed  # noqa: E402

NAMESPACED = "CORVANTO_KIOSK_DOOR_E2E_NAMESPACE"
CODE = "24681357"
SIZES = [(1024, 768), (1920, 1080)]


def in_namespace():
    return namespaced(NAMESPACED, ("unshare", "-n"))


class KioskDoor(KioskVisit):
    display = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        cls.endpoint = serve_feed(cls, "0.7.1", 1024 * 1024)
        super().setUpClass()
        cls.master.command("set_kiosk_maintenance_code", {"actorStaffId": cls.ana, "code": CODE})
        cls.configure({"updates.endpoint": json.dumps(cls.endpoint), "updates.autoCheck": "false"})

    def records(self):
        """The maintenance records the master took from this kiosk, oldest first."""
        rows = self.master_rows("SELECT payload FROM order_events WHERE type = 'kiosk.maintenance' ORDER BY epoch, seq")
        return [json.loads(payload)["action"] for (payload,) in rows]

    def test_the_menu_checks_for_the_update_and_installs_it_on_the_second_press(self):
        program = self.program
        self.kiosk_holds("updates.endpoint")
        # The code is known to the kiosk once its own copy holds it: until then it answers "noCode".
        e2e.wait_until(lambda: program.command("kiosk_door_open", {"code": "0"})["kind"] != "noCode", seconds=60,
                       what="the kiosk to hold the maintenance code")
        self.welcome()
        actions = ActionBuilder(program.driver)
        for _ in range(5):
            actions.pointer_action.move_to_location(20, 20).click()
        actions.perform()
        pad = program.find("dialog", "Staff only")
        for digit in CODE:
            program.click("button", digit, pad)
        program.click("button", "Enter", pad)
        menu = program.find("dialog", "Kiosk maintenance")
        asked = self.feed.checks()
        program.click("button", "Check for updates", menu)
        install = program.find("button", "Install version 0.7.1", menu)
        self.assertGreater(self.feed.checks(), asked)
        self.assertEqual(program.find_all("button", "Check for updates", menu), [])
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            reachable = program.driver.execute_script(
                "const b = arguments[0]; b.scrollIntoView({block: 'center'}); const r = b.getBoundingClientRect();"
                "return r.height >= 44 && r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= innerHeight"
                " && document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === b"
                " && document.scrollingElement.scrollWidth <= innerWidth;", install)
            self.assertTrue(reachable, f"the install button in reach at {width} × {height}")
        # The first press arms the button and installs nothing.
        program.click("button", "Install version 0.7.1", menu)
        program.find("button", "Confirm", menu)
        e2e.wait_until(lambda: self.records() == ["unlocked"], what="the opening recorded")
        time.sleep(0.5)
        program.click("button", "Confirm", menu)
        program.wait_text("That did not work. Try again.", seconds=60)
        e2e.wait_until(lambda: self.records() == ["unlocked", "installed_update"], what="the install recorded")
        program.click("button", "Back to ordering", menu)
        e2e.wait_until(lambda: self.records()[-1] == "back_to_ordering", what="the way back recorded")
        self.welcome()


if __name__ == "__main__":
    e2e.main_in_namespace(in_namespace)
