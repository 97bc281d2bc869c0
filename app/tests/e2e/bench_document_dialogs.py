#!/usr/bin/env python3
"""The first paint of the till's receipt and bill dialogs beside their own bare read, on the real
program (not a test: it prints figures).

The bench taps "Receipt" on a settled order (then "Bill" on an open one) and measures, in the page,
from the tap to the first frame after the dialog's roll preview is painted, recording every command
the page asked of the back end meanwhile. With the dialog closed it then asks the same commands
again, all at once, straight from the page's bridge, up to the next frame: the dialog's own bare
read, which nothing draws. Medians of SAMPLES runs of each:
  - receiptPaintMs, receiptReadMs, receiptRatio; billPaintMs, billReadMs, billRatio;
  - ratio: the larger of the two ratios (the bar is 1.5).
Usage: python3 bench_document_dialogs.py PROGRAM ARTIFACT_DIR [SAMPLES] [--calls] (--calls lists the
commands each dialog asked, on stderr)."""
import hashlib
import json
import pathlib
import statistics
import sys

import program as e2e

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 20
MENU = {"brands": [{"brand": "main", "sections": [{"id": "s", "title": {"en": "Shop"}, "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 900}]}]}]}
PROFILES = [{"id": "p-terrace", "name": "Terrace", "headerLines": ["TERRACE BAR"]}]

# Taps the button and answers {paint, calls}: the milliseconds to the first frame after the preview
# holds its text, and the commands the page sent meanwhile. The bridge is wrapped once.
PAINT = e2e.PAINTED + r"""
const [label, done] = arguments;
const bridge = window.webkit.messageHandlers.corvanto;
if (!window.__benchWrapped) {
  window.__benchWrapped = true;
  const post = bridge.postMessage.bind(bridge);
  window.__benchPost = post;
  bridge.postMessage = (message) => {
    if (window.__benchCalls) window.__benchCalls.push(message);
    return post(message);
  };
}
const calls = [];
window.__benchCalls = calls;
const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label && !b.disabled);
const ready = () => {
  const pre = document.querySelector('[role=dialog] pre.roll-preview');
  return pre !== null && pre.textContent.split('\n').length > 5;
};
const start = performance.now();
const observer = new MutationObserver(() => {
  if (!ready()) return;
  observer.disconnect();
  whenPainted((at) => {
    const paint = at - start;
    window.__benchCalls = null;
    done({ paint, calls });
  });
});
observer.observe(document.body, { subtree: true, childList: true, characterData: true });
button.click();
"""

# Asks the recorded commands again, all at once, and answers the milliseconds until the first frame
# after all answered: what any paint of their answers waits for at the least.
BARE = e2e.PAINTED + r"""
const [calls, done] = arguments;
const start = performance.now();
Promise.all(calls.map((message) => window.__benchPost(message)))
  .then(() => whenPainted((at) => done(at - start)), () => done(null));
"""


def samples_of(program, label, title, samples):
    paints, reads = [], []
    for n in range(samples):
        measured = program.driver.execute_async_script(PAINT, label)
        dialog = program.find("dialog", title)
        program.click("button", "Cancel", dialog)
        e2e.wait_until(lambda: not program.find_all("dialog", title), what=f"{title} closed")
        if not measured["calls"]:
            raise AssertionError(f"{title}: the dialog asked nothing of the back end")
        bare = program.driver.execute_async_script(BARE, measured["calls"])
        if bare is None:
            raise AssertionError(f"{title}: a recorded command failed when asked again")
        if n == 0 and "--calls" in sys.argv:
            print(title, [c.get("cmd") for c in measured["calls"]], file=sys.stderr)
        paints.append(measured["paint"])
        reads.append(bare)
    return round(statistics.median(paints), 1), round(statistics.median(reads), 1)


def run(program, samples):
    ana = program.seed_venue("Ana", PROOF, [
        ["brands", json.dumps([{"slug": "main", "name": "Main"}])],
        ["service.manualOrderTypes", '["take_away"]'], ["service.askCustomerName", "false"], ["orders.askGuestCount", "false"],
        ["stations.enabled", "false"], ["receipt", json.dumps({"headerLines": ["HOUSE KITCHEN"], "printOnClose": False})],
        ["documents.profiles", json.dumps(PROFILES)]], MENU)
    device = program.command("get_display_source_id")
    program.submit("register.open", {"openingFloatMinor": 10000}, ana, device)
    program.driver.set_window_size(1024, 768)
    program.driver.refresh()
    program.wait_booted()
    program.tap_sign_in("Ana", PIN)
    program.wait_till()

    def sale():
        before = {row[0] for row in program.query("SELECT id FROM orders")}
        program.click_first("button", "New order")
        order = e2e.wait_until(lambda: next(iter({row[0] for row in program.query("SELECT id FROM orders")} - before), None), what="the order")
        program.submit("item.add", {"orderId": order, "catalogItemId": "soup", "brand": "main", "qty": 1, "unitPriceMinor": 900}, ana, device)
        program.wait_text("Total (1 item")
        return order

    paid = sale()
    program.submit("tender.apply", {"orderId": paid, "method": "cash", "amountMinor": 900, "tipMinor": 0}, ana, device)
    program.find("button", "Receipt")
    receipt = samples_of(program, "Receipt", "Receipt", samples)
    sale()
    bill = samples_of(program, "Bill", "Bill", samples)
    result = {"samples": samples, "receiptPaintMs": receipt[0], "receiptReadMs": receipt[1], "receiptRatio": round(receipt[0] / receipt[1], 2),
              "billPaintMs": bill[0], "billReadMs": bill[1], "billRatio": round(bill[0] / bill[1], 2)}
    frame = e2e.bare_frame_ms(program, samples)
    result["pageFrameMs"] = frame
    result["receiptFramedRatio"] = e2e.framed(receipt[0], receipt[1], frame)["framedRatio"]
    result["billFramedRatio"] = e2e.framed(bill[0], bill[1], frame)["framedRatio"]
    return {**result, "ratio": max(result["receiptRatio"], result["billRatio"])}


def main():
    program = e2e.Program(sys.argv[1], pathlib.Path(sys.argv[2]))
    program.start()
    try:
        result = run(program, int(sys.argv[3]) if len(sys.argv) > 3 else SAMPLES)
    finally:
        program.close()
    print(json.dumps(result), flush=True)


if __name__ == "__main__":
    main()
