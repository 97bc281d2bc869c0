#!/usr/bin/env python3
"""A listing's "Review and publish" on the real program against the fake order bridge on loopback
(not a test: it prints figures).

The brand has ITEMS catalog items and the platform lists as many (pages of 100). In the page, from
the tap on "Review and publish" to the frame after the last-published record is written (the
review read the whole menu and the stock, the dialog opened, "Publish" was tapped by the script
the moment it showed, and the bridge took the one publication):
  - publishMs: the median of SAMPLES runs;
  - bridgeMs: the median time of the bridge work alone, from this process: the menu's pages read
    and the same publication sent once;
  - ratio: publishMs / bridgeMs;
  - callsMs: the median time in the same tap the page spent waiting on its calls to the bridge (the
    union of their spans), so that publishMs - callsMs is the page's own work.
The script starts each sample and then asks the page for its figure every half second: one call
that waited for the whole sample outlived the driver's own time limit.
The page is always the program's embedded front end, the production bundle; the figures a
restaurant sees come from the release build's program (cmake --preset release, then
build/release/app/corvanto as PROGRAM), the CTest entry's from the build it belongs to.
Usage: python3 bench_listing_menu.py PROGRAM ARTIFACT_DIR [SAMPLES] [ITEMS]"""
import hashlib
import json
import statistics
import sys
import time
import urllib.request

import program as e2e
from fake_order_bridge import FakeOrderBridge
from listing_page import open_online_orders

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 3
ITEMS = 2000
VENUE = "v-bench"

# One sample: taps "Review and publish", taps "Publish" as soon as the dialog shows, and sets
# window.__publish.ms on the frame after the last-published record's write has answered.
RUN = r"""
// Each call to the shell, [command, start, ms], for the calls' share of the sample.
window.__calls = [];
const bridge = window.webkit.messageHandlers.corvanto;
const watch = { start: null, end: null };
if (!window.__publishWrapped) {
  // The handler object holds the wrapper only while something holds the object: WebKit hands out
  // a fresh one, without it, once the old one was collected, and the page's calls went unseen.
  window.__publishWrapped = bridge;
  const post = bridge.postMessage.bind(bridge);
  bridge.postMessage = (message) => {
    const started = performance.now();
    const answer = post(message);
    answer.then(() => window.__calls.push([message.cmd, Math.round(started), Math.round(performance.now() - started)]), () => undefined);
    const w = window.__publish;
    const entries = message.payload && message.payload.entries;
    if (w && w.start !== null && Array.isArray(entries) && entries.some((e) => e[0] === 'intake.lastPublished'))
      answer.then(() => requestAnimationFrame(() => { w.end = performance.now(); w.finish(); }));
    return answer;
  };
}
window.__publish = watch;
watch.finish = () => { watch.ms = watch.end - watch.start; };
const byText = (root, role, text) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === text && !b.disabled);
const observer = new MutationObserver(() => {
  const dialog = [...document.querySelectorAll('[role=dialog]')].find((d) => d.textContent.includes('What publishing would change'));
  const publish = dialog && byText(dialog, 'button', 'Publish');
  if (!publish) return;
  observer.disconnect();
  publish.click();
});
observer.observe(document.body, { subtree: true, childList: true });
watch.start = performance.now();
byText(document, 'button', 'Review and publish').click();
"""

HELD = "return window.webkit.messageHandlers.corvanto === window.__publishWrapped"


