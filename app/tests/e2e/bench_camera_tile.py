#!/usr/bin/env python3
"""A camera's still from the master to a till's Cameras screen, on the real programs (not a test: it
prints figures). The master and a till paired with it over the LAN on loopback; one camera in the
registry and no provider, so the only stills are the bench's own: each sample publishes a fresh
picture on the master (`camera_frame_publish`) and waits for the till's tile to paint it.

  - tileMs: from the publish, at a random moment of the tile's one-second refresh, to the first
    frame painted after the till's tile holds that picture;
  - frameMs: the till's `camera_frame` of the same camera alone, asked from its page (the ask the
    tile's poller makes), round trip to the master and back.
Each figure is the median of SAMPLES samples.
Usage: python3 bench_camera_tile.py PROGRAM ARTIFACT_DIR [SAMPLES]"""
import base64
import hashlib
import io
import json
import random
import statistics
import sys
import time

from PIL import Image

import program as e2e
from program_harness import pair_over_lan

PIN = "2468"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 30
CAMERA = "cam_bench"
# How often the tile asks for its still (a wall of up to three cameras).
REFRESH_S = 1.0

# Watches the till's tile for a picture whose data ends with arguments[0]; keeps the time of the
# first frame painted after it has loaded in window.__tilePainted.
WATCH = r"""
const tail = arguments[0];
window.__tilePainted = null;
const painted = () => requestAnimationFrame(() => { window.__tilePainted = Date.now(); });
const look = () => {
  if (window.__tilePainted !== null || window.__tileWaiting) return;
  const img = [...document.querySelectorAll('.camera-tile img')].find((i) => i.src.endsWith(tail));
  if (!img) return;
  window.__tileWaiting = true;
  const done = () => { window.__tileWaiting = false; window.__tileWatch.disconnect(); painted(); };
  if (img.complete && img.naturalWidth > 0) done(); else img.addEventListener('load', done, { once: true });
};
if (window.__tileWatch) window.__tileWatch.disconnect();
window.__tileWaiting = false;
window.__tileWatch = new MutationObserver(look);
window.__tileWatch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
look();
"""

# Answers window.__tilePainted once it is set, or -1 after 20 s.
PAINTED = r"""
const done = arguments[arguments.length - 1];
const until = Date.now() + 20000;
const check = () => (window.__tilePainted !== null ? done(window.__tilePainted) : Date.now() > until ? done(-1) : setTimeout(check, 2));
check();
"""

# The till's own ask of the still, timed in its page, `n` times; answers the milliseconds of each.
FRAME = r"""
const [key, n, done] = arguments;
const call = (cmd, payload) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((t) => JSON.parse(t));
(async () => {
  const took = [];
  for (let i = 0; i < n; i += 1) {
    const start = performance.now();
    const answer = await call('camera_frame', { key });
    took.push(answer && answer.ok && answer.value ? performance.now() - start : -1);
  }
  done(took);
})();
"""


class Till(e2e.PairedDevice):
    """The program as a till paired with the master."""


def picture(n):
    """A small PNG of its own colour, so that each sample's still differs from the last."""
    out = io.BytesIO()
    Image.new("RGB", (320, 180), ((n * 37) % 256, (n * 91) % 256, (n * 53) % 256)).save(out, "PNG")
    return base64.b64encode(out.getvalue()).decode()


def run(master, samples):
    master.wait_booted()
    ana = master.add_staff("Ana", "owner", PROOF)
    master.sign_window_in(ana, PROOF)
    master.command("set_venue_config_as", {"actorStaffId": ana, "entries": [
        ["venue.currency", "EUR"], ["cameras.enabled", "true"], ["cameras.wall", "true"],
        ["cameras.registry", json.dumps([{"id": CAMERA, "providerId": "none", "externalId": "door", "name": "Bench door", "quality": "low"}])]]})
    port = e2e.open_lan(master, ana)
    paired = pair_over_lan(port, master.command("generate_pairing_code", {"actorStaffId": ana})["code"], "Bar till", "terminal")
    Till.profile = {"role": "terminal", "masterUrl": f"https://127.0.0.1:{port}", "deviceId": paired["deviceId"],
                    "deviceName": "Bar till", "deviceToken": paired["deviceToken"], "masterCertSha256": paired["certSha256"]}
    till = Till(master.binary, master.artifacts / "till", (), "1440x900x24")
    till.start()
    try:
        e2e.wait_until(lambda: till.command("lan_status") == "live", seconds=60, what="the till live")
        till.wait_booted()
        till.tap_sign_in("Ana", PIN)
        till.click("link", "Cameras")
        till.wait_text("Bench door")
        till.driver.set_script_timeout(60)
        tile = []
        for n in range(samples + 2):
            body = picture(n)
            till.driver.execute_script(WATCH, body[-64:])
            # Published at a moment of its own within the tile's refresh, as a camera's would be:
            # right after a paint the next ask of the till's poller is a whole period away.
            time.sleep(random.uniform(0, REFRESH_S))
            start = time.time() * 1000
            master.command("camera_frame_publish", {"key": CAMERA, "contentType": "image/png", "bodyBase64": body})
            painted = till.driver.execute_async_script(PAINTED)
            if painted < 0:
                raise AssertionError(f"sample {n}: the till's tile never showed the published still")
            if n >= 2:  # the first two warm the poller and the page
                tile.append(painted - start)
        frame = till.driver.execute_async_script(FRAME, CAMERA, samples)
        if min(frame) < 0:
            raise AssertionError(f"a still was not read back: {frame}")
        till.grab("bench-camera-tile")
    finally:
        till.close()
    return {"tileMs": statistics.median(tile), "frameMs": statistics.median(frame), "tileMinMs": min(tile), "tileMaxMs": max(tile),
            "samples": samples}


def main():
    e2e.bench_main(run, "tileMs", "frameMs", SAMPLES)


if __name__ == "__main__":
    main()
