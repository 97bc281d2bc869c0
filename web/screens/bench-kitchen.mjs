// The kitchen board's repaint after a bump, in Debian's headless Chromium: from the event that a
// ticket moved to the next frame after its card changed, for a board of 20 tickets and one of 200,
// and for the board of 20 in the expo view with 30 platform orders waiting in its incoming section
// and with none, the median of 50 bumps each. Not a test: it prints the figures and their ratios.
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

const pending = (count) => Array.from({ length: count }, (_, i) => ({
  id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, platform: 'wolt', displayCode: `W${i}`, brand: 'main', bridgeVenueId: 'v1',
  status: 'pending', pickedDeltaMinor: null, acceptDeadline: new Date(Date.now() + 600000 + i * 1000).toISOString(), scheduledFor: null,
  readyBy: null, acceptedAt: null, prepTimeMinutes: null, prepLeadMinutes: null, paymentType: 'prepaid', customerName: `Guest ${i}`,
  customerPhone: null, customerNote: null, deliveredBy: null, deliveryAddress: null, platformBrand: null, isTest: false, remake: null,
  totalMinor: 1290, itemsTotalMinor: 1290, feesMinor: null, promotions: null, localOrderId: null, receivedAt: new Date().toISOString(),
  lastSyncedState: null, stateHistory: [], courierName: null, courierPhone: null, courierEtaAt: null, endReason: null,
  updatedAt: new Date().toISOString(), localOrderNumber: null, orderType: 'delivery', picking: null, decisionRequest: null,
  items: [{ externalId: 'l1', name: 'Soup', qty: 2, unitPriceMinor: 450, catalogItemId: 'soup', modifiers: [] }, { externalId: 'l2', name: 'Bread', qty: 1, unitPriceMinor: 390, modifiers: [] }],
}));

async function measure(count, incoming = null) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument((list, orders) => {
    window.__tickets = list;
    window.webkit = { messageHandlers: { corvanto: { postMessage: async (m) => {
      if (m.cmd === 'get_kds_tickets') return { ok: true, value: window.__tickets };
      if (orders && m.cmd === 'read_settings') return { ok: true, value: { 'stations.intakeDecisionPoint': 'expo' } };
      if (orders && m.cmd === 'list_external_orders') return { ok: true, value: orders };
      return { ok: true, value: null };
    } } } };
  }, tickets(count), incoming === null ? null : pending(incoming));
  await page.goto(`${origin}/screens/fixture.html?component=kitchen-board`, { waitUntil: 'load', timeout: LOAD_MS });
  await page.waitForFunction((n) => document.querySelectorAll('[data-card]').length >= n, { timeout: 30000 }, count);
  if (incoming) await page.waitForFunction((n) => document.querySelectorAll('.kds-incoming__card').length >= n, { timeout: 30000 }, incoming);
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
const quiet = await measure(20, 0);
const waiting = await measure(20, 30);
console.log(`bump to repaint in the expo view, median of ${RUNS}: no incoming ${quiet.toFixed(2)} ms, 30 incoming ${waiting.toFixed(2)} ms, ratio ${(waiting / quiet).toFixed(2)}`);
await browser.close();
sources.close();
await vite.close();
