#!/usr/bin/env python3
"""How long Settings → Modules takes to open against the reads it makes: from the tab mounted by
the settings frame to the frame painted with every listed module, set beside the same
reads made bare from the page at once (the module switches, country and currency in one
read_settings, lan_settings, list_devices, the e-mail transport, and the terminal's revenue-service
account: its entry in the page's store and whether its password is stored). The venue has no
e-mail transport, so the tab asks for no e-mail secret either. Every time is taken inside
the page (performance.now()), never across WebDriver. Prints the medians of ROUNDS rounds and
their ratio; it asserts nothing and is not a test. With --trace, one more opening prints every
bridge call it made (asked and answered) and every change of the document, in ms from the tap.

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

# Taps "Modules"; from the moment the settings frame has mounted the tab (its panel in the page,
# still empty while its reads run) to the frame painted once `cards` modules are drawn. The frame's
# own change of page before it is not the tab's and is left out.
OPEN_TAB = r"""
const [button, cards, done] = arguments;
const old = document.querySelector('.settings-tab');
let mounted = null;
const drawn = () => document.querySelectorAll('.modules-card').length >= cards;
const observer = new MutationObserver(() => {
  const panel = document.querySelector('.settings-tab');
  if (mounted === null && panel && panel !== old) mounted = performance.now();
  if (mounted === null || !drawn()) return;
  observer.disconnect();
  const inDom = performance.now() - mounted;
  requestAnimationFrame(() => done([performance.now() - mounted, inDom]));
});
observer.observe(document.body, { childList: true, subtree: true });
button.click();
"""


# One opening traced: the bridge's calls and the document's changes, in ms from the tap.
TRACE = r"""
const [button, cards, done] = arguments;
const handler = window.webkit.messageHandlers.corvanto;
const post = handler.postMessage.bind(handler);
const start = performance.now();
const at = () => Math.round((performance.now() - start) * 10) / 10;
const trace = { calls: [], changes: [] };
handler.postMessage = (message) => {
  const call = { cmd: message.cmd, asked: at() };
  trace.calls.push(call);
  const answer = post(message);
  answer.then(() => { call.answered = at(); }, () => { call.failed = at(); });
  return answer;
};
const old = document.querySelector('.settings-tab');
const observer = new MutationObserver(() => {
  const panel = document.querySelector('.settings-tab');
  trace.changes.push([at(), document.querySelectorAll('.modules-card').length, panel !== null && panel !== old]);
  if (document.querySelectorAll('.modules-card').length < cards) return;
  observer.disconnect();
  requestAnimationFrame(() => {
    trace.painted = at();
    delete handler.postMessage;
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
        opened, in_dom, bare = [], [], []
        for _ in range(rounds):
            program.open_settings_board()
            button = program.find("button", "Modules", program.find("navigation", "Settings pages"))
            painted, drawn = program.driver.execute_async_script(OPEN_TAB, button, cards)
            opened.append(painted)
            in_dom.append(drawn)
            bare.append(program.driver.execute_async_script(BARE_READS, KEYS))
        if trace:
            program.open_settings_board()
            button = program.find("button", "Modules", program.find("navigation", "Settings pages"))
            print(json.dumps(program.driver.execute_async_script(TRACE, button, cards)))
        open_ms, bare_ms = statistics.median(opened), statistics.median(bare)
        print(f"rounds: {rounds}, modules listed: {cards}")
        # Where the time goes: the page's reads and render up to the modules in the document, then
        # the wait for the display's next frame, which no page work shortens.
        print(f"the tab mounted to every module in the document: median {statistics.median(in_dom):.1f} ms")
        print(f"the tab mounted to every module painted: median {open_ms:.1f} ms")
        print(f"the tab's reads made bare at once: median {bare_ms:.1f} ms")
        print(f"ratio: {open_ms / bare_ms:.2f} (bound 1.50)")
        framed = e2e.framed(open_ms, bare_ms, e2e.bare_frame_ms(program, rounds))
        print(f"bare + frame: {framed['bareFrameMs']:.1f} ms (a bare page's answer to frame {framed['pageFrameMs']:.1f} ms); "
              f"painted / (bare + frame): {framed['framedRatio']:.2f}")
    finally:
        program.close()
        shutil.rmtree(program.artifacts, ignore_errors=True)


if __name__ == "__main__":
    main()
