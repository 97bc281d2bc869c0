#!/usr/bin/env python3
"""How long Settings → Modules takes to open against the reads it makes: from the tap on "Modules"
on the settings board to the frame painted with every listed module, set beside
  - the same reads made bare from the page at once (the module switches, country and currency in
    one read_settings, lan_settings, list_devices, the e-mail transport, and the terminal's
    revenue-service account: its entry in the page's store and whether its password is stored;
    the venue has no e-mail transport, so the tab asks for no e-mail secret either), and
  - the frame of the same change of page made by a bare web view: the settings page's markup as
    the program drew it, board and tab, with the program's styles, swapped on an answer in
    bench_bare_page: what the web view itself spends on that frame (style, layout, paint).
The yardstick is their sum. Every time is taken inside the page (performance.now()), never across
WebDriver. Also printed, for the figures of earlier builds: the time from the tab's panel in the
page to the paint, against the bare reads plus an empty page's frame. Prints the medians of ROUNDS
rounds; it asserts nothing and is not a test. With --trace, one more opening prints every bridge
call it made (asked and answered) and every change of the document, in ms from the tap.

Usage: python3 bench_modules_tab.py PROGRAM [ROUNDS] [--trace]
"""
import hashlib
import json
import pathlib
import shutil
import statistics
import sys
import tempfile

import program as e2e

PIN = "2580"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [{"id": "soup", "name": {"en": "Soup"}, "priceMinor": 1000}]}]}]}
# Georgia, in lari: the one place where every module is offered, so the tab lists every module
# whose settings page this build has (21: languages, price labels and packaging have none yet).
SETTINGS = [["venue.name", "Chez Bench"], ["venue.currency", "GEL"], ["venue.country", "GE"]]
KEYS = ["agent.enabled", "b2b.enabled", "cameras.enabled", "catalog.languages", "costing.enabled", "customers.enabled",
        "email.enabled", "floor.enabled", "intake.enabled", "inventory.enabled", "kiosk.enabled", "loyalty.enabled",
        "packaging.enabled", "preorders.enabled", "priceLabels.enabled", "purchasing.enabled", "reservations.enabled",
        "scale.enabled", "scan.enabled", "shelfLabels.enabled", "stations.enabled", "supply.enabled", "timeclock.enabled",
        "venue.country", "venue.currency"]

# The tab's reads, all at once, as the page makes them; the time until the last answer.
BARE_READS = r"""
const [keys, done] = arguments;
const call = (cmd, payload) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload });
const start = performance.now();
Promise.all([call('read_settings', { keys }), call('lan_settings', {}), call('list_devices', {}), call('read_settings', { keys: ['email.transport'] }),
             call('plugin:store|get', { path: 'pos-storage.json', key: 'b2b_account' }), call('secret_is_set', { key: 'b2b_credential' })])
  .then(() => done(performance.now() - start));
"""

# Taps "Modules"; answers the ms from the tap to the frame painted once `cards` modules are drawn,
# to the modules in the document, and to the tab's panel first in the page.
OPEN_TAB = e2e.PAINTED + r"""
const [button, cards, done] = arguments;
const old = document.querySelector('.settings-tab');
let mounted = null;
const drawn = () => document.querySelectorAll('.modules-card').length >= cards;
const observer = new MutationObserver(() => {
  const panel = document.querySelector('.settings-tab');
  if (mounted === null && panel && panel !== old) mounted = performance.now() - start;
  if (mounted === null || !drawn()) return;
  observer.disconnect();
  const inDom = performance.now() - start;
  whenPainted((at) => done([at - start, inDom, mounted]));
});
observer.observe(document.body, { childList: true, subtree: true });
const start = performance.now();
button.click();
"""

