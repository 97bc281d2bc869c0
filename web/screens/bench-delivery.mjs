// The Online orders board's repaint after a platform-order event, in Debian's headless Chromium:
// from the "external_order." event to the frame that holds the changed card, painted, for a board
// fed 40 live orders alone and for one fed the same 40 among 2,000 handled ones (the history the
// read carries along), the median of 50 events each, against bare + frame: the board's read made
// bare from the same page, plus a blank page's answer-to-frame (bench-frame.mjs). Not a test: it
// prints the figures, their ratios and the growth from the live orders alone to both.
//
// With --production the fixture page is built and served as built (bench-fixture.mjs).
//
// Usage: node screens/bench-delivery.mjs [--production] [CHROMIUM]   (from the web folder)
import puppeteer from 'puppeteer-core';

import { fixtureSources } from './bench-fixture.mjs';
import { bareFrameMs, framed, paintedMark } from './bench-frame.mjs';

// The development server compiles a page's sources on its first request, which on a busy machine
// alone can take longer than the browser's own 30 s.
const LOAD_MS = 180000;
const RUNS = 50;
const LIVE = 40;
const HANDLED = 2000;

const args = process.argv.slice(2);
const production = args.includes('--production');
const { origin, close } = await fixtureSources(production);
const browser = await puppeteer.launch({ executablePath: args.find((a) => !a.startsWith('--')) ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });

const STATES = [['pending', null], ['accepted', 'in_preparation'], ['accepted', 'ready']];
const row = (i, status, lastSyncedState) => ({
  id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, platform: i % 2 ? 'wolt' : 'bolt', displayCode: `W${i}`, brand: 'main',
  bridgeVenueId: 'v1', status, pickedDeltaMinor: null, acceptDeadline: null, scheduledFor: null, readyBy: null,
  acceptedAt: status === 'pending' ? null : new Date(Date.now() - 600000).toISOString(), prepTimeMinutes: 15, prepLeadMinutes: null,
  paymentType: 'prepaid', customerName: `Guest ${i}`, customerPhone: null, customerNote: null, deliveredBy: null, deliveryAddress: null,
  platformBrand: null, isTest: false, remake: null, totalMinor: 1290, itemsTotalMinor: 1290, feesMinor: null, promotions: 'notReported',
  localOrderId: status === 'pending' ? null : `o${i}`, receivedAt: new Date(Date.now() - i * 1000).toISOString(), lastSyncedState,
  stateHistory: [{ state: 'pending', at: new Date(Date.now() - 900000).toISOString() }], courierName: null, courierPhone: null,
  courierEtaAt: null, endReason: status === 'cancelled' ? 'platform cancelled' : null, updatedAt: new Date(Date.now() - i * 1000).toISOString(),
  localOrderNumber: String(i), orderType: i % 3 ? 'delivery' : 'take_away', picking: null, decisionRequest: null,
  items: [{ externalId: 'l1', name: 'Soup', qty: 2, unitPriceMinor: 450, modifiers: [] }],
});
const live = Array.from({ length: LIVE }, (_, i) => row(i, ...STATES[i % STATES.length]));
const handled = Array.from({ length: HANDLED }, (_, i) => row(LIVE + i, ...[['accepted', 'completed'], ['rejected', null], ['cancelled', null]][i % 3]));

async function measure(rows) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1920, height: 1080 });
  await page.evaluateOnNewDocument(paintedMark);
  await page.evaluateOnNewDocument((list) => {
    window.__rows = list;
    window.webkit = { messageHandlers: { corvanto: { postMessage: async (m) => {
      if (m.cmd === 'list_external_orders') return { ok: true, value: window.__rows };
      if (m.cmd === 'read_settings') return { ok: true, value: { 'intake.bridge': { baseUrl: 'https://bridge.example' } } };
      return { ok: true, value: null };
    } } } };
  }, rows);
  await page.goto(`${origin}/screens/fixture.html?component=delivery-board`, { waitUntil: 'load', timeout: LOAD_MS });
  await page.waitForFunction((n) => document.querySelectorAll('.delivery-card').length >= n, { timeout: 60000 }, LIVE);
  const times = await page.evaluate(async (runs, liveCount) => {
    const out = [];
    for (let r = 0; r < runs; r += 1) {
      // One live order's guest changes name, as a platform update does; its card is the one to wait for.
      const at = r % liveCount;
      const moved = structuredClone(window.__rows);
      moved[at].customerName = `Guest ${at} · ${r}`;
      window.__rows = moved;
      // Events land anywhere in a frame's period, as the yardstick's answers do: one sent just
      // after a frame would wait out the whole period whatever the board did.
      await new Promise((resolve) => setTimeout(resolve, Math.random() * 17));
      const board = document.querySelector('.delivery-board');
      const start = performance.now();
      const changed = new Promise((resolve) => {
        const seen = new MutationObserver(() => { seen.disconnect(); resolve(); });
        seen.observe(board, { subtree: true, childList: true, characterData: true });
      });
      window.__corvantoEvent('corvanto://event', { type: 'external_order.status_synced', payload: {} });
      await changed;
      const inDom = performance.now() - start;
      out.push([await window.__painted() - start, inDom]);
    }
    return out;
  }, RUNS, LIVE);
  // The board's one read, bare: the same answer through the same stand-in, carried as the bridge
  // carries it (its JSON text parsed).
  const bare = await page.evaluate(async (runs) => {
    const out = [];
    for (let r = 0; r < runs; r += 1) {
      const start = performance.now();
      const answer = await window.webkit.messageHandlers.corvanto.postMessage({ cmd: 'list_external_orders', payload: {} });
      JSON.parse(JSON.stringify(answer));
      out.push(performance.now() - start);
    }
    return out;
  }, RUNS);
  await page.close();
  return { painted: median(times.map(([ms]) => ms)), inDom: median(times.map(([, ms]) => ms)), bare: median(bare) };
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
};

const alone = await measure(live);
const among = await measure([...live, ...handled]);
const frame = await bareFrameMs(browser, { width: 1920, height: 1080 }, 100);
const aloneFramed = framed(alone.painted, alone.bare, frame);
const amongFramed = framed(among.painted, among.bare, frame);
console.log(`event to repaint, median of ${RUNS}: ${LIVE} live ${alone.painted.toFixed(2)} ms, with ${HANDLED} handled ${among.painted.toFixed(2)} ms, ratio ${(among.painted / alone.painted).toFixed(2)}`);
console.log(JSON.stringify({ front: production ? 'production' : 'development', liveMs: alone.painted, amongMs: among.painted, liveInDomMs: alone.inDom, amongInDomMs: among.inDom, liveBareMs: alone.bare, amongBareMs: among.bare, ...amongFramed,
  liveFramedRatio: aloneFramed.framedRatio, framedGrowth: Math.round((amongFramed.framedRatio / aloneFramed.framedRatio) * 100) / 100 }));
await browser.close();
await close();
