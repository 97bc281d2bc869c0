#!/usr/bin/env python3
"""The shelf of UNITS stock units with a catalog of half as many items, and one unit's page with
MOVES movements and DAYS sale days of real paid orders, against their bare reads, on the real
program (not a test: it prints figures).

  - shelfMs: from pushing "/inventory" to its first rows painted (the first row in the page);
  - shelfEndMs: the same, with the list scrolled to its end as soon as its first row appears, to
    the last unit's row drawn;
  - shelfBareMs: the shelf's reads alone, `inventory_stock`, the brands, the catalog and the
    switches, from the same page;
  - unitMs: from pushing one unit's page to its ledger's rows painted;
  - unitBareMs: that page's reads alone: the shelf's, the business date, and the unit's movements,
    sales and reservations.
Against the yardstick (bare + a bare page's answer-to-frame, `pageFrameMs`): framedRatio (the
first rows), unitFramedRatio, and endFramedRatio, whose yardstick also holds one frame period
(`framePeriodMs`, the page's own frames apart): the scroll to the end is a second frame of its own,
after the first rows, in any page.
The same-DOM bare pages (`sameDomFrameMs`, `unitSameDomFrameMs`): each page as its first draw left
it, put in place of its loading state (an empty page box) by a bare web view on each answer, with no
script of ours; sameDomRatio and unitSameDomRatio are shelfMs and unitMs against their bare reads
plus that: what the screen spends over the web view's own work on the same document.
The sale days are laid down before the program starts, by the engine's driver with each order's
clock set to its day; the unit's page is timed only once it reads them all. Each figure is the
median of SAMPLES samples.
With --trace, one more opening of each page prints the bridge's calls (asked and answered), the
page's JSON parses of texts over 1,000 characters (ended, ms taken, length), the document's
changes (how many rows each left drawn) and the frame painted after its row, in ms from the push.
Usage: python3 bench_shelf.py PROGRAM ARTIFACT_DIR [--trace] [SAMPLES [UNITS [MOVES [DAYS]]]]"""
import hashlib
import datetime
import json
import pathlib
import statistics
import subprocess
import sys
import threading

import program as e2e

PIN = "2468"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 10
UNITS = 2000
MOVES = 500
DAYS = 365
BRAND = "main"

# Sends the commands in the page, one after another; answers how many were refused.
SEND_ALL = r"""
const [commands, done] = arguments;
const call = (cmd, payload) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((t) => JSON.parse(t));
(async () => {
  let refused = 0;
  for (const command of commands) {
    const answer = await call('submit_command', { command });
    if (!answer.ok) refused += 1;
  }
  done(refused);
})();
"""

# One sample: the route pushed and the page waited for until `selector` holds `text`; then, when
# `last` is given, until it holds that too, with the first row's scrolling box (the list's own, or
# the page) scrolled to its end at every frame until then. Answers the milliseconds to the frame
# painted that first holds each (checked in each frame's callback: a change before it is in it).
OPEN = e2e.PAINTED + r"""
const [path, selector, text, last, done] = arguments;
const start = performance.now();
history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate'));
setTimeout(() => {
  const begin = performance.now();
  history.pushState(null, '', path); dispatchEvent(new PopStateEvent('popstate'));
  const shown = (words) => [...document.querySelectorAll(selector)].find((el) => el.textContent.includes(words));
  const scroller = (el) => {
    for (let box = el.parentElement; box; box = box.parentElement) {
      const y = getComputedStyle(box).overflowY;
      if ((y === 'auto' || y === 'scroll') && box.scrollHeight > box.clientHeight) return box;
    }
    return document.scrollingElement;
  };
  let seen = false;
  let first = null;
  const check = () => {
    if (performance.now() - start > 60000) return done([-1, -1]);
    const row = shown(text);
    if (!seen && row) {
      seen = true;
      onPainted((at) => { first = at - begin; });
    }
    if (seen && (last === null || shown(last))) return onPainted((at) => done([first, at - begin]));
    if (row && last !== null) { const box = scroller(row); box.scrollTop = box.scrollHeight; }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}, 50);
"""

# One opening traced, as OPEN does it: the bridge's calls, the document's changes and the frame.
TRACE = e2e.PAINTED + e2e.BRIDGE_TRACE + r"""
const [path, selector, text, done] = arguments;
history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate'));
setTimeout(() => {
  const begin = performance.now();
  const at = () => Math.round((performance.now() - begin) * 10) / 10;
  const trace = { changes: [], parsed: [] };
  const unparse = traceParses(trace, at);
  const untrace = traceCalls(trace, at);
  const shown = () => [...document.querySelectorAll(selector)].some((el) => el.textContent.includes(text));
  const observer = new MutationObserver(() => {
    trace.changes.push([at(), document.querySelectorAll(selector).length]);
    if (!shown()) return;
    observer.disconnect();
    whenPainted(() => { trace.painted = at(); untrace(); unparse(); done(trace); });
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  history.pushState(null, '', path); dispatchEvent(new PopStateEvent('popstate'));
}, 50);
"""


