// The kitchen board's repaint after a bump, in Debian's headless Chromium: from the event that a
// ticket moved to the next frame after its card changed, for a board of 20 tickets and one of 200,
// the median of 50 bumps each. Not a test: it prints the figures and their ratio.
//
// Usage: node screens/bench-kitchen.mjs [CHROMIUM]   (from the web folder)
import { createServer } from 'node:http';
import puppeteer from 'puppeteer-core';
import { createServer as createVite } from 'vite';

// The development server compiles a page's sources on its first request: on a machine running
// thirty tests at once that alone can take longer than the browser's own 30 s.
const LOAD_MS = 180000;

const RUNS = 50;
const vite = await createVite({ configFile: './vite.config.ts', server: { middlewareMode: true, hmr: false }, appType: 'mpa', logLevel: 'error' });
const sources = createServer(vite.middlewares);
await new Promise((resolve) => sources.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${sources.address().port}`;
const browser = await puppeteer.launch({ executablePath: process.argv[2] ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });

const line = (id, kitchenState) => ({
  orderItemId: id, catalogItemId: 'soup', name: 'Soup', qty: 1, qtyMilli: 1000, measure: null, note: null, status: 'pending',
  kitchenState, toGo: false, brand: 'main', holdMinutes: null, modifiers: [],
});
const tickets = (count) => Array.from({ length: count }, (_, i) => ({
  id: `t${i}`, orderId: `o${i}`, station: 'hot', status: 'new', course: null, firedAt: new Date(Date.now() - i * 1000).toISOString(),
  startedAt: null, readyAt: null, servedAt: null, tableId: String(i), tabName: null, orderType: 'dine_in', source: 'pos',
  orderNumber: i + 1, platform: null, customerName: null, acceptedAt: null, prepTimeMinutes: null, scheduledFor: null,
  prepLeadMinutes: null, typeChangedFrom: null, recalledAt: null, rushAt: null, nextCourse: null, flags: [], note: null,
  customerNote: null, items: [line(`l${i}a`, ['new', 'in_progress', 'ready'][i % 3]), line(`l${i}b`, 'new')],
}));

async function measure(count) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument((list) => {
    window.__tickets = list;
    window.webkit = { messageHandlers: { corvanto: { postMessage: async (m) => {
      if (m.cmd === 'get_kds_tickets') return { ok: true, value: window.__tickets };
      return { ok: true, value: null };
    } } } };
  }, tickets(count));
  await page.goto(`${origin}/screens/fixture.html?component=kitchen-board`, { waitUntil: 'load', timeout: LOAD_MS });
  await page.waitForFunction((n) => document.querySelectorAll('[data-card]').length >= n, { timeout: 30000 }, count);
  const times = await page.evaluate(async (runs) => {
    const out = [];
    for (let r = 0; r < runs; r += 1) {
      // One ticket's second line moves on, as a bump does; its card is the one to wait for.
      const at = r % window.__tickets.length;
      const moved = structuredClone(window.__tickets);
      const item = moved[at].items[1];
      item.kitchenState = item.kitchenState === 'new' ? 'in_progress' : 'new';
      window.__tickets = moved;
      const board = document.querySelector('.kds-board');
      const start = performance.now();
      const changed = new Promise((resolve) => {
        const seen = new MutationObserver(() => { seen.disconnect(); resolve(); });
        seen.observe(board, { subtree: true, childList: true, characterData: true, attributes: true });
      });
      window.__corvantoEvent('corvanto://event', { type: 'ticket.item_bumped', payload: {} });
      await changed;
      await new Promise((resolve) => requestAnimationFrame(() => resolve()));
      out.push(performance.now() - start);
    }
    return out;
  }, RUNS);
  await page.close();
  times.sort((a, b) => a - b);
  return (times[RUNS / 2 - 1] + times[RUNS / 2]) / 2;
}

const small = await measure(20);
const large = await measure(200);
console.log(`bump to repaint, median of ${RUNS}: 20 tickets ${small.toFixed(2)} ms, 200 tickets ${large.toFixed(2)} ms, ratio ${(large / small).toFixed(2)}`);
await browser.close();
sources.close();
await vite.close();
