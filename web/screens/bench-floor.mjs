// The floor's repaint after an order event, in Debian's headless Chromium: from the event to the
// next frame after the changed table was drawn, for a floor of 8 tables with 6 open orders and
// one of 80 tables with 60, the median of 30 events each. Not a test: it prints the figures and
// their ratio.
//
// Usage: node screens/bench-floor.mjs [CHROMIUM]   (from the web folder)
import { createServer } from 'node:http';
import puppeteer from 'puppeteer-core';
import { createServer as createVite } from 'vite';

// The development server compiles a page's sources on its first request: on a machine running
// thirty tests at once that alone can take longer than the browser's own 30 s.
const LOAD_MS = 180000;

const RUNS = 30;
const vite = await createVite({ configFile: './vite.config.ts', server: { middlewareMode: true, hmr: false }, appType: 'mpa', logLevel: 'error' });
const sources = createServer(vite.middlewares);
await new Promise((resolve) => sources.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${sources.address().port}`;
const browser = await puppeteer.launch({ executablePath: process.argv[2] ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });

// Ten tables a row; every second order shares its table with the one before it.
const tables = (count) => Array.from({ length: count }, (_, i) => ({
  id: `t-${i}`, name: `Table ${i}`, seats: 4, x: 2 + (i % 10) * 9.8, y: 2 + Math.floor(i / 10) * 7.6, w: 8, h: 5.5,
}));
const orders = (count, tableCount) => Array.from({ length: count }, (_, i) => ({
  id: `o${i}`, status: 'open', tableId: `t-${Math.floor(i * 1.2) % tableCount}`, tabName: null, guestCount: 1 + (i % 4),
  openedAt: new Date(Date.now() - i * 170_000).toISOString(), totalMinor: 1000 + i, itemCount: 2, servedByStaffId: 'ana',
}));

async function measure(tableCount, orderCount) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument((plan, rows) => {
    window.__venueConfig = { 'service.manualOrderTypes': '["dine_in"]' };
    window.__settingsRead = { 'floor.enabled': true, tables: plan, 'service.manualOrderTypes': ['dine_in'] };
    window.__orders = rows;
    window.webkit = { messageHandlers: { corvanto: { postMessage: async (m) => {
      if (m.cmd === 'list_orders') return { ok: true, value: window.__orders };
      if (m.cmd === 'read_settings') return { ok: true, value: Object.fromEntries(m.payload.keys.map((k) => [k, window.__settingsRead[k] ?? null])) };
      if (m.cmd === 'list_offline_orders' || m.cmd === 'get_permissions') return { ok: true, value: [] };
      if (m.cmd === 'get_device_profile') return { ok: true, value: { role: 'master', deviceId: 'd1' } };
      return { ok: true, value: null };
    } } } };
  }, tables(tableCount), orders(orderCount, tableCount));
  await page.goto(`${origin}/screens/fixture.html?component=floor`, { waitUntil: 'load', timeout: LOAD_MS });
  await page.waitForFunction((n) => document.querySelectorAll('.floor-table').length >= n && document.querySelector('.floor-table--busy'), { timeout: 30000 }, tableCount);
  const times = await page.evaluate(async (runs) => {
    const out = [];
    for (let r = 0; r < runs; r += 1) {
      // One order's total changes, as an added line does.
      const moved = structuredClone(window.__orders);
      moved[r % moved.length].totalMinor += 100;
      window.__orders = moved;
      const canvas = document.querySelector('.floor-canvas');
      const start = performance.now();
      const changed = new Promise((resolve) => {
        const seen = new MutationObserver(() => { seen.disconnect(); resolve(); });
        seen.observe(canvas, { subtree: true, childList: true, characterData: true, attributes: true });
      });
      window.__corvantoEvent('corvanto://event', { type: 'order.item_added', orderId: moved[r % moved.length].id, payload: {} });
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

const small = await measure(8, 6);
const large = await measure(80, 60);
console.log(`order event to repaint, median of ${RUNS}: 8 tables / 6 orders ${small.toFixed(2)} ms, 80 tables / 60 orders ${large.toFixed(2)} ms, ratio ${(large / small).toFixed(2)}`);
await browser.close();
sources.close();
await vite.close();
