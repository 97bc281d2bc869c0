// The Online orders page's Analytics tab over 20,000 platform order rows and 60,000 item rows, in
// Debian's headless Chromium, against its one read (`report_platform_analytics`) alone. Not a test:
// it prints the figures and their ratio.
//   - readMs: the median time for the read's answer to arrive and be parsed (the stand-in hands it
//     as JSON text, as the shell does; the engine's own time is not in it, so the ratio is stricter
//     than against the real program's), in a page of the fixture that mounts nothing;
//   - paintedMs, the screen's figure: the median time from the read's answer being handed to the
//     tab (at a random point of a frame's period, as the yardstick's answers are) to the frame
//     painted that first holds the cards and heat grids that begin in the window (`inView`, as the
//     first load showed them): what a person sees before any scroll. framedRatio is it against bare
//     + frame, both ended at the same point of a frame (bench-frame.mjs);
//   - sameDomPaintedMs: the web view's own share: the same answer handed in a page of the fixture
//     that mounts nothing, parsed, and the tab's markup of what is in the window (taken from the
//     last load, one static string) put in place at once, to the frame that painted it. Same
//     frames, styles and size, and none of the screen's work: sameDomRatio, paintedMs over it, is
//     what the screen still spends;
//   - tabPaintedMs and sameDomTabPaintedMs: the same two for every card (the tab's whole markup);
//   - commitMs, tabCommitMs and sameDomCommitMs: to the markup in place (React's commits; the answer
//     parsed and the string put in), the rest of each being the web view's frames;
//   - movedPx: how far the boxes of the cards and grids in the window moved between their first
//     frame and the whole tab's (the tab draws what is below the window after its first frame).
// The answer is the engine's own over the generated rows: the stand-in asks the program tree's
// bench_analytics_answer for it once (the first, unmeasured load), and hands it at once after.
// `engine` gives that program's median time to count the figures, and to write the rows as the
// two reports' text the tab read before.
//
// By default the page comes from Vite's development server, with React's development build. With
// --production the fixture page is first built by `vite build` into a temporary folder and served
// from there as it is: the minified bundle and React's production build, as the program embeds them.
//
// With --trace FILE, the last run's JavaScript is profiled (Chromium's CPU profile, from the first
// report call to the frame) into FILE; without --production its functions keep their names.
//
// Usage: node screens/bench-analytics.mjs [--production] [--trace FILE] [--engine PROGRAM] [CHROMIUM]   (from the web folder)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import puppeteer from 'puppeteer-core';

import { fixtureSources } from './bench-fixture.mjs';
import { bareFrameMs, framed } from './bench-frame.mjs';

const LOAD_MS = 180000;
const RUNS = 9;
const ORDERS = 20000;
const ITEMS = 60000;
const TODAY = '2026-03-31';

const args = process.argv.slice(2);
const production = args.includes('--production');
const traceAt = args.indexOf('--trace');
const traceFile = traceAt >= 0 ? args[traceAt + 1] : null;
const engineAt = args.indexOf('--engine');
const engine = engineAt >= 0 ? args[engineAt + 1] : '../build/program/bench/bench_analytics_answer';
const chromium = args.find((a, i) => !a.startsWith('--') && i !== traceAt + 1 && i !== engineAt + 1) ?? '/usr/bin/chromium';

const { origin, close } = await fixtureSources(production);
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, timeout: LOAD_MS, protocolTimeout: LOAD_MS, args: ['--no-sandbox', '--disable-gpu'] });

