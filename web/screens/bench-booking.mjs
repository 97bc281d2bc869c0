// The reservation book's timeline and the pre-orders list on a full day, in Debian's headless
// Chromium, each beside the bare round trip of the same read sent from the page:
//   - timelineMs: a day of BOOKINGS bookings on 60 tables, from the page's own "reservations_list"
//     answer to the end of the first frame (laid out and painted) showing the first lane's first
//     party (the timeline draws what is in view in one pass, and the rest around it after that
//     frame);
//   - timelineSameDomMs: the web view's own share: the same answer read in a page that mounts
//     nothing, and the markup the timeline's first frame had put in place at once (its sideways
//     scroll set), to the end of the frame that painted it; timelineSameDomRatio is timelineMs over it;
//   - listMs: PRE_ORDERS open pre-orders, from the page's "pre_order_rows" answer to the end of
//     the first frame showing the first grouped row (the list draws only the rows near its view).
// The stand-in bridge answers over loopback from this process, so that the bare round trip is a
// real one. Not a test: it prints the medians of SAMPLES and the ratios as one JSON line.
//
// Usage: node screens/bench-booking.mjs [SAMPLES [BOOKINGS [PRE_ORDERS [CHROMIUM]]]]   (from the web folder)
import { createServer } from 'node:http';
import puppeteer from 'puppeteer-core';
import { createServer as createVite } from 'vite';
import { bareFrameMs, framed } from './bench-frame.mjs';

// The development server compiles a page's sources on its first request: on a machine running
// thirty tests at once that alone can take longer than the browser's own 30 s.
const LOAD_MS = 180000;

