// The yardstick of the page benches: the time from an answer's arrival to the next painted frame
// in a blank page of the same size in the same browser, measured in the same run. A screen's paint
// after its answer can be no quicker, whatever it does; "bare + frame" is the bare round trip plus
// this, and each bench prints its figure over that sum.
//
// Each round waits a random part of a frame's period first, so that answers land at every point
// of it, as a person's taps do; the first round warms and is left out.

/** The median answer-to-frame, in ms, of `runs` rounds in a fresh blank page of `viewport`. */
export async function bareFrameMs(browser, viewport, runs = 30) {
  const page = await browser.newPage();
  try {
    await page.setViewport(viewport);
    await page.setContent('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><output></output></body></html>');
    return await page.evaluate(async (rounds) => {
      const shown = document.querySelector('output');
      const samples = [];
      for (let n = 0; n <= rounds; n += 1) {
        await new Promise((resolve) => setTimeout(resolve, Math.random() * 17));
        const answer = await Promise.resolve(JSON.stringify({ ok: true, n }));
        const arrived = performance.now();
        shown.textContent = String(JSON.parse(answer).n);
        await new Promise((resolve) => requestAnimationFrame(resolve));
        if (n > 0) samples.push(performance.now() - arrived);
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