def catalog(count):
    items = [{"id": f"i{n:05d}", "name": {"en": f"Item {n}"}, "priceMinor": 100 + n, "tags": ["vegan"] if n % 3 == 0 else []}
             for n in range(count)]
    sections = [{"id": f"s{k}", "title": {"en": f"Section {k}"}, "items": items[k * 100:(k + 1) * 100]} for k in range(-(-count // 100))]
    return {"brands": [{"brand": "main", "sections": sections}]}


def platform_menu(count):
    return [{"sku": f"i{n:05d}", "name": f"Item {n}", "price": 100 + n + (n % 7 == 0), "currency": "EUR", "available": True,
             "images": [], "categories": [{"name": f"Section {n // 100}"}]} for n in range(count)]


def bridge_alone(bridge, token, posItems):
    """The menu's pages read and the one publication sent, as the page does them, from here."""
    headers = {"authorization": f"Bearer {token}", "content-type": "application/json"}
    base = f"{bridge.base_url}/delivery/venues/{VENUE}/platforms/wolt"
    start = time.perf_counter()
    first = json.load(urllib.request.urlopen(urllib.request.Request(f"{base}/menu?page=1&pageSize=100", headers=headers), timeout=30))
    for page in range(2, min(first["totalPages"], 20) + 1):
        urllib.request.urlopen(urllib.request.Request(f"{base}/menu?page={page}&pageSize=100", headers=headers), timeout=30).read()
    body = json.dumps({"platformOnly": "zero", "posItems": posItems}).encode()
    urllib.request.urlopen(urllib.request.Request(f"{base}/publish", data=body, headers=headers, method="POST"), timeout=60).read()
    return (time.perf_counter() - start) * 1000


def bridge_calls_ms(sample):
    """The union of the spans of the page's calls to the bridge (the shell's fetch) after the tap."""
    start, log = sample
    spans = sorted((s, s + ms) for cmd, s, ms in log if cmd.startswith("plugin:http|") and s >= start)
    total, end = 0, None
    for s, e in spans:
        if end is None or s > end:
            total += e - s
            end = e
        elif e > end:
            total += e - end
            end = e
    return total


def run(program, samples, count):
    bridge = FakeOrderBridge().start()
    try:
        with bridge.lock:
            bridge.enrollment_keys["ek-1"] = [VENUE]
        bridge.set_listings(VENUE, [{
            "platform": "wolt", "venueName": "Bench", "venueType": "restaurant", "enabled": True, "currency": "EUR",
            "catalogCapabilities": {"labelTags": {"vegan": "VG"}},
            "capabilities": {"canReject": True, "canCancelAfterAccept": False, "hasAcceptTimeout": True, "supportsAutoAccept": True,
                             "supportsScheduledOrders": True},
            "status": {"isOpen": True, "isOnline": True, "fetchedAt": "2026-01-01T10:00:00.000Z"}}])
        bridge.set_platform_settings(VENUE, "wolt", {"enabled": True, "menuMode": "synced"})
        ana = program.seed_venue("Ana", PROOF, [["venue.currency", "EUR"]], catalog(count))
        program.command("intake_enroll", {"baseUrl": bridge.base_url, "enrollmentKey": "ek-1", "deviceName": "Bench till"})
        program.driver.set_window_size(1920, 1080)
        program.driver.refresh()
        program.wait_booted()
        program.tap_sign_in("Ana", PIN)
        e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")
        program.command("set_venue_config_as", {"actorStaffId": ana, "entries": [
            ["intake.bridge", json.dumps({"baseUrl": bridge.base_url})],
            ["intake.venueMap", json.dumps([{"bridgeVenueId": VENUE, "brands": ["main"], "fallbackBrand": "main"}])],
            ["intake.enabled", "true"]]})
        e2e.wait_until(lambda: bridge.live_sockets(VENUE) == 1, 120, "the master's stream to the bridge")
        cancel = e2e.wait_until(lambda: program.find_all("dialog", "Listings out of step with their hours"), 60, "the open check")
        program.click("button", "Cancel", cancel[0])
        open_online_orders(program)
        program.click("tab", "Platform listings")
        program.click("button", "Open in settings", program.find("group", "Wolt Bench", seconds=60))
        program.click("tab", "Menu")
        program.wait_text(f"{count} items would be published.", 120)
        # The review needs the page's background reads (the platform's menu among them) done first.
        e2e.wait_until(lambda: program.find("button", "Review and publish").is_enabled(), 120, "Review and publish enabled")
        measured, alone, calls = [], [], []
        token = bridge._session("bench")["sessionToken"]
        for _ in range(samples):
            bridge.set_platform_menu(VENUE, "wolt", platform_menu(count))
            program.driver.execute_script(RUN)
            start = time.monotonic()
            while (ms := program.driver.execute_script("return window.__publish.ms ?? null")) is None:
                if time.monotonic() - start > 180:
                    raise RuntimeError(f"no publication after 180 s; calls: {program.driver.execute_script('return window.__calls')}; "
                                       f"wrapper in place: {program.driver.execute_script(HELD)}")
                time.sleep(0.5)
            measured.append(ms)
            calls.append(bridge_calls_ms(program.driver.execute_script("return [window.__publish.start, window.__calls]")))
            sent = bridge.publishes[-1]["body"]["posItems"]
            bridge.set_platform_menu(VENUE, "wolt", platform_menu(count))
            alone.append(bridge_alone(bridge, token, sent))
        return {"samples": samples, "items": count, "publishMs": round(statistics.median(measured), 1),
                "bridgeMs": round(statistics.median(alone), 1), "callsMs": round(statistics.median(calls), 1)}
    finally:
        bridge.stop()


def main():
    count = int(sys.argv[4]) if len(sys.argv) > 4 else ITEMS
    e2e.bench_main(lambda program, samples: run(program, samples, count), "publishMs", "bridgeMs", SAMPLES, yardstick=False)


if __name__ == "__main__":
    main()
