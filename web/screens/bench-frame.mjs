// The yardstick of the page benches: the time from an answer's arrival to the next painted frame
// in a blank page of the same size in the same browser, measured in the same run. A screen's paint
// after its answer can be no quicker, whatever it does; "bare + frame" is the bare round trip plus
// this, and each bench prints its figure over that sum.
//
// Each round waits a random part of a frame's period first, so that answers land at every point
// of it, as a person's taps do; the first round warms and is left out.
//
// Every framed bench ends its screen's figure and this yardstick at one point of one frame: the
// frame that first holds the change, once painted (`window.__painted()`, see `paintedMark`), as
// bench/webview/bare_page.cpp and the program's benches (e2e.PAINTED) end theirs. Its animation
// callback alone is the frame's start, before the style, layout and paint a large change costs;
// the next frame's callback is a frame's period of bias.

/**
 * Defines `window.__painted()` in a page: the promise of the time (`performance.now()`) the next
 * frame is painted, that is, when a task queued from its animation callback runs (a zero timeout,
 * as bench/webview/bare_page.cpp's: WebKit delivers a message port's message about 1 ms later). For
 * `page.evaluateOnNewDocument` or `page.evaluate`.
 */
export function paintedMark() {
  window.__painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));
}

/** The median answer-to-frame, in ms, of `runs` rounds in a fresh blank page of `viewport`. */
export async function bareFrameMs(browser, viewport, runs = 30) {
  const page = await browser.newPage();
  try {
    await page.setViewport(viewport);
    await page.setContent('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><output></output></body></html>');
    await page.evaluate(paintedMark);
    return await page.evaluate(async (rounds) => {
      const shown = document.querySelector('output');
      const samples = [];
      for (let n = 0; n <= rounds; n += 1) {
        await new Promise((resolve) => setTimeout(resolve, Math.random() * 17));
        const answer = await Promise.resolve(JSON.stringify({ ok: true, n }));
        const arrived = performance.now();
        shown.textContent = String(JSON.parse(answer).n);
        const painted = await window.__painted();
        if (n > 0) samples.push(painted - arrived);
      }
      samples.sort((a, b) => a - b);
      const mid = samples.length / 2;
      return samples.length % 2 ? samples[Math.floor(mid)] : (samples[mid - 1] + samples[mid]) / 2;
    }, runs);
  } finally {
    await page.close();
  }
}

/** A figure against the yardstick: bare + frame and the figure's ratio to it. */
export function framed(paintedMs, bareMs, frameMs) {
  const yardstick = bareMs + frameMs;
  return { pageFrameMs: round(frameMs), bareFrameMs: round(yardstick), framedRatio: yardstick > 0 ? round(paintedMs / yardstick) : null };
}

const round = (ms) => Math.round(ms * 100) / 100;
