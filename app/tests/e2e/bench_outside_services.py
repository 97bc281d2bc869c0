#!/usr/bin/env python3
"""The page's web requests through the shell against a loopback HTTPS peer, on the real program
(not a test: it prints figures).

  - pictures: the median time of `fetchPictures` taking 100 missing 200 KB pictures from the peer
    into the image cache, beside the median time of storing the same 100 with "images_put" from
    bytes the page already holds (the ratio of the two);
  - memory: how far the program's peak resident memory rises over its resident memory just
    before while the page reads a 64 MiB body through "plugin:http|fetch_read_body" (the largest
    rise of SAMPLES reads, in MiB, after one read to warm up).
Usage: python3 bench_outside_services.py PROGRAM ARTIFACT_DIR [SAMPLES [PICTURES [BODY_MIB]]] (the
smoke run takes fewer pictures and a smaller body)."""
import base64
import hashlib
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile

import program as e2e

PEER = pathlib.Path(__file__).resolve().parent.parent / "http_peer.py"
sys.path.insert(0, str(PEER.parent))
import http_peer  # noqa: E402  (the bytes the page holds are the peer's own)

PIN = "2468"
PROOF = hashlib.sha256(PIN.encode()).hexdigest()
SAMPLES = 5
PICTURES, PICTURE_BYTES = 100, 200_000
BODY_MIB = 64

# 100 pictures stored from bytes the page holds, one "images_put" after another (the bare store:
# fetchPictures now has the back end fetch and store each, "images_fetch"); the milliseconds.
PUT = r"""
const [urls, held, done] = arguments;
const call = (cmd, payload) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((t) => JSON.parse(t));
(async () => {
  const start = performance.now();
  for (const url of urls) {
    const stored = await call('images_put', { url, contentType: 'image/png', base64: held });
    if (!stored.ok) return -1;
  }
  return performance.now() - start;
})().then(done, () => done(-1));
"""

FETCH = r"""
const [urls, done] = arguments;
const start = performance.now();
window.__corvantoHelpers.fetchPictures(urls).then(
  (r) => done(r.fetched === urls.length ? performance.now() - start : -1), () => done(-1));
"""

# A whole body read chunk by chunk and dropped; its length.
READ = r"""
const [url, done] = arguments;
const call = (cmd, payload) => window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload }).then((t) => JSON.parse(t));
(async () => {
  const rid = await call('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } });
  if (!rid.ok || !(await call('plugin:http|fetch_send', { rid: rid.value })).ok) return -1;
  let length = 0;
  for (;;) {
    const chunk = await call('plugin:http|fetch_read_body', { rid: rid.value });
    if (!chunk.ok) return -1;
    length += chunk.value.data.length / 4 * 3 - (chunk.value.data.match(/=*$/)[0].length);
    if (chunk.value.last) return length;
  }
})().then(done, () => done(-1));
"""


def memory(pid, field):
    """A line of /proc/PID/status in KiB."""
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise AssertionError(f"no {field} for {pid}")


def run(program, peer, samples, pictures, body_bytes):
    https = f"https://127.0.0.1:{peer['https']}"
    ana = program.add_staff("Ana", "owner", PROOF)
    program.sign_window_in(ana, PROOF)
    # On this machine a page reaches only the services a person saved: the peer stands for the
    # venue's restreamer.
    program.command("set_venue_config_as", {"actorStaffId": ana, "entries": [["cameras.restreamerUrl", https]]})
    driver = program.driver
    driver.set_script_timeout(600)
    held = base64.b64encode(http_peer.png_bytes(PICTURE_BYTES)).decode()
    put_ms, fetch_ms = [], []
    for sample in range(samples + 1):
        # The same 100 addresses each way, the cache emptied before each; the first round warms up.
        urls = [f"{https}/png?n={PICTURE_BYTES}&k={sample}-{i}" for i in range(pictures)]
        for way, times in (("put", put_ms), ("fetch", fetch_ms)):
            program.command("images_prune", {"keep": [f"{https}/none"]})
            took = driver.execute_async_script(PUT, urls, held) if way == "put" else driver.execute_async_script(FETCH, urls)
            if took < 0:
                raise AssertionError(f"the {way} round failed")
            if sample > 0:
                times.append(took)
    pid = program.program_pids()[0]
    body = f"{https}/stream?n={body_bytes}"
    rises = []
    for sample in range(samples + 1):
        # Writing 5 to clear_refs makes the peak the resident memory of now.
        pathlib.Path(f"/proc/{pid}/clear_refs").write_text("5")
        before = memory(pid, "VmRSS")
        if driver.execute_async_script(READ, body) != body_bytes:
            raise AssertionError("the body did not arrive whole")
        if sample > 0:
            rises.append(memory(pid, "VmHWM") - before)
    put, fetched = statistics.median(put_ms), statistics.median(fetch_ms)
    return {"pictures": pictures, "pictureBytes": PICTURE_BYTES, "putMs": round(put, 1), "fetchMs": round(fetched, 1),
            "ratio": round(fetched / put, 2) if put > 0 else None, "bodyMiB": body_bytes // (1024 * 1024),
            "peakRiseMiB": round(max(rises) / 1024, 1), "peakRisesMiB": [round(r / 1024, 1) for r in rises]}


def main():
    if len(sys.argv) < 3:
        sys.exit(f"usage: {sys.argv[0]} PROGRAM ARTIFACT_DIR [SAMPLES]")
    samples = int(sys.argv[3]) if len(sys.argv) > 3 else SAMPLES
    pictures = int(sys.argv[4]) if len(sys.argv) > 4 else PICTURES
    body_bytes = (int(sys.argv[5]) if len(sys.argv) > 5 else BODY_MIB) * 1024 * 1024
    with tempfile.TemporaryDirectory(prefix="corvanto-peer-") as folder:
        peer_process = subprocess.Popen(["/usr/bin/python3", str(PEER), folder], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        try:
            peer = json.loads(peer_process.stdout.readline())
            # The program trusts the peer's CA through its own environment only.
            os.environ["SSL_CERT_FILE"] = peer["ca"]
            program = e2e.Program(sys.argv[1], pathlib.Path(sys.argv[2]))
            program.start()
            try:
                figures = run(program, peer, samples, pictures, body_bytes)
            finally:
                program.close()
        finally:
            peer_process.stdin.close()
            peer_process.wait(timeout=20)
    print(json.dumps(figures), flush=True)


if __name__ == "__main__":
    main()