const SAMPLES = Number(process.argv[2] ?? 10);
const BOOKINGS = Number(process.argv[3] ?? 200);
const PRE_ORDERS = Number(process.argv[4] ?? 2000);
// React's production build, as the program ships it (the development one checks as it renders).
process.env.NODE_ENV = 'production';
const vite = await createVite({ configFile: './vite.config.ts', server: { middlewareMode: true, hmr: false }, appType: 'mpa', logLevel: 'error' });
// The answers come over loopback from this process, as the shell's come from another: the bare
// round trip is a real one of the read's bytes.
let answerOf = () => null;
const sources = createServer((request, response) => {
  if (request.method !== 'POST' || request.url !== '/bench-answer') return vite.middlewares(request, response);
  const parts = [];
  request.on('data', (part) => parts.push(part));
  request.on('end', () => {
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(answerOf(JSON.parse(Buffer.concat(parts).toString())));
  });
});
await new Promise((resolve) => sources.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${sources.address().port}`;
const browser = await puppeteer.launch({ executablePath: process.argv[5] ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });

const pad = (n, w) => String(n).padStart(w, '0');
const localDay = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1, 2)}-${pad(d.getDate(), 2)}`;
const today = localDay(new Date());
const tables = Array.from({ length: 60 }, (_, i) => ({ id: `t-${i}`, name: `Table ${i}`, seats: 4, zone: i <= 30 ? 'hall' : 'terrace', x: 0, y: 0, w: 8, h: 5 }));
const stamp = '2026-01-01T00:00:00Z';
const bookings = Array.from({ length: BOOKINGS }, (_, i) => ({
  reservationId: `r-${i}`, status: 'booked', createdAt: stamp, updatedAt: stamp,
  fields: { partyName: `Party ${pad(i, 3)}`, startsAt: `${today}T${pad(10 + Math.floor(i / 60) * 3, 2)}:${pad((i % 4) * 15, 2)}`, durationMin: 90, partySize: 2 + (i % 5),
    resources: [{ resourceKind: 'table', resourceId: `t-${i % 60}` }] },
}));
const base = new Date();
base.setUTCMinutes(0, 0, 0);
const preOrders = Array.from({ length: PRE_ORDERS }, (_, i) => ({
  preOrderId: `p-${i}`, number: i + 1, customerName: `Guest ${pad(i, 4)}`,
  pickupAt: new Date(base.getTime() + 86_400_000 + ((i * 7) % 240) * 3_600_000).toISOString(),
  totalMinor: 2400, heldMinor: 0, status: 'open', firstLines: [{ qty: 1, name: 'Cake' }], lineCount: 1,
}));
const texts = {
  'reservations.enabled': 'true', 'preorders.enabled': 'true', 'venue.timezone': 'UTC', 'floor.tableService': 'true',
  zones: JSON.stringify([{ id: 'hall', name: 'Hall' }, { id: 'terrace', name: 'Terrace' }]), tables: JSON.stringify(tables),
};
const typed = { 'reservations.enabled': true, 'preorders.enabled': true, 'reservations.bookableKinds': ['table'], 'venue.timezone': 'UTC' };
const permissions = ['reservations.read', 'reservations.write', 'preorders.read', 'preorders.write'];

// The stand-in bridge, and the watch: window.__bench.armed gets `answered` and, for each of its
// checks, `painted` (in the page's clock): the first answer of the armed command, and the first
// frame after the check first holds ("text:<t>" when the page shows <t>, "rows:<n>" when it has n
// pre-order rows, a screenful), laid out and painted.
function standIn() {
  const watch = { armed: null };
  window.__bench = watch;
  const holds = (check) => (check.startsWith('text:')
    ? (document.body?.textContent ?? '').includes(check.slice(5))
    : document.querySelectorAll('.pre-row').length >= Number(check.slice(5)));
  const settle = () => {
    const w = watch.armed;
    if (!w || w.answered === null) return;
    for (const c of w.checks) {
      if (c.shown && c.painted === null && !c.asked) {
        c.asked = true;
        // After that frame's layout and paint: a task queued from its animation frame runs then.
        requestAnimationFrame(() => setTimeout(() => { c.painted = performance.now(); performance.mark('bench-painted'); }, 0));
      }
    }
  };
  window.__benchArm = (cmd, ...checks) => {
    const w = { cmd, answered: null, checks: checks.map((check) => ({ check, shown: false, asked: false, painted: null })) };
    watch.armed = w;
    const seen = new MutationObserver(() => {
      for (const c of w.checks) if (!c.shown && holds(c.check)) c.shown = true;
      // The markup the answer's commit left, for a same-DOM page (asked for in a sample not measured).
      if (window.__benchKeepMarkup && w.checks.every((c) => c.shown)) {
        const scroll = document.querySelector('.timeline__scroll');
        w.markup = { html: document.getElementById('root').innerHTML, left: scroll ? scroll.scrollLeft : 0 };
      }
      if (w.checks.every((c) => c.shown)) seen.disconnect();
      settle();
    });
    seen.observe(document, { subtree: true, childList: true, characterData: true });
  };
  window.__benchBare = async (cmd, payload) => {
    const start = performance.now();
    await window.webkit.messageHandlers.corvanto.postMessage({ cmd, payload });
    return performance.now() - start;
  };
  // Read into a value before it is handed over, as WebKit's bridge hands over what the shell sent.
  window.webkit = { messageHandlers: { corvanto: { postMessage: async (m) => {
    const value = await (await fetch('/bench-answer', { method: 'POST', body: JSON.stringify(m) })).json();
    const w = watch.armed;
    if (w && w.answered === null && m.cmd === w.cmd) {
      w.answered = performance.now();
      performance.mark('bench-answered');
      queueMicrotask(settle);
    }
    return value;
  } } } };
}

const reply = (value) => JSON.stringify({ ok: true, value });
const made = { reservations_list: reply(bookings), pre_order_rows: reply(preOrders) };
answerOf = (m) => {
  const p = m.payload ?? {};
  if (m.cmd === 'reservations_list') return p.from === `${today}T00:00` ? made.reservations_list : reply([]);
  if (m.cmd === 'pre_order_rows') return p.status === 'open' ? made.pre_order_rows : reply([]);
  if (m.cmd === 'get_venue_configs') return reply(p.keys.map((k) => texts[k] ?? null));
  if (m.cmd === 'get_venue_config') return reply(texts[p.key] ?? null);
  if (m.cmd === 'read_settings') return reply(Object.fromEntries(p.keys.map((k) => [k, typed[k] ?? null])));
  if (m.cmd === 'get_permissions') return reply(permissions);
  if (m.cmd === 'get_staff') return reply([{ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true }]);
  if (m.cmd === 'get_device_profile') return reply({ role: 'master', deviceId: 'd1' });
  return reply(null);
};

// One sample: the figure of each check of the arm, from the answer to its frame.
async function sample(page, arm, act, what) {
  await page.evaluate(arm);
  await act();
  const handle = await page.waitForFunction(() => {
    const w = window.__bench.armed;
    return w && w.checks.every((c) => c.painted !== null) ? w.checks.map((c) => c.painted - w.answered) : false;
  }, { timeout: 60000, polling: 'raf' }).catch(() => { throw new Error(`${what}: not painted`); });
  return handle.jsonValue();
}

// BENCH_TRACE=list or timeline writes the last sample's trace to /tmp/w93d-<name>.trace.json.
const TRACED = ['devtools.timeline', 'blink.user_timing', 'v8.execute', 'disabled-by-default-devtools.timeline'];
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const clickText = (page, label) => page.evaluate((l) => {
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === l);
  if (!button) throw new Error(`no button ${l}`);
  button.click();
}, label);