const PLATFORMS = ['wolt', 'glovo', 'bolt'];
const day = (i) => `2026-03-${String(25 + (i % 7)).padStart(2, '0')}`;
const orderRow = (i) => ({
  platform: PLATFORMS[i % 3], bridgeVenueId: 'v1', businessDate: day(i), hour: 10 + (i % 12), scheduled: false,
  status: i % 10 === 0 ? 'rejected' : 'accepted', endReason: i % 10 === 0 ? ['Too busy', 'Closed', 'Out of stock'][i % 3] : null,
  lastSyncedState: 'completed', localOrderId: i % 10 === 0 ? null : `o${i}`, isSale: i % 10 !== 0, revenueMinor: 1500 + (i % 900),
  acceptSeconds: 20 + (i % 200), readySeconds: 600 + (i % 900), prepTimeMinutes: 15, orderType: i % 4 ? 'delivery' : 'take_away',
  itemsTotalMinor: 1500 + (i % 900), currency: 'EUR',
  promotions: i % 5 ? { state: 'applied', campaigns: i % 2 ? [{ name: 'Lunch deal', discountMinor: 200, venueSponsoredMinor: 100 }] : [] } : { state: 'unresolved' },
  vatBands: [{ vatBp: 1000, grossMinor: 1500 + (i % 900) }], markdowns: i % 7 ? [] : [{ qty: 1, unitPriceMinor: 800, unitPriceOriginalMinor: 1000 }],
});
const itemRow = (i) => ({
  platform: PLATFORMS[i % 3], brand: 'main', catalogItemId: i % 50 === 0 ? `ext:${i % 300}` : `dish-${i % 200}`, name: `Dish ${i % 200}`,
  qty: 1 + (i % 3), qtyMilli: 1000 * (1 + (i % 3)), measure: null, grossMinor: 500 + (i % 1200),
});
const ordersText = JSON.stringify(Array.from({ length: ORDERS }, (_, i) => orderRow(i)));
const itemsText = JSON.stringify(Array.from({ length: ITEMS }, (_, i) => itemRow(i)));
const settings = {
  'intake.commissionTerms': JSON.stringify({ 'v1::wolt': [{ from: '2026-01-01', rateBp: 3000, base: 'basketNetOfVat', vatOnCommissionBp: 2000, perOrderMinor: 50, pickupRateBp: 1500 }] }),
  'intake.campaigns': JSON.stringify([{ id: 'c1', listingKey: 'v1::wolt', from: '2026-03-28', to: '2026-03-29', weekdays: [], description: 'Weekend' }]),
};

