#!/usr/bin/env python3
"""A venue with a catalog and roles of its own pairs with the fake back office, sends its own catalog
for review from Settings → Backoffice, builds and pushes today's close, and disconnects, putting back
its catalog and its roles: the requests the fake receives, the texts the tab shows for each state of
the import, and what the database holds afterwards."""
import hashlib
import json

import program as e2e
from fake_backoffice import FakeBackoffice, pair_from_tab

SIZES = [(1024, 768), (1920, 1080)]
OWN = {"venueName": "Chez Ana", "currency": "EUR", "vatRateBp": 1000, "country": "FR",
       "brands": [{"slug": "house", "name": "House", "nameI18n": {"en": "House", "fr": "La Maison"}}]}
OWN_MENU = {"version": "local-2026-01-01T00:00:00.000Z", "brands": [{"brand": "house", "sections": [
    {"id": "drinks", "title": {"en": "Drinks"}, "items": [
        {"id": "tea", "name": {"en": "Tea"}, "priceMinor": 300},
        {"id": "cake", "name": {"en": "Cake"}, "priceMinor": 450}]}]}]}
OWN_ROLES = [{"role": "owner", "bundle": "full", "grants": [], "label": None},
             {"role": "barista", "bundle": None, "label": "Barista", "grants": ["order.write"]}]
STATES = [("under_review", "Taken into the backoffice's draft; not published yet."),
          ("published", "Published in the backoffice; this terminal gets it with the next sync."),
          ("discarded", "Set aside in the backoffice; nothing from it was used."),
          # A state this build does not know reads as under review.
          ("archived", "Taken into the backoffice's draft; not published yet.")]


# The page's bridge answers a close build only after the push run has gone once more, as the
# worker's would; what that run answered is kept for the case, which puts the bridge back. Until
# then the master's own look at the push runs waits, so that it cannot announce the held run: the
# answer the case reads is the tap's. The handler is held from the window: its script object is
# made afresh once collected, without the stand-in put on it.
WORKER_FIRST = r"""
const handler = window.webkit.messageHandlers.corvanto;
const own = handler.postMessage;
let open;
const gate = new Promise((resolve) => { open = resolve; });
window.__workerFirst = { handler, own, held: null, open };
handler.postMessage = async function (message) {
  if (message.cmd === 'backoffice_feeds_state') await gate;
  const answer = await own.call(handler, message);
  if (message.cmd === 'backoffice_build_close') window.__workerFirst.held = await own.call(handler, { cmd: 'backoffice_push_closes', payload: {} });
  return answer;
};
"""
WORKER_FIRST_UNDONE = r"""
const { handler } = window.__workerFirst;
handler.postMessage = window.__workerFirst.own;
window.__workerFirst.open();
return window.__workerFirst.held;
"""