async function timeline() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument(standIn);
  await page.goto(`${origin}/screens/bench-booking.html?page=book`, { waitUntil: 'load', timeout: LOAD_MS });
  const first = 'Party 000';
  await page.waitForFunction(() => [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Timeline'), { timeout: 30000 });
  await clickText(page, 'Timeline');
  await page.waitForFunction((m) => document.body.textContent.includes(m), { timeout: 30000 }, first);
  const shown = [];
  const bare = [];
  const day = async (keep) => {
    await clickText(page, 'Tomorrow');
    await page.waitForFunction((m) => !document.body.textContent.includes(m), { timeout: 30000 }, first);
    await page.evaluate((k) => { window.__benchKeepMarkup = k; }, keep);
  };
  for (let n = 0; n < SAMPLES; n += 1) {
    await day(false);
    const tracing = process.env.BENCH_TRACE === 'timeline' && n === SAMPLES - 1;
    if (tracing) await page.tracing.start({ path: '/tmp/w93d-timeline.trace.json', categories: TRACED });
    shown.push(...await sample(page, `window.__benchArm('reservations_list', ${JSON.stringify(`text:${first}`)})`, () => clickText(page, 'Today'), `timeline ${n}`));
    if (tracing) await page.tracing.stop();
    bare.push(await page.evaluate((d) => window.__benchBare('reservations_list', { from: `${d}T00:00`, to: null, customerId: null }), today));
  }
  // One more, not measured: the markup of the answer's commit.
  await day(true);
  await sample(page, `window.__benchArm('reservations_list', ${JSON.stringify(`text:${first}`)})`, () => clickText(page, 'Today'), 'timeline markup');
  const markup = await page.evaluate(() => window.__bench.armed.markup);
  await page.close();
  return { timelineMs: median(shown), bookBareMs: median(bare), timelineSameDomMs: await sameDom(markup, first) };
}

// The timeline's markup put in place at once on the same answer's arrival, in a page that mounts
// nothing but has the same styles, size and frames.
async function sameDom(markup, first) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument(standIn);
  await page.goto(`${origin}/screens/bench-booking.html?page=none`, { waitUntil: 'load', timeout: LOAD_MS });
  await page.waitForFunction(() => typeof window.__benchOpen === 'function', { timeout: 30000 });
  const shown = [];
  for (let n = 0; n < SAMPLES; n += 1) {
    await page.evaluate(() => new Promise((resolve) => {
      document.getElementById('root').replaceChildren();
      requestAnimationFrame(() => requestAnimationFrame(resolve));
    }));
    shown.push(...await sample(page, `window.__benchArm('reservations_list', ${JSON.stringify(`text:${first}`)})`, () => page.evaluate((m, d) => {
      const root = document.getElementById('root');
      void window.webkit.messageHandlers.corvanto.postMessage({ cmd: 'reservations_list', payload: { from: `${d}T00:00`, to: null, customerId: null } }).then(() => {
        root.innerHTML = m.html;
        const scroll = root.querySelector('.timeline__scroll');
        if (scroll) scroll.scrollLeft = m.left;
      });
    }, markup, today), `timeline same DOM ${n}`));
  }
  await page.close();
  return median(shown);
}

async function list() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument(standIn);
  const shown = [];
  const bare = [];
  await page.goto(`${origin}/screens/bench-booking.html?page=none`, { waitUntil: 'load', timeout: LOAD_MS });
  await page.waitForFunction(() => typeof window.__benchOpen === 'function', { timeout: 30000 });
  for (let n = 0; n < SAMPLES; n += 1) {
    // The page opened again each time, as from the rail; armed before its first read.
    await page.evaluate(() => window.__benchOpen(null));
    const tracing = process.env.BENCH_TRACE === 'list' && n === SAMPLES - 1;
    if (tracing) await page.tracing.start({ path: '/tmp/w93d-list.trace.json', categories: TRACED });
    const [first] = await sample(page, `window.__benchArm('pre_order_rows', 'text:Guest 0000')`,
      () => page.evaluate(() => window.__benchOpen('preorders')), `pre-orders ${n}`);
    shown.push(first);
    if (tracing) await page.tracing.stop();
    bare.push(await page.evaluate(() => window.__benchBare('pre_order_rows', { status: 'open', from: null, to: null, customerId: null })));
  }
  await page.close();
  return { listMs: median(shown), listBareMs: median(bare) };
}

const r = { samples: SAMPLES, bookings: BOOKINGS, preOrders: PRE_ORDERS, ...(await timeline()), ...(await list()) };
const round = (x) => Math.round(x * 100) / 100;
const frame = await bareFrameMs(browser, { width: 1280, height: 800 }, SAMPLES);
// Both figures run from the answer: the round trip before it is the bare one's.
const timelineFramed = framed(r.bookBareMs + r.timelineMs, r.bookBareMs, frame);
console.log(JSON.stringify({ ...Object.fromEntries(Object.entries(r).map(([k, v]) => [k, round(v)])), ratio: round(r.timelineMs / r.bookBareMs), listRatio: round(r.listMs / r.listBareMs),
  timelineSameDomRatio: round(r.timelineMs / r.timelineSameDomMs),
  ...timelineFramed, listFramedRatio: framed(r.listBareMs + r.listMs, r.listBareMs, frame).framedRatio }));
await browser.close();
sources.close();
await vite.close();
