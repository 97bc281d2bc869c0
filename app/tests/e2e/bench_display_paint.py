#!/usr/bin/env python3
"""How long a rung-up line takes to reach the customer display, against what it is made of: from
the moment "main" has the answer to an accepted "item.add" to the moment the line is painted in
"display-order", set beside the bare submit_command from "main" plus a get_order from the display
window. Every time is taken inside the pages (performance.timeOrigin + performance.now(), one
clock on one machine), never across WebDriver. Prints the medians of ROUNDS rounds and their
ratio; it asserts nothing and is not a test.

Usage: python3 bench_display_paint.py PROGRAM [ROUNDS]
"""
import hashlib
import pathlib
import shutil
import statistics
import sys
import tempfile

import program as e2e

PIN = "2580"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
MENU = {"brands": [{"brand": "main", "sections": [{"id": "mains", "items": [
    {"id": "soup", "name": {"en": "Soup"}, "priceMinor": 1000, "taxRate": "std"}]}]}]}
SETTINGS = [["tax.rates", '[{"id":"std","bp":2000}]'], ["displays.orderDisplay", '{"enabled":true}']]

# In the page: a call through the bridge, answered with the page's clock at the answer and the
# call's own duration.
TIMED_CALL = r"""
const [cmd, payload, done] = arguments;
const start = performance.now();
window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((text) => {
  const answer = JSON.parse(text);
  const end = performance.now();
  done({ answer, at: performance.timeOrigin + end, took: end - start });
});
"""

# In the display: notes the clock at the first frame painted with more than `lines` lines.
WATCH_LINES = e2e.PAINTED + r"""
const lines = arguments[0];
window.__painted = null;
const count = () => document.querySelectorAll('.display-order__lines li').length;
const observer = new MutationObserver(() => {
  if (count() <= lines) return;
  observer.disconnect();
  whenPainted((at) => { window.__painted = performance.timeOrigin + at; });
});
observer.observe(document.body, { childList: true, subtree: true });
"""


def main():
    binary = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    program = e2e.Program(binary, pathlib.Path(tempfile.mkdtemp(prefix="corvanto-bench-")))
    program.start()
    try:
        staff = program.seed_venue("Ana", PROOF, SETTINGS, MENU)
        device = program.command("get_display_source_id")
        program.command("plugin:webview|create_webview_window",
                        {"options": {"label": "display-order", "url": "/?display=order", "title": "display"}})
        program.switch_to("display-order")
        program.wait_booted()
        ids = iter(range(1, 1_000_000))

        def timed(cmd, payload):
            result = program.driver.execute_async_script(TIMED_CALL, cmd, payload)
            if not result["answer"]["ok"]:
                raise AssertionError(f"{cmd} failed: {result['answer']['value']}")
            return result

        def submit(kind, payload):
            command = {"commandId": f"bench-{next(ids)}", "type": kind, "deviceId": device, "staffId": staff,
                       "issuedAt": "2026-03-14T12:00:00Z", "payload": payload}
            return timed("submit_command", {"command": command})

        program.switch_to("main")
        order = submit("order.open", {"orderType": "dine_in", "channel": "dine_in", "brand": "main"})
        order = order["answer"]["value"]["events"][0]["orderId"]
        program.command("set_display_focus", {"orderId": order})
        add = {"orderId": order, "catalogItemId": "soup", "brand": "main", "qty": 1, "unitPriceMinor": 1000}

        painted, submits, reads = [], [], []
        for line in range(rounds):
            program.switch_to("display-order")
            program.driver.execute_script(WATCH_LINES, line)
            program.switch_to("main")
            accepted = submit("item.add", add)
            submits.append(accepted["took"])
            program.switch_to("display-order")
            at = e2e.wait_until(lambda: program.driver.execute_script("return window.__painted"),
                                what="the line painted")
            painted.append(at - accepted["at"])
            reads.append(timed("get_order", {"orderId": order})["took"])

        paint, submit_ms, read_ms = (statistics.median(v) for v in (painted, submits, reads))
        print(f"rounds: {rounds}")
        print(f"accepted item.add to line painted in display-order: median {paint:.1f} ms")
        print(f"bare submit_command from main: median {submit_ms:.1f} ms")
        print(f"get_order from display-order: median {read_ms:.1f} ms")
        print(f"ratio: {paint / (submit_ms + read_ms):.2f} (bound 2.00)")
        framed = e2e.framed(paint, submit_ms + read_ms, e2e.bare_frame_ms(program, rounds))
        print(f"bare + frame: {framed['bareFrameMs']:.1f} ms (a bare page's answer to frame {framed['pageFrameMs']:.1f} ms); "
              f"painted / (bare + frame): {framed['framedRatio']:.2f}")
    finally:
        program.close()
        shutil.rmtree(program.artifacts, ignore_errors=True)


if __name__ == "__main__":
    main()