class OwnCatalog(e2e.OwnerTest):
    @classmethod
    def setUpClass(cls):
        cls.fake = FakeBackoffice()
        cls.addClassCleanup(cls.fake.stop)
        cls.fake.codes("ROSA-1")
        cls.fake.staff["roles"].append({"role": "owner", "label": "Owner", "bundle": "full"})
        # The back office serves the brand without items yet, and a label style.
        cls.fake.catalog = {"version": "cat-1", "brands": [{"brand": "rosa", "sections": []}]}
        cls.fake.style = {"version": "style-1", "shelf": {"fontSize": 12}}
        super().setUpClass()
        program = cls.program
        cls.configure({"venue.local": json.dumps(OWN), "venue.name": "Chez Ana", "brands": json.dumps(OWN["brands"]),
                       "catalog.languages": json.dumps(["fr", "en"])})
        program.command("set_roles", {"actorStaffId": cls.ana, "defaultBundle": "standard", "entries": OWN_ROLES})
        cls.own_roles = json.loads(program.query("SELECT value FROM venue_config WHERE key = 'permissions'")[0][0])
        program.command("set_catalog_cache", {"brand": "house", "etag": OWN_MENU["version"], "payload": json.dumps(OWN_MENU)})
        cls.sign_in_on_screen()

    def open_tab(self):
        program = self.program
        program.open_settings_board()
        program.click("button", "Backoffice", program.find("navigation", "Settings pages"))

    def imports(self, method):
        return [r for r in self.fake.seen() if r["method"] == method and r["path"].startswith("/v2/catalog/imports/")]

    def test_1_pairing_keeps_the_venues_own_catalog(self):
        program = self.program
        self.open_tab()
        pair_from_tab(program, self.fake, "ROSA-1")
        e2e.wait_until(lambda: self.setting("shelfLabels.styleOwner") not in (None, ""), what="the served label style")
        kept = json.loads(self.setting("catalog.local.preserved"))
        self.assertEqual(kept["catalog"]["brands"], OWN_MENU["brands"])
        # The served menus replaced the venue's own in the cache; the copy is what stays.
        e2e.wait_until(lambda: program.query("SELECT brand FROM catalog_cache WHERE brand = 'rosa'"), what="the served menu")
        # The served roles are written by the same pull, after the menus: wait for them too.
        e2e.wait_until(lambda: json.loads(self.setting("permissions") or "{}").get("managed") is True,
                       what="the served roles")

    def test_2_the_own_catalog_goes_up_for_review_under_the_id_its_content_names(self):
        program = self.program
        self.open_tab()
        section = program.find("region", "This venue's own catalog")
        program.wait_text("The backoffice serves no catalog items yet, so this terminal has nothing to sell")
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT))
            self.assertEqual(layout["sideways"], [], f"sideways scroll at {width} × {height}")
            self.assertLessEqual(layout["pageWidth"], layout["width"])
        program.driver.set_window_size(*SIZES[0])
        program.click("button", "Send the catalog to the backoffice", section)
        program.wait_text("Catalog sent to the backoffice")
        program.wait_text("Nobody in the backoffice has looked at it yet.")
        sent = self.imports("PUT")
        self.assertEqual(len(sent), 1)
        path, text = sent[0]["path"], sent[0]["body"]
        self.assertEqual(path, "/v2/catalog/imports/cat-" + hashlib.sha256(text.encode()).hexdigest()[:40])
        self.assertEqual({k.lower(): v for k, v in sent[0]["headers"].items()}["authorization"], f"Bearer {self.fake.credential}")
        body = json.loads(text)
        # The venue's currency (the kept menus state none), the menus without their version, each
        # brand named in the menus' first language from the kept details.
        self.assertEqual(body, {"currency": "EUR", "currencyDigits": 2, "catalog": {"brands": [
            {**OWN_MENU["brands"][0], "name": "La Maison"}]}})
        mark = program.storage()["sync_catalog_import"]
        self.assertEqual((mark["id"], mark["state"], mark["itemCount"], mark["version"]), (path.rsplit("/", 1)[1], "received", 2, "1"))
        self.assertEqual(program.find_all("alert", None, section), [])
        # The same catalog again goes under the same id.
        program.click("button", "Send the catalog to the backoffice", section)
        e2e.wait_until(lambda: len(self.imports("PUT")) == 2, what="the second send")
        self.assertEqual(self.imports("PUT")[1]["path"], path)
        self.__class__.import_path = path

    def test_3_the_tab_asks_the_backoffice_how_far_the_import_got(self):
        program = self.program
        key = self.import_path.rsplit("/", 1)[1]
        for state, sentence in STATES:
            with self.subTest(state=state):
                asked = len(self.imports("GET"))
                self.fake.review(key, state)
                self.open_tab()
                e2e.wait_until(lambda: len(self.imports("GET")) > asked, what="the state asked for")
                program.wait_text(sentence)
                self.assertEqual(self.imports("GET")[-1]["path"], self.import_path)
        self.assertEqual(program.storage()["sync_catalog_import"]["state"], "under_review")

    def test_4_a_send_the_backoffice_cannot_take_says_why(self):
        program = self.program
        cases = [(503, {"error": {"code": "UNAVAILABLE", "message": "later"}}, "The backoffice could not be reached. The catalog was not sent."),
                 (401, {"error": {"code": "UNAUTHENTICATED", "message": "unknown credential"}},
                  "The backoffice did not take the catalog: UNAUTHENTICATED: unknown credential"),
                 (200, {"version": "9"}, "The backoffice did not take the catalog: SCHEMA_MISMATCH: the backoffice answered with no state")]
        for status, answer, sentence in cases:
            with self.subTest(status=status):
                # The tab asks for the state as it opens; the planned answer is for the send.
                asked = len(self.imports("GET"))
                self.open_tab()
                e2e.wait_until(lambda: len(self.imports("GET")) > asked, what="the state asked for")
                self.fake.set(self.import_path, status=status, body=answer, times=1)
                program.click("button", "Send the catalog to the backoffice", program.find("region", "This venue's own catalog"))
                program.wait_text(sentence)
        # Nothing the back office did not take replaced the mark of the send it did take.
        self.assertEqual(program.storage()["sync_catalog_import"]["version"], self.fake.imports[self.import_path.rsplit("/", 1)[1]]["version"])

    def test_5_build_and_push_today(self):
        program = self.program
        day = program.command("get_business_date")
        words = f"Close {day} synced"
        # The back end's own worker may push the day between the tab's build and its push run,
        # which then finds nothing to push: held here by a run of the same push the moment the
        # build answers, which is what the worker does when its turn comes then. That case goes
        # first: the master's own look at the push runs announces a run up to 5 s late, and no run
        # before it pushed the day, so no late announcement stands for the tap's answer.
        for worker_first in (True, False):
            with self.subTest(worker_first=worker_first):
                # The toast of the tap before is gone, so that this tap's answer is its own.
                e2e.wait_until(lambda: words not in program.text(), what="the toast of the tap before to go")
                pushes = len([r for r in self.fake.seen() if r["path"] == "/v2/close"])
                self.open_tab()
                if worker_first:
                    program.driver.execute_script(WORKER_FIRST)
                try:
                    program.click("button", "Build & push today")
                    program.wait_text(words)
                finally:
                    held = program.driver.execute_script(WORKER_FIRST_UNDONE) if worker_first else None
                if worker_first:
                    # The held run pushed the day, so the tab's own run had nothing left to push.
                    self.assertEqual([p["date"] for p in json.loads(held)["value"]["pushed"]], [day])
                sent = e2e.wait_until(lambda: [json.loads(r["body"]) for r in self.fake.seen() if r["path"] == "/v2/close"][pushes:],
                                      what="the close sent")
                self.assertEqual([s["businessDate"] for s in sent], [day])
                e2e.wait_until(lambda: program.query("SELECT status FROM close_queue WHERE business_date = ?", day) == [("pushed",)],
                               what="the close marked pushed")

    def test_5b_a_label_style_the_backoffice_stops_serving_is_let_go_at_the_next_pull(self):
        program = self.program
        served = self.fake.style
        self.fake.style = None
        self.assertEqual(program.command("backoffice_resync")["labelStyle"], "released")
        self.assertEqual(self.setting("shelfLabels.styleOwner"), "")
        self.assertEqual(json.loads(self.setting("shelfLabels.style")), served["shelf"])
        self.fake.style = served
        self.assertEqual(program.command("backoffice_resync")["labelStyle"], "taken")
        self.assertNotEqual(self.setting("shelfLabels.styleOwner"), "")

    def test_6_disconnecting_puts_back_the_catalog_and_the_roles_and_lets_the_label_style_go(self):
        program = self.program
        # The back office now serves items; "Sync all" pulls them, so the dialog has a count to tell.
        self.fake.catalog = {"version": "cat-2", "brands": [{"brand": "rosa", "sections": [{"id": "mains", "title": {"en": "Mains"}, "items": [
            {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 650}, {"id": "bread", "name": {"en": "Bread"}, "priceMinor": 200},
            {"id": "tart", "name": {"en": "Tart"}, "priceMinor": 500}]}]}]}
        self.open_tab()
        program.click("button", "Sync all")
        program.wait_text("Synced from the backoffice")
        e2e.wait_until(lambda: not program.find("button", "Disconnect backoffice").get_attribute("disabled"), what="the sync to end")
        program.click("button", "Disconnect backoffice")
        dialog = program.find("dialog", "Disconnect backoffice")
        # What becomes the venue's own, counted from what the back office served.
        (synced,), = program.query("SELECT count(*) FROM staff WHERE source = 'sync'")
        self.assertGreater(synced, 0)
        adopted = program.find("region", "What becomes this venue's own", dialog)
        e2e.wait_until(lambda: [li.text for li in adopted.find_elements("css selector", "li")] == [
            "Catalog items: 3", f"Colleagues from the backoffice, switched-off ones included: {synced}", "The venue details",
            "Daily closes stop pushing up — they stay here, where Reports reads them"], what="the adopted list")
        for width, height in SIZES:
            program.driver.set_window_size(width, height)
            e2e.wait_until(lambda: program.driver.execute_script("return innerWidth") <= width, what="the new size")
            layout = e2e.fresh(lambda: program.driver.execute_script(e2e.SETTINGS_LAYOUT))
            self.assertEqual(layout["sideways"], [], f"sideways scroll at {width} × {height}")
        program.driver.set_window_size(*SIZES[0])
        program.find("textbox", "Type this to confirm: café-rosa", dialog).send_keys("Café Rosa")
        program.leave_field()
        program.click("switch", "Put back the catalog from before pairing", dialog)
        program.click("switch", "Put back the roles from before pairing", dialog)
        program.click("button", "Ana", dialog)
        for digit in self.pin:
            program.click("button", digit, dialog)
        program.click("button", "Disconnect backoffice", dialog)
        program.wait_text("Disconnected — what this terminal had before pairing is back in Settings")
        (etag, payload), = program.query("SELECT etag, payload FROM catalog_cache WHERE brand = 'house'")
        self.assertRegex(etag, r"^local-")
        self.assertEqual(json.loads(payload)["brands"], OWN_MENU["brands"])
        self.assertEqual(self.setting("catalog.local.preserved"), "")
        self.assertEqual(json.loads(self.setting("permissions")), self.own_roles)
        # The style is let go: no owner mark, the last served values kept as the venue's own.
        self.assertEqual(self.setting("shelfLabels.styleOwner"), "")
        self.assertEqual(json.loads(self.setting("shelfLabels.style")), self.fake.style["shelf"])
        stored = program.storage()
        for key in ("sync_catalog_import", "sync_capabilities", "sync_labour_sent", "sync_shelf_labels_sent"):
            self.assertNotIn(key, stored)
        self.assertFalse(program.command("backoffice_status")["paired"])


if __name__ == "__main__":
    e2e.main()