// The engine's answers by the arguments asked, as the command's envelope text.
const folder = mkdtempSync(join(tmpdir(), 'bench-analytics-'));
writeFileSync(join(folder, 'orders.json'), ordersText);
writeFileSync(join(folder, 'items.json'), itemsText);
const answers = {};
let engineFigures = null;
function engineAnswer(key) {
  writeFileSync(join(folder, 'asked.json'), key);
  const run = spawnSync(engine, ['orders.json', 'items.json', 'asked.json'].map((f) => join(folder, f)), { maxBuffer: 1 << 28, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`${engine}: ${run.error ?? run.stderr}`);
  engineFigures = JSON.parse(run.stderr.trim().split('\n').at(-1));
  answers[key] = run.stdout;
  return run.stdout;
}

// A page of the fixture with the stand-in shell in place. With `phased`, the read's answer is handed
// after a random part of a frame's period, so that answers land at every point of it, as the
// yardstick's do; `window.__firstReport` is when it is handed.
async function fixturePage(phased = false, view = { cards: [], grids: 0 }) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1920, height: 1080 });
  await page.exposeFunction('__engineAnswer', engineAnswer);
  await page.evaluateOnNewDocument((known, stored, today, phase, shown) => {
    window.__firstReport = null;
    window.__asked = null;
    window.webkit = { messageHandlers: { corvanto: { postMessage: async (m) => {
      if (m.cmd === 'report_platform_analytics') {
        const key = JSON.stringify(m.payload);
        window.__asked = key;
        const text = known[key] ?? await window.__engineAnswer(key);
        if (phase) await new Promise((resolve) => setTimeout(resolve, Math.random() * 17));
        window.__firstReport ??= performance.now();
        return text;
      }
      if (m.cmd === 'get_business_date') return { ok: true, value: today };
      if (m.cmd === 'get_permissions') return { ok: true, value: ['reports.read'] };
      // The settings as `read_settings` answers them: each asked key, a document parsed.
      if (m.cmd === 'read_settings') {
        const known = { 'venue.currency': 'EUR', 'venue.vatRateBp': 2000, ...Object.fromEntries(Object.entries(stored).map(([k, v]) => [k, JSON.parse(v)])) };
        return { ok: true, value: Object.fromEntries((m.payload?.keys ?? []).filter((k) => k in known).map((k) => [k, known[k]])) };
      }
      return { ok: true, value: null };
    } } } };
    // Watched in the page, frame by frame, so that no round trip to this script falls between the
    // markup and its frames, in ms since `since()`: `committed` when `drawn()` first held after a
    // change of the page (the observer's turn follows the change at once), and `painted` when the
    // frame that first has it was painted (a task queued from its callback runs once it is; the
    // point bench-frame.mjs's yardstick ends at), and with `tops` the cards' and grids' tops then.
    window.__watch = (drawn, since, tops = false) => new Promise((resolve) => {
      let committed = null;
      const changes = new MutationObserver(() => {
        if (committed !== null || !drawn()) return;
        committed = performance.now() - since();
        changes.disconnect();
      });
      changes.observe(document.body, { childList: true, subtree: true });
      // Checked in the frame's callback: a change made before it is in that frame.
      const look = () => requestAnimationFrame(() => {
        if (!drawn()) return look();
        setTimeout(() => done(performance.now()), 0);
      });
      const done = (at) => {
        changes.disconnect();
        const boxes = tops ? [...document.querySelectorAll('.analytics-card, .analytics-grid-block')].map((c) => c.getBoundingClientRect().top) : [];
        resolve({ committed, painted: at - since(), boxes });
      };
      look();
    });
    if (!phase) return;
    // The tab's figures, watched from the start: every card, ending with the declared campaign
    // measured and what sells where; and the cards `shown` in the window.
    const cards = () => [...document.querySelectorAll('.analytics-card')].map((c) => c.getAttribute('aria-label'));
    document.addEventListener('DOMContentLoaded', () => {
      window.__tab = Promise.all([
        window.__watch(() => document.querySelector('.analytics-campaign table') !== null && document.querySelector('[aria-label="What sells where"]') !== null, () => window.__firstReport),
        window.__watch(() => cards().filter((c) => shown.cards.includes(c)).length === shown.cards.length
          && document.querySelectorAll('.analytics-grid-block').length >= shown.grids, () => window.__firstReport, true),
      ]);
    });
  }, answers, settings, TODAY, phased, view);
  return page;
}

async function measure(view, trace = false) {
  const page = await fixturePage(true, view);
  const cdp = trace ? await page.createCDPSession() : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
    await cdp.send('Profiler.start');
  }
  await page.goto(`${origin}/screens/fixture.html?component=delivery-analytics`, { waitUntil: 'load', timeout: LOAD_MS });
  const [tab, first] = await page.evaluate(() => window.__tab);
  const asked = await page.evaluate(() => window.__asked);
  // The markup drawn, whole and with only the cards and heat grids that begin in the window.
  const [markup, viewMarkup, inView, movedPx] = await page.evaluate((before) => {
    const root = document.getElementById('root');
    const parts = '.analytics-card, .analytics-grid-block';
    const moved = Math.max(0, ...before.map((top, i) => Math.abs(root.querySelectorAll(parts)[i].getBoundingClientRect().top - top)));
    const below = [...root.querySelectorAll(parts)].map((c) => c.getBoundingClientRect().top >= window.innerHeight);
    const part = root.cloneNode(true);
    const kept = [...part.querySelectorAll(parts)].filter((c, i) => !below[i] || c.remove());
    return [root.innerHTML, part.innerHTML, {
      cards: kept.filter((c) => c.matches('.analytics-card')).map((c) => c.getAttribute('aria-label')),
      grids: kept.filter((c) => c.matches('.analytics-grid-block')).length,
    }, moved];
  }, first.boxes);
  if (cdp) writeFileSync(traceFile, JSON.stringify((await cdp.send('Profiler.stop')).profile));
  await page.close();
  // The bare reads in a page of their own, so that neither side's figures (rows held on the
  // page's heap, or by its workers) weigh on them.
  const bare = await fixturePage();
  await bare.goto(`${origin}/screens/fixture.html?component=`, { waitUntil: 'load', timeout: LOAD_MS });
  const readMs = await bare.evaluate(async (payload) => {
    const post = window.webkit.messageHandlers.corvanto.postMessage;
    const start = performance.now();
    // Read as the page reads an answer of the shell: the text parsed.
    JSON.parse(await post({ cmd: 'report_platform_analytics', payload }));
    return performance.now() - start;
  }, JSON.parse(asked));
  await bare.close();
  return { paintedMs: first.painted, commitMs: first.committed, tabPaintedMs: tab.painted, tabCommitMs: tab.committed, movedPx, readMs, asked, markup, viewMarkup, inView };
}