# One opening traced: the bridge's calls and the document's changes, in ms from the tap.
TRACE = e2e.PAINTED + e2e.BRIDGE_TRACE + r"""
const [button, cards, done] = arguments;
const start = performance.now();
const at = () => Math.round((performance.now() - start) * 10) / 10;
const trace = { changes: [] };
const untrace = traceCalls(trace, at);
const old = document.querySelector('.settings-tab');
const observer = new MutationObserver(() => {
  const panel = document.querySelector('.settings-tab');
  trace.changes.push([at(), document.querySelectorAll('.modules-card').length, panel !== null && panel !== old]);
  if (document.querySelectorAll('.modules-card').length < cards) return;
  observer.disconnect();
  whenPainted(() => {
    trace.painted = at();
    untrace();
    done(trace);
  });
});
observer.observe(document.body, { childList: true, subtree: true });
button.click();
"""


def main():
    args = [a for a in sys.argv[1:] if a != "--trace"]
    trace = len(args) < len(sys.argv) - 1
    binary = args[0]
    rounds = int(args[1]) if len(args) > 1 else 30
    program = e2e.Program(binary, pathlib.Path(tempfile.mkdtemp(prefix="corvanto-bench-")))
    program.start()
    try:
        program.seed_venue("Ana", PROOF, SETTINGS, MENU)
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        program.open_settings_board()
        program.click("button", "Modules", program.find("navigation", "Settings pages"))
        cards = e2e.wait_until(lambda: len(program.driver.find_elements("css selector", ".modules-card")), what="the modules")
        tab_markup = e2e.page_snapshot(program, ".settings-page")
        program.open_settings_board()
        board_markup = e2e.page_snapshot(program, ".settings-page")
        opened, in_dom, mounted, bare = [], [], [], []
        for _ in range(rounds):
            program.open_settings_board()
            button = program.find("button", "Modules", program.find("navigation", "Settings pages"))
            painted, drawn, panel = program.driver.execute_async_script(OPEN_TAB, button, cards)
            opened.append(painted)
            in_dom.append(drawn)
            mounted.append(panel)
            bare.append(program.driver.execute_async_script(BARE_READS, KEYS))
        if trace:
            program.open_settings_board()
            button = program.find("button", "Modules", program.find("navigation", "Settings pages"))
            print(json.dumps(program.driver.execute_async_script(TRACE, button, cards)))
        open_ms, bare_ms = statistics.median(opened), statistics.median(bare)
        print(f"rounds: {rounds}, modules listed: {cards}")
        # Where the time goes: the page's reads and render up to the modules in the document, then
        # the wait for the display's next frame, which no page work shortens.
        print(f"the tap to the tab's panel in the document: median {statistics.median(mounted):.1f} ms")
        print(f"the tap to every module in the document: median {statistics.median(in_dom):.1f} ms")
        print(f"the tap to every module painted: median {open_ms:.1f} ms")
        print(f"the tab's reads made bare at once: median {bare_ms:.1f} ms")
        print(f"ratio: {open_ms / bare_ms:.2f} (the tap to painted over the bare reads)")
        change_ms = e2e.bare_frame_ms(program, rounds, e2e.change_page(board_markup, tab_markup, ".settings-page"))
        framed = e2e.framed(open_ms, bare_ms, change_ms)
        print(f"bare + frame: {framed['bareFrameMs']:.1f} ms (a bare web view's same change of page, answer to frame {change_ms:.1f} ms); "
              f"painted / (bare + frame): {framed['framedRatio']:.2f}")
        # The figure earlier builds printed: from the panel in the page, against an empty page's frame.
        from_panel = statistics.median(p - m for p, m in zip(opened, mounted))
        empty = e2e.framed(from_panel, bare_ms, e2e.bare_frame_ms(program, rounds))
        print(f"the panel in the page to painted: median {from_panel:.1f} ms; against bare + an empty page's frame "
              f"({empty['bareFrameMs']:.1f} ms): {empty['framedRatio']:.2f}")
    finally:
        program.close()
        shutil.rmtree(program.artifacts, ignore_errors=True)


if __name__ == "__main__":
    main()
