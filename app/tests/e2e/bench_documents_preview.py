#!/usr/bin/env python3
"""The Documents tab's live preview after a typed footer change against composing and laying out
the same receipt bare, on the real program (not a test: it prints figures).

  - preview: the time from a footer edit (the box's text set and its input event sent, as a
    keystroke does) to the roll preview holding the new footer in the page;
  - bare: the time of the tab's own compose and layout of the same sample receipt with the same
    footer, called from the same page through its benchmark entry, with no screen around it.
Each figure is the median of SAMPLES samples of ten edits (or composes) each, per edit. Usage: python3 bench_documents_preview.py PROGRAM ARTIFACT_DIR [SAMPLES]"""
import hashlib
import json
import statistics

import program as e2e

PIN = "1357"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 50

# One sample: ten footer edits in a row, each the box's text set and its input event sent as a
# keystroke does, each waited for until the preview in the page holds it; answers the milliseconds
# per edit (ten, so that the clock's coarse steps do not swallow one).
EDIT_TO_PREVIEW = r"""
const [texts, done] = arguments;
const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === 'Footer lines');
const box = label && document.getElementById(label.htmlFor);
const preview = () => document.querySelector('pre[aria-label="Preview"]');
if (!box || !preview()) { done(-1); return; }
const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
const shows = (text) => preview()?.textContent.includes(text.split('\n').pop());
const shown = (text) => new Promise((resolve) => {
  if (shows(text)) { resolve(); return; }
  const observer = new MutationObserver(() => {
    if (!shows(text)) return;
    observer.disconnect();
    resolve();
  });
  observer.observe(preview().parentElement, { subtree: true, childList: true, characterData: true });
});
(async () => {
  const start = performance.now();
  for (const text of texts) {
    setter.call(box, text);
    box.dispatchEvent(new Event('input', { bubbles: true }));
    await shown(text);
  }
  done((performance.now() - start) / texts.length);
})();
"""

# One sample: the tab's own compose and layout of the same receipt with the same ten footers, in a
# row, in the same page; milliseconds per receipt.
BARE = r"""
const [texts] = arguments;
const bench = window.corvantoDocumentsBench;
if (!bench) return -1;
let out = '';
const start = performance.now();
for (const text of texts) out = bench.bareReceipt(text);
const spent = (performance.now() - start) / texts.length;
return out.includes(texts[texts.length - 1].split('\n').pop()) ? spent : -1;
"""


def run(program, samples):
    ana = program.add_staff("Ana", "owner", PROOF)
    program.sign_window_in(ana, PROOF)
    program.command("set_venue_config_as", {"actorStaffId": ana, "entries": [
        ["venue.name", "Chez Bench"], ["venue.currency", "EUR"], ["venue.currencyDigits", "2"],
        ["receipt", json.dumps({"headerLines": ["12 Market Street", "Open every day"]})]]})
    program.driver.set_window_size(1024, 768)
    program.driver.refresh()
    program.wait_booted()
    program.tap_sign_in("Ana", PIN)
    program.open_settings_board()
    program.click("button", "Documents", program.find("navigation", "Settings pages"))
    program.find("img", "Preview")
    footers = lambda n: [f"Thank you for coming\nEdit {n:03d}-{k}" for k in range(10)]
    # A few samples first, so that neither side is timed while the page is still warming up.
    for n in range(3):
        program.driver.execute_async_script(EDIT_TO_PREVIEW, footers(900 + n))
        program.driver.execute_script(BARE, footers(900 + n))
    edits = [program.driver.execute_async_script(EDIT_TO_PREVIEW, footers(n)) for n in range(samples)]
    bare = [program.driver.execute_script(BARE, footers(500 + n)) for n in range(samples)]
    if min(edits) < 0 or min(bare) < 0:
        raise AssertionError(f"a sample failed: edits {edits} bare {bare}")
    return {"previewMs": statistics.median(edits), "bareMs": statistics.median(bare)}


def main():
    e2e.bench_main(run, "previewMs", "bareMs", SAMPLES)


if __name__ == "__main__":
    main()