// The tab's markup put in place at once on the answer's arrival, in a fresh page as each load of
// the tab is, the answer handed at a random point of a frame's period as the tab's is.
async function sameDom(payload, markup) {
  const page = await fixturePage();
  await page.goto(`${origin}/screens/fixture.html?component=`, { waitUntil: 'load', timeout: LOAD_MS });
  const figures = await page.evaluate(async (asked, html) => {
    const root = document.getElementById('root');
    root.replaceChildren();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const post = window.webkit.messageHandlers.corvanto.postMessage;
    const answer = post({ cmd: 'report_platform_analytics', payload: asked });
    await new Promise((resolve) => setTimeout(resolve, Math.random() * 17));
    const start = performance.now();
    JSON.parse(await answer);
    const watched = window.__watch(() => root.firstChild !== null, () => start);
    root.innerHTML = html;
    return watched;
  }, payload, markup);
  await page.close();
  return figures;
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
// The first load compiles the sources (or warms the built bundle's caches), and tells which cards
// a load shows in the window.
const { inView } = await measure({ cards: [], grids: 0 });
const runs = [];
for (let r = 0; r < RUNS; r += 1) runs.push(await measure(inView, traceFile !== null && r === RUNS - 1));
const paintedMs = median(runs.map((r) => r.paintedMs));
const tabPaintedMs = median(runs.map((r) => r.tabPaintedMs));
const readMs = median(runs.map((r) => r.readMs));
const frameMs = await bareFrameMs(browser, { width: 1920, height: 1080 }, 100);
const yardstick = framed(paintedMs, readMs, frameMs);
const { asked, markup, viewMarkup } = runs.at(-1);
const same = [];
for (let r = 0; r < RUNS; r += 1) same.push(await sameDom(JSON.parse(asked), markup));
const sameDomTabPaintedMs = median(same.map((s) => s.painted));
const sameView = [];
for (let r = 0; r < RUNS; r += 1) sameView.push(await sameDom(JSON.parse(asked), viewMarkup));
const sameDomPaintedMs = median(sameView.map((s) => s.painted));
const fixed = (ms) => Number(ms.toFixed(1));
const ratio = (a, b) => Number((a / b).toFixed(2));
console.log(JSON.stringify({
  front: production ? 'production' : 'development', orders: ORDERS, items: ITEMS, runs: RUNS, elements: (markup.match(/<[a-z]/g) ?? []).length,
  inView: `${inView.cards.length} cards, ${inView.grids} grids`, viewElements: (viewMarkup.match(/<[a-z]/g) ?? []).length,
  readMs: fixed(readMs), paintedMs: fixed(paintedMs), ...yardstick,
  sameDomPaintedMs: fixed(sameDomPaintedMs), sameDomRatio: ratio(paintedMs, sameDomPaintedMs),
  tabPaintedMs: fixed(tabPaintedMs), tabFramedRatio: framed(tabPaintedMs, readMs, frameMs).framedRatio,
  sameDomTabPaintedMs: fixed(sameDomTabPaintedMs), tabSameDomRatio: ratio(tabPaintedMs, sameDomTabPaintedMs),
  commitMs: fixed(median(runs.map((r) => r.commitMs))), tabCommitMs: fixed(median(runs.map((r) => r.tabCommitMs))),
  sameDomCommitMs: fixed(median(sameView.map((s) => s.committed))),
  movedPx: Math.max(...runs.map((r) => r.movedPx)),
  engine: engineFigures,
}));
await browser.close();
await close();
rmSync(folder, { recursive: true, force: true });
