#!/usr/bin/env python3
"""The handheld order view against the size of the catalog: from the tap on "New take-away" to the
first painted frame with catalog rows, with 100 items and with ITEMS (10,000 unless told), and how many rows are drawn
against how many are in view; then the catalog search on the handheld set beside the till's search
on the same document and the same text (the window widened, the same order shown). Every time is
taken inside the page (performance.now() to the frame after the rows changed), never across
WebDriver. Prints the medians of ROUNDS rounds and their ratios; it asserts nothing and is not a
test.

Usage: python3 bench_handheld_catalog.py PROGRAM [ROUNDS] [ITEMS]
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
SETTINGS = [["tax.rates", '[{"id":"std","bp":2000}]'], ["brands", json.dumps([{"slug": "main", "name": "Main"}])], ["service.manualOrderTypes", '["take_away"]'],
            ["service.askCustomerName", "false"]]
PHONE = (390, 844)
WIDE = (1280, 800)
QUERY = "item 99"


def menu(items):
    sections = [{"id": f"s{s}", "title": {"en": f"Section {s}"}, "items": [
        {"id": f"i{i}", "name": {"en": f"Item {i}"}, "priceMinor": 100 + i % 900, "taxRate": "std"}
        for i in range(s * 50, min(items, s * 50 + 50))]} for s in range((items + 49) // 50)]
    return {"brands": [{"brand": "main", "sections": sections}]}


# Taps the button and answers the milliseconds to the frame after `selector` first matches.
TAP_TO_ROWS = r"""
const [label, selector, done] = arguments;
const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label);
const start = performance.now();
const seen = () => document.querySelector(selector) !== null;
const observer = new MutationObserver(() => {
  if (!seen()) return;
  observer.disconnect();
  requestAnimationFrame(() => done(performance.now() - start));
});
observer.observe(document.body, { childList: true, subtree: true });
button.click();
"""

# The rows the list has drawn and the rows inside its visible box.
ROWS = r"""
const list = document.querySelector('.handheld__list');
const box = list.getBoundingClientRect();
const rows = [...list.querySelectorAll('.handheld__item-row, .handheld__heading')];
const visible = rows.filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; });
return { drawn: rows.length, visible: visible.length };
"""

# Types the text into the search field as a person would (React hears the input event) and
# answers the milliseconds to the frame after the page under `list` changed, or null when the page
# did not change within ten seconds (a field not yet wired to its list): the caller types again.
SEARCH = r"""
const [field, list, text, done] = arguments;
const input = document.querySelector(field);
const target = document.querySelector(list);
const start = performance.now();
const observer = new MutationObserver(() => {
  observer.disconnect();
  clearTimeout(unchanged);
  requestAnimationFrame(() => done(performance.now() - start));
});
const unchanged = setTimeout(() => { observer.disconnect(); done(null); }, 10000);
observer.observe(target, { childList: true, subtree: true, characterData: true });
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
input.dispatchEvent(new Event('input', { bubbles: true }));
"""


def order_view(program, size, rounds):
    """The first paints of the order view and the most rows drawn beyond those in view."""
    program.click("button", "Take orders")
    times, beyond = [], 0
    for _ in range(rounds):
        times.append(program.driver.execute_async_script(TAP_TO_ROWS, "New take-away", ".handheld__item-row"))
        rows = program.driver.execute_script(ROWS)
        beyond = max(beyond, rows["drawn"] - rows["visible"])
        program.click("button", "Back to tables")
    paint = statistics.median(times)
    print(f"{size} items: first paint of the order view median {paint:.1f} ms; rows drawn beyond those in view at most {beyond}")
    return paint, beyond


def search(program, rounds):
    """The same text searched on the handheld and on the till, over the catalog shown."""
    program.click("button", "New take-away")
    program.css(".handheld__search")
    hand, till = [], []
    for _ in range(rounds):
        hand.append(searched(program, ".handheld__search", QUERY))
        searched(program, ".handheld__search", "")
    program.driver.set_window_size(*WIDE)
    e2e.wait_until(lambda: program.driver.execute_script("return document.querySelector('.catalog__search input') !== null"), what="the till's search")
    for _ in range(rounds):
        till.append(searched(program, ".catalog__search input", QUERY))
        searched(program, ".catalog__search input", "")
    return statistics.median(hand), statistics.median(till)


def searched(program, field, text):
    """The milliseconds of one search typed into `field`; typed again, up to three times, while the
    page does not answer it (the field cleared again first, so that the text is a change)."""
    for _ in range(3):
        ms = program.driver.execute_async_script(SEARCH, field, "body", text)
        if ms is not None:
            return ms
        program.driver.execute_async_script(SEARCH, field, "body", "" if text else QUERY)
    raise AssertionError(f"the page never answered {text!r} typed into {field}")


def main():
    binary = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    large = int(sys.argv[3]) if len(sys.argv) > 3 else 10_000
    paint, beyond = {}, {}
    # Each catalog size in a program of its own, signed in as the seeding leaves the window.
    for size in (100, large):
        program = e2e.Program(binary, pathlib.Path(tempfile.mkdtemp(prefix="corvanto-bench-")))
        program.start()
        try:
            program.seed_venue("Ana", PROOF, SETTINGS, menu(size))
            program.driver.set_window_size(*PHONE)
            program.driver.refresh()
            program.wait_booted()
            program.tap_sign_in("Ana", PIN)
            paint[size], beyond[size] = order_view(program, size, rounds)
            if size == large:
                hand_ms, till_ms = search(program, rounds)
        finally:
            program.close()
            shutil.rmtree(program.artifacts, ignore_errors=True)
    print(f"first paint ratio {large:,} / 100 items: {paint[large] / paint[100]:.2f} (bound 1.50); rows beyond view {beyond[large]} (bound 6)")
    print(f"search {QUERY!r} over {large:,} items: handheld median {hand_ms:.1f} ms, till median {till_ms:.1f} ms")
    print(f"\"searchRatio\": {hand_ms / till_ms:.2f} (bound 1.20)")


if __name__ == "__main__":
    main()