def first_draw(program, path, selector, text):
    """The page at `path` after its first draw (`selector` holding `text`), and as its loading state
    leaves it: the same page box, empty."""
    program.driver.execute_script("history.pushState(null, '', '/'); dispatchEvent(new PopStateEvent('popstate'));")
    program.driver.execute_script("history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));", path)
    e2e.wait_until(lambda: program.driver.execute_script(
        "return [...document.querySelectorAll(arguments[0])].some((el) => el.textContent.includes(arguments[1]))", selector, text), what=f"{path} drawn")
    drawn = e2e.page_snapshot(program, "main.stock-page")
    return {**drawn, "inside": ""}, drawn


def command(n, kind, payload, staff):
    return {"commandId": f"bench-shelf-{n}", "type": kind, "deviceId": "master", "staffId": staff,
            "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}


def sale_days(program, staff, days):
    """`days` days of one paid take-away order each, the unit's item on it, up to yesterday: written
    with the program stopped, by the driver, whose clock reads each command's own time."""
    driver = pathlib.Path(program.binary).parent.parent / "tools" / "corvanto_driver"
    today = datetime.datetime.now(datetime.timezone.utc).date()
    program.stop_program()
    process = subprocess.Popen([str(driver), "--data-dir", str(program.data), "--clock", "issued"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    # The driver answers each line before it reads the next; a stuck one is ended.
    watchdog = threading.Timer(600, process.kill)
    watchdog.start()
    sent = 0

    def send(kind, payload, at):
        nonlocal sent
        sent += 1
        process.stdin.write(json.dumps({"commandId": f"bench-sale-{sent}", "type": kind, "deviceId": "master", "staffId": staff,
                                        "issuedAt": at, "payload": payload}) + "\n")
        process.stdin.flush()
        answer = json.loads(process.stdout.readline() or "{}")
        if answer.get("status") != "applied":
            raise AssertionError(f"the driver refused {kind}: {answer}")
        return answer["events"]

    try:
        first = today - datetime.timedelta(days=days)
        send("register.open", {"openingFloatMinor": 0}, f"{first}T08:00:00.000Z")
        for d in range(days, 0, -1):
            at = f"{today - datetime.timedelta(days=d)}T12:00:00.000Z"
            order = send("order.open", {"orderType": "take_away", "channel": "takeaway", "brand": BRAND}, at)[0]["orderId"]
            send("item.add", {"orderId": order, "catalogItemId": "item-0000", "brand": BRAND, "qty": 2, "unitPriceMinor": 100}, at)
            send("tender.apply", {"orderId": order, "method": "card", "amountMinor": 200, "tipMinor": 0}, at)
    finally:
        process.stdin.close()
        process.wait(timeout=60)
        watchdog.cancel()
    program.attach()


def run(program, samples, units=UNITS, moves_count=MOVES, days=DAYS, trace=False):
    items = units // 2
    program.wait_booted()
    ana = program.seed_venue("Ana", PROOF, [["inventory.enabled", "true"], ["brands", json.dumps([{"slug": BRAND, "name": "Main"}])],
                                             ["tax.rates", '[{"id":"std","bp":2000}]'], ["venue.timezone", "UTC"], ["businessDate.rolloverHour", "0"],
                                             ["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"],
                                             ["orders.askGuestCount", "false"]], {"brands": []})
    catalog = [{"id": f"item-{i:04}", "name": f"Item {i:04}", "priceMinor": 100 + i} for i in range(items)]
    menu = {"brands": [{"brand": BRAND, "sections": [{"id": "all", "title": "All", "items": catalog}]}]}
    program.command("set_catalog_cache", {"brand": BRAND, "etag": "bench", "payload": json.dumps(menu)})
    n = 0
    tracks = []
    for i in range(items):
        n += 1
        tracks.append(command(n, "inventory.track", {"brand": BRAND, "catalogItemId": f"item-{i:04}", "unit": "pc"}, ana))
    for i in range(units - items):
        n += 1
        tracks.append(command(n, "inventory.track", {"name": f"Custom {i:04}", "unit": "kg"}, ana))
    unit = f"item:{BRAND}:item-0000"
    moves = [command(n + 1 + k, "inventory.receive" if k % 2 == 0 else "inventory.adjust",
                     {"lines": [{"brand": BRAND, "catalogItemId": "item-0000", "qtyMilli": 5000}]} if k % 2 == 0
                     else {"stockUnitId": unit, "deltaMilli": -1000, "reason": "waste"}, ana) for k in range(moves_count)]
    program.driver.set_script_timeout(600)
    refused = program.driver.execute_async_script(SEND_ALL, tracks + moves)
    if refused:
        raise AssertionError(f"{refused} seeding commands were refused")
    sale_days(program, ana, days)
    program.driver.set_script_timeout(600)
    program.sign_window_in(ana, PROOF)
    sold = program.command("inventory_sales", {"stockUnitId": unit})
    if len(sold) < days:
        raise AssertionError(f"the unit has {len(sold)} sale days, not {days}")
    program.driver.refresh()
    program.wait_booted()
    program.tap_sign_in("Ana", PIN)
    # The first sample opens its page at once: the sign-in must have taken.
    e2e.wait_until(lambda: program.find_all("button", "Sign out"), what="the rail")
    last = f"Custom {units - items - 1:04}"
    shelf, shelf_end, shelf_bare, page, page_bare = [], [], [], [], []
    switches = ["inventory.enabled", "inventory.locations", "inventory.recipes", "inventory.fields", "inventory.locationList", "costing.enabled", "venue.country"]
    reads = [["inventory_stock", {}], ["read_settings", {"keys": ["brands"]}], ["get_catalog", {"brand": BRAND}], ["read_settings", {"keys": switches}]]
    unit_reads = reads + [["get_business_date", {}], ["inventory_movements", {"stockUnitId": unit, "limit": 500}],
                          ["inventory_sales", {"stockUnitId": unit}], ["inventory_reservations", {"stockUnitId": unit}]]
    for _ in range(samples):
        shelf.append(program.driver.execute_async_script(OPEN, "/inventory", ".stock-row__name", "Item 0000", None)[0])
        shelf_end.append(program.driver.execute_async_script(OPEN, "/inventory", ".stock-row__name", "Item 0000", last)[1])
        shelf_bare.append(program.driver.execute_async_script(e2e.BARE_READS, reads))
        page.append(program.driver.execute_async_script(OPEN, f"/inventory/{unit}", ".stock-table tbody tr", "Received", None)[0])
        page_bare.append(program.driver.execute_async_script(e2e.BARE_READS, unit_reads))
    if trace:
        print(json.dumps({"shelf": program.driver.execute_async_script(TRACE, "/inventory", ".stock-row__name", "Item 0000"),
                          "unit": program.driver.execute_async_script(TRACE, f"/inventory/{unit}", ".stock-table tbody tr", "Received")}), flush=True)
    if min(shelf + shelf_end + shelf_bare + page + page_bare) < 0:
        raise AssertionError(f"a sample failed: {shelf} {shelf_end} {shelf_bare} {page} {page_bare}")
    figures = {"shelfMs": statistics.median(shelf), "shelfEndMs": statistics.median(shelf_end), "shelfBareMs": statistics.median(shelf_bare),
               "unitMs": statistics.median(page), "unitBareMs": statistics.median(page_bare), "units": units, "movements": moves_count, "saleDays": len(sold)}
    figures["endRatio"] = round(figures["shelfEndMs"] / figures["shelfBareMs"], 2) if figures["shelfBareMs"] > 0 else None
    figures["unitRatio"] = round(figures["unitMs"] / figures["unitBareMs"], 2) if figures["unitBareMs"] > 0 else None
    frame = e2e.bare_frame_ms(program, samples)
    period = program.driver.execute_async_script(e2e.FRAME_PERIOD)
    figures.update(e2e.framed(figures["shelfMs"], figures["shelfBareMs"], frame))
    figures["framePeriodMs"] = round(period, 2)
    figures["unitFramedRatio"] = e2e.framed(figures["unitMs"], figures["unitBareMs"], frame)["framedRatio"]
    figures["endFramedRatio"] = e2e.framed(figures["shelfEndMs"], figures["shelfBareMs"], frame + period)["framedRatio"]
    same = e2e.bare_frame_ms(program, samples, e2e.change_page(*first_draw(program, "/inventory", ".stock-row__name", "Item 0000"), "main.stock-page"))
    figures["sameDomFrameMs"] = same
    figures["sameDomRatio"] = e2e.framed(figures["shelfMs"], figures["shelfBareMs"], same)["framedRatio"]
    same = e2e.bare_frame_ms(program, samples, e2e.change_page(*first_draw(program, f"/inventory/{unit}", ".stock-table tbody tr", "Received"), "main.stock-page"))
    figures["unitSameDomFrameMs"] = same
    figures["unitSameDomRatio"] = e2e.framed(figures["unitMs"], figures["unitBareMs"], same)["framedRatio"]
    return figures


def main():
    trace = "--trace" in sys.argv
    if trace:
        sys.argv.remove("--trace")
    sizes = [int(a) for a in sys.argv[4:7]]
    e2e.bench_main(lambda program, samples: run(program, samples, *sizes, trace=trace), "shelfMs", "shelfBareMs", SAMPLES, yardstick=False)


if __name__ == "__main__":
    main()
