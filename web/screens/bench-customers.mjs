// The customers page's search in Debian's headless Chromium, 100,000 customers behind the
// binding: from a query's last key to the frame that repaints the list, painted, against the
// bare `customers_list` round trip of the same query in the same page, the median of 30 queries
// each. It also checks that an answer to an older query never replaces a newer one. Not a test:
// it prints the figures and their ratio. React runs as the program ships it (its production
// build), so that the figure is not the development build's checks.
//
// Usage: node screens/bench-customers.mjs [CHROMIUM]   (from the web folder)
import { createServer } from 'node:http';
import puppeteer from 'puppeteer-core';
import { createServer as createVite } from 'vite';

import { bareFrameMs, framed, paintedMark } from './bench-frame.mjs';

process.env.NODE_ENV = 'production';
const RUNS = 30;
const COUNT = 100_000;
const vite = await createVite({ mode: 'production', cacheDir: 'node_modules/.vite-bench', configFile: './vite.config.ts', server: { middlewareMode: true, hmr: false }, appType: 'mpa', logLevel: 'error' });
const sources = createServer(vite.middlewares);
await new Promise((resolve) => sources.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${sources.address().port}`;
const browser = await puppeteer.launch({ executablePath: process.argv[2] ?? '/usr/bin/chromium', headless: true, protocolTimeout: 240000, args: ['--no-sandbox', '--disable-gpu'] });

const page = await browser.newPage();
await page.setViewport({ width: 1280, height: 800 });
await page.evaluateOnNewDocument(paintedMark);
await page.evaluateOnNewDocument((count) => {
  const given = ['Ana', 'Nino', 'Giorgi', 'Eka', 'Lasha', 'Tamar', 'Levan', 'Mariam', 'Davit', 'Salome'];
  const family = ['Beridze', 'Kapanadze', 'Gelashvili', 'Lomidze', 'Tsiklauri', 'Abashidze', 'Jgenti', 'Kvaratskhelia'];
  const customers = Array.from({ length: count }, (_, i) => ({
    customerId: `c${i}`,
    fields: { kind: i % 7 === 0 ? 'company' : 'individual', displayName: `${given[i % given.length]} ${family[(i >> 3) % family.length]} ${i}`, phone: `+995 599 ${String(i).padStart(6, '0')}` },
    archived: false, createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z',
  }));
  const haystack = customers.map((c) => `${c.fields.displayName} ${c.fields.phone}`.toLowerCase());
  // The back end's search, done here: a text match over every customer, the page's slice and the total.
  const list = ({ query, limit, offset }) => {
    const needle = (query ?? '').toLowerCase();
    const hits = [];
    for (let i = 0; i < haystack.length; i += 1) if (needle === '' || haystack[i].includes(needle)) hits.push(i);
    return { items: hits.slice(offset ?? 0, (offset ?? 0) + (limit ?? 50)).map((i) => customers[i]), total: hits.length };
  };
  const settings = { 'customers.enabled': true, 'customers.scanIds': true, 'venue.country': 'GE' };
  window.__delays = [];
  // When each list read reached the bridge and when its answer left it, for the component table.
  window.__reads = [];
  window.webkit = { messageHandlers: { corvanto: { postMessage: async (m) => {
    if (m.cmd === 'customers_list') {
      const read = { query: m.payload.query, asked: performance.now(), answered: 0 };
      window.__reads.push(read);
      const answer = list(m.payload);
      const delay = window.__delays.shift();
      if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
      read.answered = performance.now();
      return { ok: true, value: answer };
    }
    if (m.cmd === 'read_settings') return { ok: true, value: Object.fromEntries(m.payload.keys.map((k) => [k, settings[k] ?? null])) };
    if (m.cmd === 'get_permissions') return { ok: true, value: ['customers.read', 'customers.write'] };
    if (m.cmd === 'get_device_profile') return { ok: true, value: { role: 'master', deviceId: 'd1' } };
    return { ok: true, value: null };
  } } } };
}, COUNT);
await page.goto(`${origin}/screens/fixture.html?component=customers`, { waitUntil: 'load' });
await page.waitForFunction(() => document.querySelectorAll('.customer-row').length === 50, { timeout: 60000 });

const figures = await page.evaluate(async (runs) => {
  const field = document.querySelector('input[type="search"]');
  const list = document.querySelector('.customers-page__list');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const bridge = window.webkit.messageHandlers.corvanto;
  // Every given name meets every family name among the customers, so each query finds some.
  const queries = Array.from({ length: runs }, (_, r) => `${['nino', 'giorgi', 'eka', 'lasha', 'tamar'][r % 5]} ${['beridze', 'lomidze', 'jgenti'][r % 3]}`);
  const type = (text) => {
    setValue.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const shows = (text) => {
    const first = list.querySelector('.customer-row__name');
    return first !== null && first.textContent.toLowerCase().includes(text);
  };
  const repaint = [];
  const dom = [];
  const bare = [];
  // From the key to the read reaching the bridge (the page's own render), the read itself, from
  // its answer to the rows in the DOM, and from there to that frame painted.
  const parts = { before: [], read: [], rows: [], frame: [] };
  for (const query of queries) {
    type('');
    // The unsearched list back: the first customer first, the whole register counted.
    await new Promise((resolve) => { const wait = () => (shows('ana beridze 0') && document.querySelector('.customers-page__count')?.textContent.includes('of 100000') ? resolve() : setTimeout(wait, 5)); wait(); });
    await nextFrame();
    // The bare round trip of the same query, through the same bridge.
    const t0 = performance.now();
    await bridge.postMessage({ cmd: 'customers_list', payload: { query, includeArchived: false, kind: null, limit: 50, offset: 0 } });
    bare.push(performance.now() - t0);
    await nextFrame();
    // A key lands at any point of a frame, as the blank page's answers do; starting just after a
    // frame would make every search wait out the rest of that frame, whatever the page does.
    await new Promise((resolve) => setTimeout(resolve, Math.random() * 17));
    const start = performance.now();
    const done = new Promise((resolve) => {
      const seen = new MutationObserver(() => {
        if (!shows(query)) return;
        seen.disconnect();
        dom.push(performance.now() - start);
        resolve();
      });
      seen.observe(list, { subtree: true, childList: true, characterData: true });
    });
    window.__reads.length = 0;
    type(query);
    await done;
    const inDom = performance.now();
    const painted = await window.__painted();
    repaint.push(painted - start);
    const read = window.__reads.find((r) => r.query === query);
    if (read) {
      parts.before.push(read.asked - start);
      parts.read.push(read.answered - read.asked);
      parts.rows.push(inDom - read.answered);
      parts.frame.push(painted - inDom);
    }
  }
  // An older query answered after a newer one: the newer one's rows stay.
  type('');
  await new Promise((resolve) => setTimeout(resolve, 200));
  window.__delays.push(300, 0);
  type('nino');
  type('eka');
  await new Promise((resolve) => setTimeout(resolve, 600));
  const kept = [...list.querySelectorAll('.customer-row__name')].every((n) => n.textContent.toLowerCase().includes('eka'));
  const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
  const table = Object.fromEntries(Object.entries(parts).map(([name, xs]) => [name, xs.length === runs ? median(xs) : NaN]));
  return { repaint: median(repaint), dom: median(dom), bare: median(bare), kept, table };
}, RUNS);

console.log(`customers search on ${COUNT} customers, median of ${RUNS}: key to repainted list ${figures.repaint.toFixed(2)} ms (DOM updated at ${figures.dom.toFixed(2)} ms), bare customers_list round trip ${figures.bare.toFixed(2)} ms, ratio ${(figures.repaint / figures.bare).toFixed(2)}; an older answer kept off the newer list: ${figures.kept}`);
const { before, read, rows, frame } = figures.table;
const yardstick = framed(figures.repaint, figures.bare, await bareFrameMs(browser, { width: 1280, height: 800 }, RUNS));
console.log(`bare + frame ${yardstick.bareFrameMs.toFixed(2)} ms (a blank page's answer to frame ${yardstick.pageFrameMs.toFixed(2)} ms): repainted / (bare + frame) ${yardstick.framedRatio.toFixed(2)}`);
console.log(`components (medians, ms): key to the read at the bridge ${before.toFixed(2)}, the read ${read.toFixed(2)}, answer to rows in the DOM ${rows.toFixed(2)}, rows to their frame painted ${frame.toFixed(2)}`);
await browser.close();
sources.close();
await vite.close();
if (!figures.kept) process.exit(1);
