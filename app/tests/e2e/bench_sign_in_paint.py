#!/usr/bin/env python3
"""Signing in against the toolkit alone, on the real program (not a test: it prints figures).

  - sign-in: the median time from the page's receipt of the accepted answer to a PIN
    ("verify_staff_pin" answering "accepted") to the first frame with the rail and the till's
    first catalog card in it, measured in the page (one clock);
  - bare: the median load-to-paint of a static page of the same size in a bare WebKitGTK view
    (bench_bare_page), on the same virtual display at the same window size. The static page is
    the signed-in screen itself, as painted: its markup and its styles, without scripts.

Each median is of SAMPLES sign-ins and SAMPLES loads. Usage:
  python3 bench_sign_in_paint.py PROGRAM BARE_PAGE_PROGRAM [SAMPLES]"""
import hashlib
import json
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

import program as e2e

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
BRAND = "main"
ITEMS = 200

# Arms the page: the bridge's answer to an accepted PIN starts the clock, and the first frame with
# the rail's links and the first catalog card stops it (window.__signInPaint, in ms).
ARM = e2e.PAINTED + r"""
const handler = window.webkit.messageHandlers.corvanto;
const post = handler.postMessage.bind(handler);
window.__signInPaint = null;
let accepted = null;
const painted = () => {
  const rail = document.getElementById('app-rail');
  return rail && [...rail.querySelectorAll('a')].some((a) => a.textContent.includes('Order entry')) &&
    document.querySelector('button[aria-label="Item 0"]');
};
const observer = new MutationObserver(() => {
  if (accepted === null || !painted()) return;
  observer.disconnect();
  whenPainted((at) => { window.__signInPaint = at - accepted; });
});
observer.observe(document.body, { subtree: true, childList: true, attributes: true });
handler.postMessage = (message) => post(message).then((reply) => {
  const answer = JSON.parse(reply);
  if (message.cmd === 'verify_staff_pin' && answer && answer.ok && answer.value === 'accepted') {
    accepted = performance.now();
    delete handler.postMessage;
  }
  return reply;
});
"""

# The signed-in screen as a static page: the painted markup, every style rule the page holds
# inlined, and no scripts.
SNAPSHOT = r"""
const css = [...document.styleSheets].map((sheet) => {
  try { return [...sheet.cssRules].map((rule) => rule.cssText).join('\n'); } catch { return ''; }
}).join('\n');
const copy = document.documentElement.cloneNode(true);
copy.querySelectorAll('script, link[rel="stylesheet"], link[rel="modulepreload"], style').forEach((e) => e.remove());
const style = document.createElement('style');
style.textContent = css;
copy.querySelector('head').appendChild(style);
return ['<!DOCTYPE html>\n' + copy.outerHTML, window.innerWidth, window.innerHeight];
"""


def menu():
    return {"brands": [{"brand": BRAND, "sections": [{"id": "s0", "title": {"en": "Section 0"}, "items": [
        {"id": f"i{i}", "name": {"en": f"Item {i}"}, "priceMinor": 100 + i} for i in range(ITEMS)]}]}]}


def sign_in_once(program):
    """Signs Ana in on the roster and answers the measured milliseconds."""
    program.click("button", "Ana")
    for digit in PIN:
        program.click("button", digit)
    program.driver.execute_script(ARM)
    program.click("button", "Enter")
    took = e2e.wait_until(lambda: program.driver.execute_script("return window.__signInPaint"), what="the signed-in paint")
    return took


def sign_out(program):
    program.click("button", "Sign out")
    program.find("button", "Ana")


def main():
    binary, bare = sys.argv[1], sys.argv[2]
    samples = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="corvanto-bench-"))
    program = e2e.Program(binary, scratch)
    program.start()
    try:
        ana = program.add_staff("Ana", "owner", PROOF)
        program.sign_window_in(ana, PROOF)
        program.command("set_venue_config_as", {"actorStaffId": ana, "entries": [
            ["brands", json.dumps([{"slug": BRAND, "name": "Main"}])],
            ["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"],
            ["orders.askGuestCount", "false"], ["timeclock.enabled", "false"]]})
        program.command("set_catalog_cache", {"brand": BRAND, "etag": "e1", "payload": json.dumps(menu())})
        bo = program.add_staff("Bo", "owner", PROOF)
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        # The till shows its catalog beside an order: one is opened and stays shown across the
        # sign-ins. It is Bo's, so that signing out asks Ana to hand nothing over.
        program.wait_till()[0].click()
        e2e.wait_until(lambda: program.find_all("button", "Item 0"), what="the catalog")
        shown = program.query("SELECT id FROM orders ORDER BY rowid DESC LIMIT 1")[0][0]
        program.submit("order.transfer", {"orderIds": [shown], "toStaffId": bo}, ana,
                       program.command("get_display_source_id"))
        sign_out(program)
        # One sign-in warms the page's caches, as the bare view's first load is left out too.
        sign_in_once(program)
        page, width, height = program.driver.execute_script(SNAPSHOT)
        snapshot = scratch / "signed-in.html"
        snapshot.write_text(page)
        took = []
        for _ in range(samples):
            sign_out(program)
            took.append(sign_in_once(program))
        loads = subprocess.run([bare, str(snapshot), str(width), str(height), str(samples)], env=program.env,
                               capture_output=True, text=True, timeout=600)
        if loads.returncode != 0:
            raise AssertionError(f"bench_bare_page failed: {loads.stderr[-2000:]}")
        bare_ms = json.loads(loads.stdout)["medianMs"]
    finally:
        program.close()
        shutil.rmtree(program.artifacts, ignore_errors=True)
    sign_in_ms = statistics.median(took)
    print(json.dumps({"pageBytes": len(page.encode()), "window": [width, height], "samples": samples,
                      "signInMs": round(sign_in_ms, 1), "bareMs": bare_ms, "ratio": round(sign_in_ms / bare_ms, 2)}))


if __name__ == "__main__":
    main()
