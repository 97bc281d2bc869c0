// Checks the built page shell and the crash screen in Debian's headless Chromium, driven by
// puppeteer-core (which uses the installed browser and downloads none), as node:test cases. The
// page is served from the dist folder by a small static server on loopback; a stand-in for the
// desktop shell's bridge answers the page's calls and refuses what the command table lacks.
//
// Components are also checked one at a time: the fixture entry (screens/fixture.html) mounts the
// one a case names, built from the sources by Vite at the start and served on loopback.
//
// Usage: node screens/check-screens.mjs DIST [CHROMIUM]   (from the web folder)
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import assert from 'node:assert/strict';
import { test } from 'node:test';
import puppeteer from 'puppeteer-core';
import QRCode from 'qrcode';
import { build as buildVite, createServer as createVite, loadConfigFromFile } from 'vite';

import { notBuilt, readCommandTable, refusal } from './command-table.mjs';

// A page's first load parses the whole app: on a machine running thirty tests at once that alone
// can take longer than the browser's own 30 s.
const LOAD_MS = 180000;
// How long a check waits for what it expects to see: an upper bound only, so it is generous for
// the same machine; a check that something does not happen never waits on it.
const WAIT_MS = 30000;

const dist = process.argv[2];
const browserPath = process.argv[3] ?? '/usr/bin/chromium';
const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

const server = createServer(async (request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
  const file = path.startsWith('assets/') ? path : 'index.html';
  try {
    const body = await readFile(join(dist, file));
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// The bridge stand-in: answers from `answers` by command name, records every call; the commands
// in `hold` are never answered. `storage` is put into the page's local storage first. A call the
// program would refuse is refused as the program refuses it.
const commandTable = readCommandTable();
function bridgeScript(answers, storage, hold, failures) {
  return `
    localStorage.clear();
    for (const [k, v] of Object.entries(${JSON.stringify(storage)})) localStorage.setItem(k, v);
    window.__calls = [];
    window.__answers = ${JSON.stringify(answers)};
    window.__failures = ${JSON.stringify(failures)};
    // The shell's key-value store; the first-run question already answered.
    window.__store = { first_run_dismissal: { reason: 'answered' } };
    window.webkit = { messageHandlers: { corvanto: { postMessage: async (m) => {
      window.__calls.push(m);
      if (${JSON.stringify(hold)}.includes(m.cmd)) return new Promise(() => {});
      if (m.cmd === 'plugin:log|log') return { ok: true, value: null };
      if (m.cmd.startsWith('plugin:store|')) {
        const key = m.payload.key;
        if (m.cmd === 'plugin:store|get') return { ok: true, value: key in window.__store ? window.__store[key] : null };
        if (m.cmd === 'plugin:store|set') window.__store[key] = m.payload.value;
        if (m.cmd === 'plugin:store|delete') delete window.__store[key];
        return { ok: true, value: null };
      }
      const refused = (${refusal.toString()})(${JSON.stringify(commandTable)}, m.cmd, m.payload);
      if (refused !== null) return { ok: false, value: refused };
      if (m.cmd in window.__failures) return { ok: false, value: window.__failures[m.cmd] };
      return m.cmd in window.__answers
        ? { ok: true, value: window.__answers[m.cmd] }
        : { ok: false, value: { kind: 'internal', message: (${notBuilt.toString()})(m.cmd) } };
    } } } };`;
}

// The sources, for the fixture entry, built once into one bundle (and the chunks of what it loads
// lazily) in a folder of this run alone and served as files: served unbundled by the development
// server, each page parsed and compiled the app's whole module graph again, file by file. The build
// is the development one (React's checks and StrictMode's double effects, as the development server
// gave), and nothing in it can tell a page to reload under a check.
const fixtureDir = await mkdtemp(join(tmpdir(), 'corvanto-screens-fixture-'));
const { config: viteConfig } = await loadConfigFromFile({ command: 'serve', mode: 'development' }, './vite.config.ts', undefined, 'silent');
process.env.NODE_ENV = 'development';
await buildVite({
  configFile: './vite.config.ts',
  mode: 'development',
  logLevel: 'error',
  build: {
    outDir: fixtureDir,
    emptyOutDir: true,
    minify: false,
    reportCompressedSize: false,
    // Without tree shaking: a development bundle loses nothing by keeping what no page uses, and
    // rollup's pass over the whole app's graph was half of this build.
    rollupOptions: { input: 'screens/fixture.html', treeshake: false },
  },
});
const fixtureTypes = { ...types, '.json': 'application/json', '.woff2': 'font/woff2', '.ttf': 'font/ttf', '.webm': 'video/webm', '.mp4': 'video/mp4', '.wasm': 'application/wasm' };
// The development server's own headers (its content policy) on every answer, as it sent them.
const sources = createServer(async (request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
  try {
    if (path.startsWith('..')) throw new Error('outside');
    const body = await readFile(join(fixtureDir, path));
    response.writeHead(200, { ...viteConfig.server.headers, 'Content-Type': fixtureTypes[extname(path)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => sources.listen(0, '127.0.0.1', resolve));
const sourcesOrigin = `http://127.0.0.1:${sources.address().port}`;

const browser = await puppeteer.launch({
  executablePath: browserPath,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});

// Signs Ana in through the sign-in screen, as the till's screens are behind it. She may sell, so a
// sign-in lands her on order entry.
const staffAnswers = {
  get_staff: [{ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true }],
  verify_staff_pin: 'accepted',
  get_permissions: ['order.write'],
  report_presence: null,
};
async function signIn(page) {
  await page.waitForSelector('.sign-in__roster button', { timeout: WAIT_MS });
  await splashGone(page);
  await page.click('.sign-in__roster button');
  await page.keyboard.type('1234');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.querySelector('.sign-in'), { timeout: WAIT_MS });
}

async function open({ answers, scheme = 'light', bootPaint, skin, activeSkin, hold = [], failures = {}, signedIn = false }) {
  const page = await browser.newPage();
  // A till-sized window: narrower ones get the handheld layout.
  await page.setViewport({ width: 1280, height: 800 });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
  const storage = {};
  if (bootPaint) storage.boot_paint = JSON.stringify(bootPaint);
  if (skin) {
    storage.venue_skin = activeSkin ?? skin.id;
    storage.venue_skin_doc = JSON.stringify(skin);
  }
  const device = { get_device_profile: { deviceId: '00000000-0000-7000-8000-000000000001', role: 'master' } };
  await page.evaluateOnNewDocument(bridgeScript({ ...device, ...staffAnswers, ...answers }, storage, hold, failures));
  await page.goto(`${origin}/orders/12`, { waitUntil: 'load', timeout: LOAD_MS });
  if (signedIn) await signIn(page);
  return page;
}

/**
 * A page with the one component `name` mounted over the stand-in bridge. The timers of the
 * `heldDelays` never run by themselves: `window.__fire(ms)` runs the ones of that delay. `before`
 * prepares the page before it loads.
 */
async function openFixture(name, answers, store = {}, { viewport = { width: 1280, height: 800 }, failures = {}, heldDelays = [], before = async () => {} } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await before(page);
  await page.evaluateOnNewDocument(bridgeScript(answers, {}, [], failures));
  await page.evaluateOnNewDocument((kept) => Object.assign(window.__store, kept), store);
  if (heldDelays.length > 0) await page.evaluateOnNewDocument(holdTimers, heldDelays);
  await page.goto(`${sourcesOrigin}/screens/fixture.html?component=${name}`, { waitUntil: 'load', timeout: LOAD_MS });
  return page;
}

// Runs in the page: timers of the given delays wait for the check instead of the clock.
function holdTimers(delays) {
  const [set, clear] = [window.setTimeout.bind(window), window.clearTimeout.bind(window)];
  const held = new Map();
  let next = -1;
  window.setTimeout = (fn, ms, ...rest) => {
    if (!delays.includes(ms)) return set(fn, ms, ...rest);
    held.set(next, { fn, ms });
    return next--;
  };
  window.clearTimeout = (id) => (held.delete(id) ? undefined : clear(id));
  window.__heldCount = (ms) => [...held.values()].filter((h) => h.ms === ms).length;
  window.__fire = (ms) => {
    const due = [...held].filter(([, h]) => h.ms === ms);
    for (const [id, h] of due) {
      held.delete(id);
      h.fn();
    }
    return due.length;
  };
}

/** The controls of the page smaller than a finger (48 px) either way, by their names; a control
 * inside a label is tapped through its label. */
const smallTargets = (page) =>
  page.$$eval('button, [role="switch"], label', (all) =>
    all.filter((b) => {
      const r = (b.tagName === 'LABEL' ? b : (b.closest('label') ?? b)).getBoundingClientRect();
      return r.width > 0 && (r.width < 48 || r.height < 48);
    })
      .map((b) => b.getAttribute('aria-label') ?? b.textContent));
const sha256 = (text) => createHash('sha256').update(text).digest('hex');

/** Clicks the one enabled button whose accessible text is `name`, once it is there. */
async function clickButton(page, name, within = 'body') {
  const handle = await page.waitForFunction(
    (text, scope) => [...document.querySelectorAll(`${scope} button`)].find((b) => !b.disabled && (b.getAttribute('aria-label') ?? b.textContent.trim()) === text),
    { timeout: WAIT_MS },
    name,
    within,
  );
  await handle.asElement().click();
}

// The splash lets its film finish over a ready screen; taps reach the screen once it is gone.
const splashGone = (page) => page.waitForFunction(() => !document.getElementById('boot-splash'), { timeout: WAIT_MS });
const stats = { dbFile: 'corvanto.db', counts: { orders: 3, events: 12 } };
// Each case is awaited in turn: one browser, one page at a time.
const check = test;

{
  await check('the page shell mounts the till for a signed-in master and takes the splash away', async () => {
    const page = await open({ answers: { host_platform: 'linux', database_stats: stats }, signedIn: true });
    await page.waitForFunction(() => !document.getElementById('boot-splash'), { timeout: WAIT_MS });
    await page.waitForFunction(() => document.querySelector('#root h2')?.textContent === 'No open order', { timeout: WAIT_MS });
    assert.equal(await page.$eval('html', (h) => h.classList.contains('dark')), false);
    await page.close();
  });

  await check('a dark system without a remembered paint paints dark before any module', async () => {
    const page = await open({ answers: { host_platform: 'linux', database_stats: stats }, scheme: 'dark' });
    const paint = await page.$eval('html', (h) => [h.classList.contains('dark'), h.style.getPropertyValue('--color-app-bg')]);
    assert.deepEqual(paint, [true, '#1F2220']);
    await page.close();
  });

  await check('a remembered light paint wins over a dark system', async () => {
    // The shell never answers host_platform, so the page is seen as its first script left it.
    const page = await open({
      answers: { database_stats: stats },
      hold: ['host_platform'],
      scheme: 'dark',
      bootPaint: { mode: 'light', light: '#FAF0E6', dark: '#101010', lightMuted: '#445566' },
    });
    const paint = await page.$eval('html', (h) => [
      h.classList.contains('dark'),
      h.style.getPropertyValue('--color-app-bg'),
      h.style.getPropertyValue('--color-fg-muted'),
    ]);
    assert.deepEqual(paint, [false, '#FAF0E6', '#445566']);
    await page.close();
  });

  await check('a fault while drawing shows the window crash screen and logs it', async () => {
    // An order read without its lines makes the till throw while it draws.
    const opened = { events: [{ orderId: 'o1' }], duplicate: false, bufferedLocalOrderId: null };
    const page = await open({
      answers: { host_platform: 'linux', database_stats: stats, submit_command: opened, get_order: { id: 'o1', status: 'open', items: null } },
      signedIn: true,
    });
    await page.waitForFunction(() => document.querySelector('#root h2')?.textContent === 'No open order', { timeout: WAIT_MS });
    await clickButton(page, 'New order');
    await clickButton(page, '2');
    await page.waitForSelector('.crash-screen--app', { timeout: WAIT_MS });
    assert.equal(await page.$eval('.crash-screen h1', (h) => h.textContent), 'This window stopped working');
    assert.equal(await page.$eval('.crash-screen__reload', (b) => b.textContent), 'Reload');
    assert.equal(await page.$eval('.crash-screen__details summary', (s) => s.textContent), 'Technical details');
    const logged = await page.evaluate(() =>
      window.__calls.filter((c) => c.cmd === 'plugin:log|log').map((c) => c.payload),
    );
    const crash = logged.find((l) => l.message.startsWith('[crash:root] '));
    assert.ok(crash, `no crash line among ${JSON.stringify(logged)}`);
    assert.equal(crash.level, 5);
    await page.close();
  });

  await check('a failed read shows its notice, logs it, and a retry that succeeds shows the data', async () => {
    const page = await openFixture('home', {}, {}, { failures: { database_stats: 'database is locked' } });
    await page.waitForSelector('[data-load-failed="failed"]', { timeout: WAIT_MS });
    const notice = await page.$eval('[data-load-failed]', (n) => [n.getAttribute('role'), n.querySelector('h2').textContent, n.querySelector('.error-text').textContent]);
    assert.deepEqual(notice, ['alert', 'The database statistics could not be read', 'database is locked']);
    const logged = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'plugin:log|log').map((c) => c.payload.message));
    assert.ok(logged.includes('[read failed] database statistics: database is locked'), JSON.stringify(logged));
    await page.evaluate((s) => { delete window.__failures.database_stats; window.__answers.database_stats = s; }, stats);
    await splashGone(page);
    await page.click('[data-load-failed] button');
    await page.waitForSelector('.home__stats', { timeout: WAIT_MS });
    assert.equal(await page.$('[data-load-failed]'), null);
    await page.close();
  });

  await check('a long failure is folded, its details open with the JSON re-indented', async () => {
    const page = await openFixture('home', {});
    const long = 'the master answered something this terminal cannot use: '.repeat(3) + '{"code":"STALE","seq":41}';
    await page.evaluate((m) => { window.__failures.database_stats = { kind: 'internal', message: m }; }, long);
    // Whatever the first read met, the retry meets the long failure.
    await page.waitForSelector('[data-load-failed]', { timeout: WAIT_MS });
    await splashGone(page);
    await page.click('[data-load-failed] > button');
    await page.waitForSelector('.error-text--long', { timeout: WAIT_MS });
    await page.click('.error-text--long > button');
    const shown = await page.$eval('.error-text__dialog', (d) => [d.open, d.querySelector('h2').textContent, d.querySelector('pre').textContent]);
    assert.equal(shown[0], true);
    assert.equal(shown[1], 'Error details');
    assert.ok(shown[2].endsWith('{\n  "code": "STALE",\n  "seq": 41\n}'), shown[2]);
    await page.close();
  });
  // Served skins. The shell never answers host_platform here, so the splash stays to be looked at.
  const svgUrl = (svg) => `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
  const servedMark = svgUrl('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10"/></svg>');
  const servedWordmark = svgUrl('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 10"><rect width="40" height="10"/></svg>');
  const servedFilm = (intro) =>
    'data:image/svg+xml,' +
    encodeURIComponent(
      `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 800 700" data-centre="50, 400" ` +
        `data-intro-ms="${intro}" data-status-y="600"><rect width="800" height="700"/></svg>`,
    );
  const splashState = (page) =>
    page.$eval('#boot-splash', (s) => ({
      classes: [...s.classList],
      intro: s.dataset.introMs,
      key: s.style.getPropertyValue('--boot-key'),
      served: document.documentElement.classList.contains('boot-served'),
      lockup: ['--splash-vw', '--splash-top', '--splash-box', '--splash-status'].map((v) =>
        s.querySelector('.boot-splash__lockup').style.getPropertyValue(v),
      ),
      src: Object.fromEntries(
        [...s.querySelectorAll('img[data-asset]')].map((img) => [img.dataset.asset, img.getAttribute('src')]),
      ),
    }));
  const builtIn = (src) => typeof src === 'string' && src.startsWith('/assets/');

  await check('a served skin with a mark and a wordmark but no film shows the still splash in its accent', async () => {
    const page = await open({
      answers: {},
      hold: ['host_platform'],
      skin: {
        id: 'harbour',
        assets: { mark: servedMark, wordmark: servedWordmark, icon: 'https://example.invalid/icon.png' },
        colors: { light: { accent: '#1A6B5C' }, dark: { accent: 'teal' } },
      },
    });
    const state = await splashState(page);
    assert.ok(state.classes.includes('boot-splash--still'), state.classes.join(' '));
    assert.ok(!state.classes.includes('boot-splash--no-mark'));
    assert.equal(state.served, false);
    assert.equal(state.key, '#1A6B5C');
    assert.deepEqual(
      [state.src.mark, state.src.wordmark, state.src['wordmark-dark'], state.src.splash, state.src['splash-dark']],
      [servedMark, servedWordmark, servedWordmark, null, null],
    );
    await page.close();
  });

  await check('served pictures that are not data URLs leave the built-in splash as it is', async () => {
    const page = await open({
      answers: {},
      hold: ['host_platform'],
      skin: { id: 'harbour', assets: { mark: 'https://example.invalid/mark.png', splash: '/assets/x.svg' } },
    });
    const state = await splashState(page);
    assert.ok(!state.classes.includes('boot-splash--still'));
    assert.equal(state.served, false);
    assert.ok(Object.values(state.src).every((src) => builtIn(src) || src.startsWith('data:image/svg+xml')), JSON.stringify(state.src));
    await page.close();
  });

  await check('a served film lays its own geometry over the lockup, one with too long an intro only its picture', async () => {
    let page = await open({ answers: {}, hold: ['host_platform'], skin: { id: 'quay', assets: { splash: servedFilm(900) } } });
    let state = await splashState(page);
    assert.deepEqual(state.lockup, ['800', '-50', '400', '550']);
    assert.equal(state.intro, '900');
    assert.deepEqual([state.src.splash, state.src['splash-dark']], [servedFilm(900), servedFilm(900)]);
    assert.ok(!state.classes.includes('boot-splash--still'));
    await page.close();

    page = await open({ answers: {}, hold: ['host_platform'], skin: { id: 'quay', assets: { splash: servedFilm(6000) } } });
    state = await splashState(page);
    assert.deepEqual(state.lockup, ['', '', '', '']);
    assert.equal(state.intro, '1550');
    assert.equal(state.src.splash, servedFilm(6000));
    assert.ok(builtIn(state.src['splash-dark']), state.src['splash-dark']);
    assert.ok(!state.classes.includes('boot-splash--still'));
    await page.close();

    // The same film beside a served mark: still mode instead.
    page = await open({
      answers: {},
      hold: ['host_platform'],
      skin: { id: 'quay', assets: { splash: servedFilm(6000), mark: servedMark } },
    });
    state = await splashState(page);
    assert.ok(state.classes.includes('boot-splash--still') && state.classes.includes('boot-splash--no-mark') === false);
    await page.close();
  });

  await check('a skin document for another skin is ignored', async () => {
    const page = await open({
      answers: {},
      hold: ['host_platform'],
      skin: { id: 'quay', assets: { mark: servedMark } },
      activeSkin: 'harbour',
    });
    const state = await splashState(page);
    assert.ok(builtIn(state.src.mark), state.src.mark);
    assert.ok(!state.classes.includes('boot-splash--still'));
    await page.close();
  });

  await check('the built-in film starts its clock and the first read holds the splash with its label', async () => {
    const page = await open({ answers: { host_platform: 'linux' }, hold: ['get_staff'] });
    await page.waitForFunction(() => Number(document.getElementById('boot-splash')?.dataset.t0) >= 0, { timeout: WAIT_MS });
    await page.waitForSelector('#boot-splash .boot-splash__status p[role="status"]', { timeout: WAIT_MS });
    assert.equal(await page.$eval('.boot-splash__status p', (p) => p.textContent), 'Loading...');
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await page.$eval('#boot-splash', (s) => s.isConnected), true);
    await page.close();
  });

  const ana = { id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true };
  await check('the sign-in screen in a browser: finger-sized keys, the proof of the typed PIN, a wrong one cleared', async () => {
    const page = await openFixture('sign-in', { get_staff: [ana], verify_staff_pin: 'wrong_pin' });
    await page.waitForSelector('.sign-in__roster button');
    assert.deepEqual(await smallTargets(page), []);
    await page.click('.sign-in__roster button');
    await page.waitForSelector('.pin-pad');
    assert.deepEqual(await smallTargets(page), []);
    await page.keyboard.type('4321');
    assert.equal(await page.$eval('output', (o) => o.textContent), '••••');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[role="alert"]');
    assert.equal(await page.$eval('[role="alert"]', (a) => a.textContent), 'Wrong PIN');
    assert.equal(await page.$eval('output', (o) => o.textContent), '—');
    const verified = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'verify_staff_pin').map((c) => c.payload));
    assert.deepEqual(verified, [{ staffId: 'ana', pinProof: sha256('4321') }]);
    await page.close();
  });

  await check('the till asks for a manager when the master wants one, and sends the PIN\'s proof with a new command', async () => {
    const holders = [{ id: 'bo', name: 'Bo', role: 'manager', active: true, hasPin: true }];
    const approval = { kind: 'rejected', rejection: { code: 'APPROVAL_REQUIRED', message: 'order.open needs approval', permission: 'order.void' } };
    const page = await openFixture(
      'till',
      { get_device_profile: { deviceId: 'dev-1', role: 'master' }, get_staff_holding: holders, get_venue_config: null,
        get_register: null, list_offline_orders: [], report_presence: null, get_permissions: [] },
      {},
      { failures: { submit_command: approval } },
    );
    await clickButton(page, 'New order');
    await clickButton(page, '2');
    const titles = () => page.$$eval('[role="dialog"] h2', (all) => all.map((h) => h.textContent));
    await page.waitForFunction(() => document.querySelectorAll('[role="dialog"]').length === 2, { timeout: WAIT_MS });
    assert.deepEqual(await titles(), ['New order', 'Manager approval — order.open']);
    assert.deepEqual(await smallTargets(page), []);
    await clickButton(page, 'Bo');
    await page.keyboard.type('1234');
    await clickButton(page, 'Approve');
    // The master refuses the approved command too: a refusal that carries an approval is shown, not asked again.
    await page.waitForSelector('[role="alert"]', { timeout: WAIT_MS });
    assert.deepEqual(await titles(), ['New order']);
    const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'submit_command').map((c) => c.payload.command));
    assert.equal(sent.length, 2);
    assert.notEqual(sent[0].commandId, sent[1].commandId);
    assert.deepEqual([sent[0].type, sent[1].type, sent[1].deviceId, sent[1].staffId], ['order.open', 'order.open', 'dev-1', 'ana']);
    assert.equal(sent[0].payload.approval, undefined);
    assert.deepEqual(sent[1].payload, { ...sent[0].payload, approval: { staffId: 'bo', pinProof: sha256('1234') } });
    const asked = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'get_staff_holding').map((c) => c.payload));
    // Development mounts run effects twice; every ask is the same one.
    assert.deepEqual([...new Set(asked.map((a) => JSON.stringify(a)))], [JSON.stringify({ permission: 'order.void', exceptStaffId: 'ana' })]);
    await page.close();
  });

  await check('the lock screen and the notification switches are finger-sized', async () => {
    for (const [name, ready] of [['lock', '.staff-cover'], ['notification-section', '[role="switch"]']]) {
      const page = await openFixture(name, { report_presence: null, get_permissions: [] });
      await page.waitForSelector(ready);
      assert.deepEqual(await smallTargets(page), [], name);
      await page.close();
    }
  });

  // The guest-facing displays and the till's display controls.
  const displayConfig = (pairs) => ({ get_venue_config: null, read_settings: {}, ...pairs });
  const longOrder = {
    id: 'a', parentOrderId: null, status: 'open', orderType: 'dine_in', charges: [], discounts: [], tenders: [], guestCount: 2, totalMinor: 30000, paidMinor: 0,
    items: Array.from({ length: 30 }, (_, i) => ({
      id: `l${i}`, name: `Dish ${i + 1}`, qty: 1, lineTotalMinor: 1000, status: 'pending', modifiers: [],
    })),
  };
  // What the stand-in answers for every key read: the order display switched on.
  const displaysOn = { 'displays.orderDisplay': { enabled: true }, 'displays.pickupBoard': { enabled: true }, 'displays.cameraWall': { enabled: true } };
  const orderDisplayOn = { get_venue_config: '{"enabled":true}', read_settings: displaysOn };

  await check('a display window that cannot read its settings says so and tries again every 15 s', async () => {
    const page = await openFixture('display-window', { ...displayConfig(), get_display_source_id: 'till-1' }, {}, {
      failures: { read_settings: { kind: 'internal', message: 'database is locked' } },
      heldDelays: [15000],
    });
    await page.waitForSelector('[role="alert"]');
    const shown = await page.$eval('[role="alert"]', (a) => a.innerText);
    assert.match(shown, /^This screen cannot read the venue's display settings yet\. It keeps trying\.\n/);
    assert.match(shown, /database is locked/);
    await page.waitForFunction(() => window.__heldCount(15000) === 1);
    const reads = () => page.evaluate(() => window.__calls.filter((c) => c.cmd === 'read_settings').length);
    const before = await reads();
    // A retry that fails again schedules the next one.
    assert.equal(await page.evaluate(() => window.__fire(15000)), 1);
    await page.waitForFunction(() => window.__heldCount(15000) === 1);
    assert.ok((await reads()) > before);
    // Once the settings can be read, the window shows what they say and stops retrying.
    await page.evaluate(() => {
      window.__failures = {};
      window.__answers.read_settings = { 'displays.orderDisplay': { enabled: false } };
      window.__fire(15000);
    });
    await page.waitForFunction(() => document.body.innerText.includes('This display is switched off.'));
    assert.equal(await page.evaluate(() => window.__heldCount(15000)), 0);
    await page.close();
  });

  await check('the pickup board folds what does not fit: the newest ready numbers after "+n", the oldest preparing before it', async () => {
    const now = Date.now();
    const at = (minutesAgo) => new Date(now - minutesAgo * 60_000).toISOString();
    const ticket = (n, ready) => ({
      id: `t${n}`, orderId: `o${n}`, orderNumber: n, source: 'pos', orderType: 'take_away',
      status: ready ? 'ready' : 'in_progress', firedAt: at(50 - (n % 100)), readyAt: ready ? at(1) : null,
    });
    const tickets = [];
    for (let i = 1; i <= 40; i++) tickets.push(ticket(100 + i, true), ticket(200 + i, false));
    const page = await openFixture('pickup-board', { get_kds_tickets: tickets, list_orders: [] });
    await page.waitForSelector('.pickup__tile');
    const columns = await page.$$eval('section', (sections) =>
      sections.map((section) => {
        const area = section.querySelector('.pickup__area').getBoundingClientRect();
        const tiles = [...section.querySelectorAll('li')];
        return {
          name: section.getAttribute('aria-label'),
          tiles: tiles.map((t) => t.textContent),
          fontPx: parseFloat(getComputedStyle(tiles[0]).fontSize),
          scale: parseFloat(getComputedStyle(document.documentElement).fontSize) / 18,
          inside: tiles.every((t) => {
            const r = t.getBoundingClientRect();
            return r.left >= area.left && r.right <= area.right && r.top >= area.top && r.bottom <= area.bottom;
          }),
          more: getComputedStyle(tiles.find((t) => t.textContent.startsWith('+'))).opacity,
        };
      }),
    );
    const [preparing, ready] = columns;
    assert.deepEqual([preparing.name, ready.name], ['Preparing', 'Ready for pickup']);
    for (const column of columns) {
      assert.ok(column.inside, `${column.name}: a tile lies outside its column`);
      assert.equal(column.fontPx, Math.floor(28 * column.scale), 'the digits stay at their smallest size');
      assert.equal(column.more, '0.7');
    }
    const shown = ready.tiles.length - 1;
    assert.deepEqual(ready.tiles, [`+${40 - shown}`, ...Array.from({ length: shown }, (_, i) => String(141 - shown + i))]);
    assert.deepEqual(preparing.tiles, [...Array.from({ length: shown }, (_, i) => String(201 + i)), `+${40 - shown}`]);
    await page.close();
  });

  await check("the customer display scrolls to a new line and follows its own till's scroll", async () => {
    const page = await openFixture('order-display', {
      ...orderDisplayOn, get_display_focus: 'a', get_order: longOrder, report_display_showing: null,
    }, {}, { viewport: { width: 800, height: 400 } });
    await page.waitForSelector('.display-order__lines li');
    const list = '.display-order__lines';
    const room = () => page.$eval(list, (l) => l.scrollHeight - l.clientHeight);
    assert.ok((await room()) > 0);
    // The smooth scroll to the new line must have ended (the same offset two frames running), or its
    // last frames could land after the till's scroll below.
    const settledAt = (fraction) => page.waitForFunction(async (sel, f) => {
      const l = document.querySelector(sel);
      const before = l.scrollTop;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return l.scrollTop === before && Math.abs(before - f * (l.scrollHeight - l.clientHeight)) <= 1;
    }, {}, list, fraction);
    await settledAt(1);
    await page.evaluate(() => window.__corvantoEvent('corvanto://display-scroll', { deviceId: 'till-1', top: 0.5 }));
    assert.ok(Math.abs((await page.$eval(list, (l) => l.scrollTop)) - 0.5 * (await room())) <= 1);
    await page.evaluate(() => window.__corvantoEvent('corvanto://display-scroll', { deviceId: 'till-2', top: 0 }));
    await settledAt(0.5);
    await page.close();
  });

  await check("the till's mirror draws the guest's view at the display's size and reports one scroll per 100 ms", async () => {
    const page = await openFixture('display-mirror', {
      ...orderDisplayOn, get_order: longOrder, set_display_scroll: { deviceId: 'till-1', top: 0.5 },
      list_display_showing: [{ deviceId: 'd', orderId: 'a', viewportW: 1024, viewportH: 768 }],
    }, {}, { heldDelays: [100] });
    await page.waitForSelector('button[aria-label="Shown on the customer display"]');
    assert.deepEqual(await smallTargets(page), []);
    await page.click('button[aria-label="Shown on the customer display"]');
    await page.waitForSelector('[role="dialog"] .display-order__lines li');
    const scale = Math.min(600 / 1024, Math.round(0.65 * 800) / 768);
    const box = await page.$eval('.display-mirror__box', (b) => [b.getBoundingClientRect().width, b.getBoundingClientRect().height]);
    assert.deepEqual(box.map(Math.round), [Math.round(1024 * scale), Math.round(768 * scale)]);
    assert.deepEqual(await smallTargets(page), []);
    const scrollTo = (fraction) => page.$eval('[role="dialog"] .display-order__lines', async (l, f) => {
      l.scrollTop = f * (l.scrollHeight - l.clientHeight);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }, fraction);
    await scrollTo(0.25);
    await scrollTo(0.5);
    assert.equal(await page.evaluate(() => window.__heldCount(100)), 1);
    assert.equal(await page.evaluate(() => window.__fire(100)), 1);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'set_display_scroll'));
    const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'set_display_scroll').map((c) => c.payload.top));
    assert.equal(sent.length, 1);
    assert.ok(Math.abs(sent[0] - 0.5) < 0.01, `scroll sent as ${sent[0]}`);
    await page.close();
  });

  await check('the display launcher offers finger-sized entries named by their full labels', async () => {
    const page = await openFixture('display-launcher', { get_venue_config: '{"enabled":true}', read_settings: displaysOn });
    // The kitchen entry shows before the settings are read; the other three once they are.
    const names = await page.waitForFunction(() => {
      const all = [...document.querySelectorAll('.display-launcher button')];
      return all.length === 4 && all.map((b) => [b.getAttribute('aria-label'), b.textContent]);
    });
    assert.deepEqual(await names.jsonValue(), [['Kitchen screen', '▤KDS'], ['Customer display', '▭CD'], ['Pickup board', '▦PB'], ['Camera wall', '▣CW']]);
    assert.deepEqual(await smallTargets(page), []);
    await page.close();
  });
  await check('the measure dialog fills an exact scale reading, refuses an inexact one and says when the scale goes quiet', async () => {
    const reading = (page, unit, valueMilli, status = 'stable') =>
      page.evaluate((r) => window.__corvantoEvent('pos-hardware://scale-reading', r), { path: 'scale-1', status, unit, valueMilli });
    const amount = (page) => page.$eval('[role="dialog"] output', (o) => o.textContent);
    const scaleLine = (page) => page.$eval('[role="dialog"] p[role="status"]', (p) => p.textContent);

    let page = await openFixture('measure-dialog&soldBy=kg', { open_scale: null, close_scale: null });
    await page.waitForSelector('[role="dialog"]');
    assert.equal(await scaleLine(page), 'Waiting for the scale…');
    await reading(page, 'g', 1_234_000);
    await page.waitForFunction(() => document.querySelector('[role="dialog"] output').textContent === '1.234', { timeout: WAIT_MS });
    assert.match(await scaleLine(page), /^Scale: 1\.234 kg · Stable/);
    assert.equal(await page.$eval('.till-dialog__footer button:last-child', (b) => b.textContent), 'Add 1.234 kg');
    // Nothing more arrives: past two seconds the reading is stale and no longer fills the amount.
    await page.waitForFunction(() => document.querySelector('[role="dialog"] p[role="status"]').textContent === 'The scale has gone quiet.', { timeout: WAIT_MS });
    assert.equal(await amount(page), '0');
    // Opened with its heartbeat and still open (a development mount opens, closes and opens again).
    const scaleCalls = await page.evaluate(() => window.__calls.filter((c) => c.cmd.endsWith('_scale')).map((c) => [c.cmd, c.payload]));
    assert.deepEqual(scaleCalls.at(-1), ['open_scale', { path: 'scale-1', heartbeatMs: 500 }]);
    await page.close();

    // 0.1 g is no whole thousandth of a jin: no amount, and staff are told to type it.
    page = await openFixture('measure-dialog&soldBy=jin', { open_scale: null, close_scale: null });
    await page.waitForSelector('[role="dialog"]');
    await reading(page, 'g', 100);
    await page.waitForFunction(() => /sold by the jin/.test(document.querySelector('[role="dialog"] p[role="status"]').textContent), { timeout: WAIT_MS });
    assert.equal(await scaleLine(page), 'The scale reads in g; this product is sold by the jin. Type the amount.');
    assert.equal(await amount(page), '0');
    await page.close();
  });

  await check('a reading in motion is shown and never fills the amount, and a typed amount wins until "Use" is pressed', async () => {
    const reading = (page, valueMilli, status) =>
      page.evaluate((r) => window.__corvantoEvent('pos-hardware://scale-reading', r), { path: 'scale-1', status, unit: 'g', valueMilli });
    const amount = (page) => page.$eval('[role="dialog"] output', (o) => o.textContent);
    const confirm = (page) => page.$eval('.till-dialog__footer button:last-child', (b) => [b.textContent, b.disabled].join());
    const page = await openFixture('measure-dialog&soldBy=kg', { open_scale: null, close_scale: null });
    await page.waitForSelector('[role="dialog"]');
    await reading(page, 350_000, 'motion');
    await page.waitForFunction(() => /^Scale: 0\.35 kg · In motion/.test(document.querySelector('[role="dialog"] p[role="status"]').textContent), { timeout: WAIT_MS });
    assert.equal(await amount(page), '0');
    assert.equal(await confirm(page), 'Add ,true');
    // Settled: 350 g of a product sold by the kg is 0.350 kg.
    await reading(page, 350_000, 'stable');
    await page.waitForFunction(() => document.querySelector('[role="dialog"] output').textContent === '0.35', { timeout: WAIT_MS });
    assert.equal(await confirm(page), 'Add 0.35 kg,false');
    await page.keyboard.type('0.4');
    await page.waitForFunction(() => document.querySelector('[role="dialog"] output').textContent === '0.4', { timeout: WAIT_MS });
    await reading(page, 350_000, 'stable');
    const use = await page.waitForFunction(() => [...document.querySelectorAll('[role="dialog"] p[role="status"] button')].find((b) => b.textContent === 'Use 0.35 kg'), { timeout: WAIT_MS });
    assert.equal(await amount(page), '0.4');
    await use.asElement().click();
    await page.waitForFunction(() => document.querySelector('[role="dialog"] output').textContent === '0.35', { timeout: WAIT_MS });
    assert.equal(await confirm(page), 'Add 0.35 kg,false');
    await page.close();
  });

  await check('a scale that cannot be opened leaves typing, and says so', async () => {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.evaluateOnNewDocument(bridgeScript({ close_scale: null }, {}, [], { open_scale: { kind: 'internal', message: 'not available' } }));
    await page.goto(`${sourcesOrigin}/screens/fixture.html?component=measure-dialog&soldBy=kg`, { waitUntil: 'load', timeout: LOAD_MS });
    await page.waitForFunction(() => document.querySelector('[role="dialog"] p[role="status"]')?.textContent === 'The scale could not be read.', { timeout: WAIT_MS });
    await page.keyboard.type('0.5');
    assert.equal(await page.$eval('.till-dialog__footer button:last-child', (b) => [b.textContent, b.disabled].join()), 'Add 0.5 kg,false');
    assert.deepEqual(await smallTargets(page), []);
    await page.close();
  });

  await check('the catalog of 20,000 items draws only the rows in view, scrolls to the last, finds one and adds it', async () => {
    const items = Array.from({ length: 20000 }, (_, i) => ({ id: `i${i}`, name: { en: `Item ${i}` }, priceMinor: 100 + i }));
    const sections = Array.from({ length: 20 }, (_, s) => ({ id: `s${s}`, title: { en: `Section ${s}` }, items: items.slice(s * 1000, (s + 1) * 1000) }));
    const catalog = JSON.stringify({ brands: [{ brand: 'corvanto', sections }] });
    const page = await openFixture('catalog-panel', { get_venue_config: null, get_catalog: catalog, get_order: null, images_get_many: [] });
    await page.waitForSelector('.catalog-card__main');
    const drawn = () => page.$$eval('.catalog-card__main', (cards) => cards.map((c) => c.getAttribute('aria-label')));
    const first = await drawn();
    assert.ok(first.length > 0 && first.length < 200, `${first.length} cards drawn`);
    assert.equal(first[0], 'Item 0');
    await page.$eval('.catalog__grid', (grid) => grid.scrollTo({ top: grid.scrollHeight }));
    await page.waitForFunction(() => [...document.querySelectorAll('.catalog-card__main')].some((c) => c.getAttribute('aria-label') === 'Item 19999'), { timeout: WAIT_MS });
    assert.ok((await drawn()).length < 200);
    assert.deepEqual(await smallTargets(page), []);

    await page.type('input[type="search"]', 'item 19999');
    await page.waitForFunction(() => document.querySelectorAll('.catalog-card__main').length === 1, { timeout: WAIT_MS });
    await page.click('.catalog-card__main');
    await page.waitForFunction(() => window.__added.length === 1, { timeout: WAIT_MS });
    assert.deepEqual(await page.evaluate(() => window.__added[0]), ['item.add', { orderId: 'o1', catalogItemId: 'i19999', brand: 'corvanto', qty: 1, unitPriceMinor: 20099, modifiers: [] }]);
    await page.close();
  });

  // The kitchen display and the till's call dialog, on a clock the check moves.
  const kitchenLine = (id, over = {}) => ({
    orderItemId: id, catalogItemId: id, name: id, qty: 1, qtyMilli: 1000, measure: null, note: null, status: 'pending',
    kitchenState: 'new', toGo: false, brand: 'main', holdMinutes: null, modifiers: [], ...over,
  });
  const kitchenTicket = (id, number, firedAt, items, over = {}) => ({
    id, orderId: `o-${id}`, station: 'hot', status: 'new', course: null, firedAt, startedAt: null, readyAt: null, servedAt: null,
    tableId: null, tabName: null, orderType: 'dine_in', source: 'pos', orderNumber: number, platform: null, customerName: null,
    acceptedAt: null, prepTimeMinutes: null, scheduledFor: null, prepLeadMinutes: null, typeChangedFrom: null, recalledAt: null,
    rushAt: null, nextCourse: null, flags: [], note: null, customerNote: null, items, ...over,
  });
  const noon = Date.parse('2026-03-14T12:00:00Z');
  const openKitchen = (name, answers, start = noon) =>
    openFixture(name, answers, {}, {
      before: async (page) => {
        await page.emulateTimezone('UTC');
        await page.evaluateOnNewDocument((at) => { window.__kitchenStart = at; }, start);
      },
    });
  const advance = (page, ms) => page.evaluate((by) => window.__kitchenClock.advance(by), ms);
  const deliverEvent = (page, event) => page.evaluate((e) => window.__corvantoEvent('corvanto://event', e), event);
  const cardState = (page) =>
    page.$$eval('[data-card]', (cards) => cards.map((c) => [c.dataset.card, [...c.classList].find((k) => /--(plain|amber|red)$/.test(k)),
      c.querySelector('.kds-card__age').textContent.replace(/^⚠\s*/, '')]));

  await check('kitchen cards turn amber at 8 and red at 15 minutes, and a held line counts from its start', async () => {
    const page = await openKitchen('kitchen-board', {
      get_kds_tickets: [
        kitchenTicket('held', 1, '2026-03-14T12:00:00Z', [kitchenLine('soup', { holdMinutes: 5 })]),
        kitchenTicket('amber', 2, '2026-03-14T11:52:00Z', [kitchenLine('bread')]),
        kitchenTicket('red', 3, '2026-03-14T11:45:00Z', [kitchenLine('pie')]),
        kitchenTicket('fresh', 4, '2026-03-14T11:53:00Z', [kitchenLine('tea')]),
      ],
      get_order: null,
    }, Date.parse('2026-03-14T12:00:30Z'));
    await page.waitForSelector('[data-card="held:new"]');
    assert.equal(await page.$eval('[data-card="held:new"] .kds-line__start', (s) => s.textContent), 'Start 12:05');
    assert.deepEqual(await cardState(page), [
      ['held:new', 'kds-card--plain', '0m'], ['amber:new', 'kds-card--amber', '8m'], ['red:new', 'kds-card--red', '15m'], ['fresh:new', 'kds-card--plain', '7m'],
    ]);
    // Ten minutes on, the held card's age runs from 12:05, not from its fire time.
    await advance(page, 10 * 60_000);
    await page.waitForFunction(() => document.querySelector('[data-card="held:new"] .kds-card__age').textContent === '5m');
    assert.equal(await page.$('[data-card="held:new"] .kds-line__start'), null);
    assert.deepEqual(await smallTargets(page), []);
    await page.close();
  });

  await check('a failed ticket read keeps the last cards under the failure bar, and a good one clears it', async () => {
    const page = await openKitchen('kitchen-board', { get_kds_tickets: [kitchenTicket('t1', 7, '2026-03-14T11:58:00Z', [kitchenLine('soup')])] });
    await page.waitForSelector('[data-card="t1:new"]');
    await page.evaluate(() => { window.__failures.get_kds_tickets = { kind: 'internal', message: 'database is locked' }; });
    await deliverEvent(page, { type: 'ticket.bumped', payload: {} });
    await page.waitForSelector('.kds-failed');
    assert.equal(await page.$eval('.kds-failed', (b) => [b.getAttribute('role'), b.querySelector('span').textContent].join(' ')),
      'alert Could not load tickets — this is NOT a clear board, check the connection');
    // The bar stands above the board, whose cards are the old ones.
    assert.ok(await page.$eval('.kds-failed', (b) => b.compareDocumentPosition(document.querySelector('.kds-board')) & Node.DOCUMENT_POSITION_FOLLOWING));
    assert.deepEqual(await page.$$eval('[data-card]', (c) => c.map((x) => x.dataset.card)), ['t1:new']);
    await page.evaluate(() => { delete window.__failures.get_kds_tickets; window.__answers.get_kds_tickets = []; });
    await page.click('.kds-failed button');
    await page.waitForFunction(() => !document.querySelector('.kds-failed') && !document.querySelector('[data-card]'));
    await page.close();
  });

  await check('a full-screen lane lapses after a minute without input, and input holds it', async () => {
    const page = await openKitchen('kitchen-board', { get_kds_tickets: [kitchenTicket('t1', 7, '2026-03-14T11:58:00Z', [kitchenLine('soup')])] });
    await page.waitForSelector('[data-card="t1:new"]');
    const lanes = () => page.$$eval('.kds-lane h2', (h) => h.map((x) => x.firstChild.textContent.trim()));
    await page.click('.kds-lane--new .kds-lane__head button');
    await page.waitForFunction(() => document.querySelectorAll('.kds-lane').length === 1);
    assert.deepEqual(await lanes(), ['New']);
    await advance(page, 50_000);
    await page.mouse.click(5, 5);
    await advance(page, 50_000);
    assert.deepEqual(await lanes(), ['New']);
    await advance(page, 10_001);
    await page.waitForFunction(() => document.querySelectorAll('.kds-lane').length === 3);
    await page.close();
  });

  const flagged = (flags) => [kitchenTicket('t1', 12, '2026-03-14T11:50:00Z', [kitchenLine('soup', { qty: 2 })], { tableId: '4', flags })];
  const outOfSoup = { id: 'f1', reason: 'out_of_stock', orderItemIds: ['soup'], raisedAt: '2026-03-14T11:55:00Z', raisedByStaffId: 'kds' };

  await check('a failed read keeps the till\'s call dialog as last known, and the next event reads again', async () => {
    const page = await openKitchen('kitchen-calls', {
      get_kds_tickets: flagged([outOfSoup]),
      get_venue_config: null,
      read_settings: { stations: [{ id: 'hot', name: ' Grill ', description: null, output: null, printerId: null, itemLabels: null }] },
      os_notify: null,
      get_device_profile: { role: 'master', deviceId: 'd1' },
    });
    await page.waitForSelector('[role="dialog"]');
    const dialog = () => page.$eval('[role="dialog"]', (d) => d.innerText.replace(/\s+/g, ' ').trim());
    assert.equal(await dialog(), '⚠ Grill needs you #12 Table 4 We\'re out of it About: 2× soup On my way');
    assert.deepEqual(await smallTargets(page), []);
    await page.evaluate(() => { window.__failures.get_kds_tickets = { kind: 'internal', message: 'database is locked' }; });
    await deliverEvent(page, { type: 'ticket.flag_cleared', payload: {} });
    await page.waitForSelector('.kitchen-calls__stale');
    assert.equal(await dialog(), '⚠ Grill needs you Could not refresh. This is what was last read. #12 Table 4 We\'re out of it About: 2× soup On my way');
    // Any event retries while the calls are not refreshed; the good read closes the dialog.
    await page.evaluate(() => { delete window.__failures.get_kds_tickets; window.__answers.get_kds_tickets = []; });
    await deliverEvent(page, { type: 'order.opened', payload: {} });
    await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
    await page.close();
  });

  await check('"On my way" goes through the till\'s submission: its refusal toast, and an approval named by the dialog', async () => {
    const page = await openKitchen('kitchen-calls', {
      get_kds_tickets: flagged([outOfSoup]),
      get_venue_config: null,
      read_settings: { stations: [{ id: 'hot', name: ' Grill ', description: null, output: null, printerId: null, itemLabels: null }] },
      os_notify: null,
      get_device_profile: { role: 'master', deviceId: 'd1' },
      get_staff_holding: [{ id: 'bo', name: 'Bo', role: 'manager', active: true, hasPin: true }],
    });
    await page.waitForSelector('[role="dialog"]');
    await page.evaluate(() => {
      window.__failures.submit_command = { kind: 'rejected', rejection: { code: 'INVARIANT', message: 'flag f1 is already cleared' } };
    });
    await clickButton(page, 'On my way');
    await page.waitForSelector('[role="alert"]', { timeout: WAIT_MS });
    const alert = await page.$eval('[role="alert"]', (a) => a.innerText);
    // The till's own refusal text, as every till command shows it.
    assert.equal(alert.split('\n')[0], 'The numbers do not add up, so nothing was changed.');
    const titles = () => page.$$eval('[role="dialog"] h2', (all) => all.map((h) => h.textContent.replace(/\s+/g, ' ').trim()));
    assert.deepEqual(await titles(), ['⚠ Grill needs you']);
    const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'submit_command').map((c) => c.payload.command));
    assert.deepEqual(sent.map((c) => [c.type, c.deviceId, c.staffId, c.payload]), [['ticket.flag_clear', 'd1', 'ana', { flagId: 'f1' }]]);

    await page.evaluate(() => {
      window.__failures.submit_command = { kind: 'rejected', rejection: { code: 'APPROVAL_REQUIRED', message: 'needs approval', permission: 'order.void' } };
    });
    await clickButton(page, 'On my way');
    await page.waitForFunction(() => document.querySelectorAll('[role="dialog"]').length === 2, { timeout: WAIT_MS });
    assert.deepEqual(await titles(), ['⚠ Grill needs you', 'Manager approval — Grill needs you']);
    await page.close();
  });

  // The orders page over today's orders read once; rows are found by their number.
  const orderRow = (id, orderNumber, patch = {}) => ({
    id, parentOrderId: null, orderNumberSuffix: null, businessDate: '2026-12-18', orderNumber, receiptNumber: null, receiptSeries: null,
    orderType: 'take_away', channel: 'takeaway', brand: null, tableId: null, tabName: null, status: 'open', source: 'pos',
    openedAt: new Date(Date.now() - 5 * 60_000).toISOString(), closedAt: null, itemCount: 2, totalMinor: 1250, paidMinor: 0, compMinor: 0,
    refundedMinor: 0, fiscalExpected: 0, fiscalMissing: 0, guestCount: null, servedByStaffId: 'ana', platform: null,
    customerDisplayName: null, vatExempt: false, bridgeVenueId: null, ...patch,
  });
  const todaysOrders = [orderRow('o12', 12), orderRow('o112', 112, { status: 'closed' }), orderRow('o120', 120), orderRow('o21', 21), orderRow('o3', 3)];
  const orderView = (row) => ({
    ...row, platform: null, platformVenueId: null, externalRef: null, openedByStaffId: 'ana', closedByStaffId: null, note: null, customerNote: null,
    ageVerifiedAt: null, ageVerifiedMethod: null, ageVerifiedMin: null, ageVerifiedByStaffId: null, customerId: null, rushAt: null, cashDueMinor: 0,
    items: [], discounts: [], charges: [], tenders: [], currency: null, currencyDigits: null,
  });
  const ordersAnswers = {
    get_business_date: '2026-12-18',
    list_orders: todaysOrders,
    orders_to_send: [],
    orders_on_the_road: [],
    get_staff: staffAnswers.get_staff,
    get_device_profile: { role: 'master', deviceId: 'd1' },
    get_order: orderView(todaysOrders[0]),
    get_order_events: [{ seq: 1, eventType: 'order.opened', actorStaffId: 'ana', createdAt: todaysOrders[0].openedAt, payload: '{}' }],
    get_order_tickets: [],
    get_venue_config: null,
  };
  const shownRows = (page) => page.$$eval('.orders-page__rows button[aria-label]', (rows) => rows.map((r) => r.getAttribute('aria-label')));
  const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((call) => call.cmd === c).length, cmd);
  const ordersEvent = (page, event) => page.evaluate((e) => window.__corvantoEvent('corvanto://event', e), event);

  await check('"#12" among today\'s orders finds 12, 112 and 120 without reading again', async () => {
    const page = await openFixture('orders-page', ordersAnswers, {}, { heldDelays: [250] });
    await page.waitForFunction(() => document.querySelectorAll('.orders-page__rows button').length === 5, { timeout: WAIT_MS });
    const reads = await calls(page, 'list_orders');
    await page.type('input[type="search"]', '#12');
    await page.waitForFunction(() => document.querySelectorAll('.orders-page__rows button').length === 3, { timeout: WAIT_MS });
    assert.deepEqual(await shownRows(page), ['#12', '#112', '#120']);
    // Nothing was read, and no read waits for a pause in the typing.
    assert.equal(await calls(page, 'list_orders'), reads);
    assert.equal(await calls(page, 'search_orders'), 0);
    assert.equal(await page.evaluate(() => window.__heldCount(250)), 0);
    const first = await page.$eval('.orders-page__rows li', (li) => li.innerText.replace(/\s+/g, ' ').trim());
    assert.equal(first, '#12 Open Take-away Take-away · 2 items · yours 5 minutes ago $12.50');
    assert.deepEqual(await smallTargets(page), []);
    await page.close();
  });

  await check('below 60 rem the detail replaces the list, and "Back to orders" brings the list back with its row focused', async () => {
    const page = await openFixture('orders-page', ordersAnswers, {}, { viewport: { width: 900, height: 700 } });
    await clickButton(page, '#12');
    await page.waitForFunction(() => document.querySelector('.order-detail h2')?.textContent.startsWith('#12'), { timeout: WAIT_MS });
    assert.equal(await page.$('.orders-page__rows'), null);
    await clickButton(page, '← Back to orders');
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === '#12', { timeout: WAIT_MS });
    assert.equal(await page.$('.order-detail'), null);
    assert.deepEqual(await smallTargets(page), []);
    // From 60 rem of page (the window less its scroll bar) the detail stands beside the list.
    await page.setViewport({ width: 1000, height: 700 });
    await clickButton(page, '#12');
    await page.waitForSelector('.order-detail', { timeout: WAIT_MS });
    assert.equal((await shownRows(page)).length, 5);
    assert.equal(await page.$('.order-detail__back'), null);
    await page.close();
  });

  await check('a failed refresh keeps the orders last read under its notice, and Retry reads them again', async () => {
    const page = await openFixture('orders-page', ordersAnswers);
    await page.waitForFunction(() => document.querySelectorAll('.orders-page__rows button').length === 5, { timeout: WAIT_MS });
    await page.evaluate(() => { window.__failures.list_orders = { kind: 'internal', message: 'database is locked' }; });
    // Not every event touches the list: a settings change reads nothing.
    const before = await calls(page, 'list_orders');
    await ordersEvent(page, { type: 'config.updated', payload: {} });
    await ordersEvent(page, { type: 'tender.applied', orderId: 'o120', payload: {} });
    await page.waitForSelector('.orders-page__notice', { timeout: WAIT_MS });
    assert.equal(await calls(page, 'list_orders'), before + 1);
    assert.equal(await page.$eval('.orders-page__notice', (n) => [n.getAttribute('role'), n.querySelector('p').textContent].join(' ')),
      'alert Could not load orders — check the connection and try again');
    assert.equal((await shownRows(page)).length, 5);
    await page.evaluate((rows) => { delete window.__failures.list_orders; window.__answers.list_orders = rows; }, todaysOrders.slice(0, 2));
    await clickButton(page, 'Retry');
    await page.waitForFunction(() => !document.querySelector('.orders-page__notice'), { timeout: WAIT_MS });
    assert.deepEqual(await shownRows(page), ['#12', '#112']);
    await page.close();
  });
}
// The floor, the rail and the business-day chip.
{
  const minutesAgo = (m) => new Date(Date.now() - m * 60_000 - 1000).toISOString();
  const row = (id, tableId, guestCount, openedAt) => ({ id, status: 'open', tableId, tabName: null, guestCount, openedAt, totalMinor: 0, itemCount: 0, servedByStaffId: 'ana' });
  const floorAnswers = (orders) => ({
    get_device_profile: { role: 'master', deviceId: 'd1' },
    get_permissions: [],
    report_presence: null,
    list_orders: orders,
    list_offline_orders: [],
  });
  const venue = {
    'service.manualOrderTypes': '["dine_in"]',
    'orders.askGuestCount': 'true',
  };
  // The plan as the engine answers it: tables stored without a place go on the zone's grid.
  const read = {
    'floor.enabled': true,
    tables: [1, 2, 3, 4].map((i) => ({ id: `t-${i}`, name: `Table ${i}`, zone: '', seats: 4, active: true, shape: 'rect', x: 4 + (i - 1) * 13, y: 4, w: 10, h: 9, rotation: 0 })),
    'service.manualOrderTypes': ['dine_in'],
    'orders.askGuestCount': true,
  };
  const openFloor = (orders) => openFixture('floor', floorAnswers(orders), {}, {
    before: (page) => page.evaluateOnNewDocument((v, r) => { window.__venueConfig = v; window.__settingsRead = r; }, venue, read),
  });
  // A table, once the floor's styles and colours are in (the sources' styles arrive after the markup).
  const table = async (page, name) => {
    const button = await page.waitForSelector(`button[aria-label="${name}"]`, { timeout: WAIT_MS });
    await page.waitForFunction((b) => getComputedStyle(b).position === 'absolute' &&
      getComputedStyle(document.documentElement).getPropertyValue('--color-status-danger-fg') !== '', { timeout: WAIT_MS }, button);
    return button;
  };

  await check('the floor turns a table amber at 90 minutes and colours two parties on its chairs', async () => {
    const page = await openFloor([row('a', 't-2', 3, minutesAgo(5)), row('b', 't-2', 2, minutesAgo(6)), row('c', 't-3', 2, minutesAgo(89)), row('d', 't-4', 2, minutesAgo(90))]);
    await table(page, 'Table 4');
    const look = (name) => page.$eval(`button[aria-label="${name}"]`, (b) => [[...b.classList].filter((c) => /--(busy|long)$/.test(c)), getComputedStyle(b).borderTopColor]);
    const [[green], [amber]] = [await look('Table 3'), await look('Table 4')];
    assert.deepEqual([green, amber], [['floor-table--busy'], ['floor-table--long']]);
    assert.notEqual((await look('Table 3'))[1], (await look('Table 4'))[1]);
    const chairs = await page.$$eval('button[aria-label="Table 2"] .floor-chair', (all) => all.map((c) => getComputedStyle(c).backgroundColor));
    const [blue, purple] = ['rgb(59, 130, 246)', 'rgb(168, 85, 247)'];
    assert.deepEqual(chairs, [blue, blue, blue, purple]);
    const over = await page.$eval('button[aria-label="Table 2"] .floor-face__over', (e) => [e.textContent, getComputedStyle(e).color, getComputedStyle(e.parentElement).color]);
    assert.equal(over[0], '5/4');
    assert.notEqual(over[1], over[2]);
    assert.deepEqual(await smallTargets(page), []);
    await page.close();
  });

  await check('a tap 349 ms after a pinch is ignored and one at 400 ms opens the table', async () => {
    const page = await openFloor([]);
    await table(page, 'Table 1');
    const pinch = (type, spread) => page.evaluate((t, d) => {
      const scroller = document.querySelector('.floor__scroller');
      const touch = (id, x) => new Touch({ identifier: id, target: scroller, clientX: x, clientY: 300 });
      const touches = t === 'touchend' ? [] : [touch(1, 400 - d), touch(2, 400 + d)];
      scroller.dispatchEvent(new TouchEvent(t, { touches, changedTouches: touches, bubbles: true, cancelable: true }));
    }, type, spread);
    const at = (ms) => page.evaluate((t) => { window.__floorClock.now = () => t; }, ms);
    await at(1000);
    await pinch('touchstart', 50);
    await pinch('touchmove', 75);
    await page.waitForFunction(() => document.querySelector('output').textContent === '150%');
    await pinch('touchend', 0);
    await at(1349);
    await (await table(page, 'Table 1')).click();
    // A tap acts within its own event; two frames later nothing has opened.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await page.$('[role="dialog"]'), null);
    await at(1400);
    await (await table(page, 'Table 1')).click();
    await page.waitForFunction(() => document.querySelector('[role="dialog"] h2')?.textContent === 'New order — Table 1', { timeout: WAIT_MS });
    await page.close();
  });

  await check('the rail reads an earlier day\'s register, and "Open" at the next register event', async () => {
    const page = await openFixture('rail', {
      ...floorAnswers([]),
      get_business_date: '2026-12-18',
      get_register: { businessDate: '2026-12-17' },
      get_roles: [{ role: 'owner', bundle: 'full', grants: [], label: 'Owner' }],
    }, {}, { before: (p) => p.evaluateOnNewDocument(() => { window.__venueConfig = {}; }) });
    const register = () => page.$eval('a[href="/register"]', (a) => a.innerText.replace(/\s+/g, ' ').trim());
    await page.waitForFunction(() => document.querySelector('a[href="/register"]')?.innerText.includes('Earlier day'), { timeout: WAIT_MS });
    await page.evaluate(() => {
      window.__answers.get_register = { businessDate: '2026-12-18' };
      window.__corvantoEvent('corvanto://event', { type: 'register.opened', payload: {} });
    });
    await page.waitForFunction(() => document.querySelector('a[href="/register"]')?.innerText.includes('Open'), { timeout: WAIT_MS });
    assert.equal(await register(), 'Register Open');
    assert.equal(await page.$eval('#app-rail', (r) => r.innerText.includes('Owner')), true);
    await page.close();
  });

  await check('without a camera the scanner sheet says so and offers the typed code', async () => {
    const page = await openFixture('camera-scanner', {});
    await page.waitForFunction(() => document.body.innerText.includes('The camera could not be opened, so type the code instead.'), { timeout: 30000 });
    assert.equal(await page.evaluate(() => document.querySelector('input[aria-label="Barcode"]')?.offsetWidth > 0), true);
    await clickButton(page, 'Find');
    await page.close();
  });

  await check('a fake camera filming an EAN-13 then a QR code: each taken, the EAN again only after 1.5 s', async () => {
    // The film is written here, its codes drawn by the scanner's own EAN-13 writer and by the
    // qrcode package, and Chromium plays it as the camera.
    // The scanner's own code, run here: a development server without a page, for this one module.
    const vite = await createVite({
      configFile: './vite.config.ts',
      server: { middlewareMode: true, hmr: false, ws: false },
      optimizeDeps: { noDiscovery: true, include: [] },
      appType: 'custom',
      logLevel: 'error',
    });
    const { selfTestFrame } = await vite.ssrLoadModule('/src/handheld/scanner.ts').finally(() => vite.close());
    const [W, H] = [640, 480];
    const place = (grey, w, h) => {
      const frame = Buffer.alloc(W * H, 255);
      const [x0, y0] = [(W - w) >> 1, (H - h) >> 1];
      for (let y = 0; y < h; y += 1) for (let x = 0; x < w; x += 1) frame[(y0 + y) * W + x0 + x] = grey[y * w + x];
      return frame;
    };
    const ean = selfTestFrame('4006381333931');
    const eanGrey = Uint8Array.from({ length: ean.width * ean.height }, (_, i) => ean.data[i * 4]);
    const qr = QRCode.create('https://example.test/item/42', { errorCorrectionLevel: 'M' });
    const [n, scale, quiet] = [qr.modules.size, 8, 4];
    const side = (n + 2 * quiet) * scale;
    const qrGrey = Uint8Array.from({ length: side * side }, (_, i) => {
      const [mx, my] = [Math.floor((i % side) / scale) - quiet, Math.floor(Math.floor(i / side) / scale) - quiet];
      return mx >= 0 && my >= 0 && mx < n && my < n && qr.modules.get(my, mx) ? 0 : 255;
    });
    const chroma = Buffer.alloc((W * H) / 2, 128);
    const frames = [...Array(30).fill(place(eanGrey, ean.width, ean.height)), ...Array(30).fill(place(qrGrey, side, side))];
    const film = join(fixtureDir, 'codes.y4m');
    await writeFile(film, Buffer.concat([Buffer.from(`YUV4MPEG2 W${W} H${H} F10:1 Ip A1:1 C420jpeg\n`), ...frames.flatMap((f) => [Buffer.from('FRAME\n'), f, chroma])]));
    const filming = await puppeteer.launch({
      executablePath: browserPath,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', `--use-file-for-fake-video-capture=${film}`],
    });
    try {
      const page = await filming.newPage();
      await page.setViewport({ width: 390, height: 844 });
      await page.evaluateOnNewDocument(bridgeScript({}, {}, [], {}));
      await page.goto(`${sourcesOrigin}/screens/fixture.html?component=camera-scanner`, { waitUntil: 'load', timeout: LOAD_MS });
      await page.waitForFunction(() => {
        const codes = window.__codes ?? [];
        return codes.filter((c) => c.code === '4006381333931').length >= 2 && codes.some((c) => c.code === 'https://example.test/item/42');
      }, { timeout: 30000, polling: 100 });
      const codes = await page.evaluate(() => window.__codes);
      const eans = codes.filter((c) => c.code === '4006381333931').map((c) => c.at);
      // Held in view the whole time, the code is taken again no sooner than 1.5 s after. The page
      // stamps a code when it is handed it, after the beep and the box are drawn, which under load
      // can take one code longer than the next while the scanner decides on its own clock (a stamp
      // 126 ms late was seen on a loaded machine): 300 ms of that is allowed, which still tells a
      // filter of a second or none (a code not held back comes again with the next frame, 200 ms on).
      for (let i = 1; i < eans.length; i += 1) assert.ok(eans[i] - eans[i - 1] >= 1200, `taken ${eans[i] - eans[i - 1]} ms apart`);
      assert.equal(await page.evaluate(() => document.querySelector('.handheld__camera-box')?.offsetWidth > 0), true);
      assert.equal(await page.evaluate(() => document.body.innerText.includes('could not be opened')), false);
      await page.close();
    } finally {
      await filming.close();
    }
  });

  await check('at 00:30 with the day rolling over at 4 the chip names the day before', async () => {
    const page = await openFixture('business-day-chip', { read_settings: { 'businessDate.rolloverHour': 4 } }, {}, { before: (p) => p.evaluateOnNewDocument(() => { window.__venueConfig = {}; }) });
    const chip = await page.waitForSelector('.badge', { timeout: WAIT_MS });
    await page.waitForFunction(() => document.querySelector('.badge').title.includes('4:00'), { timeout: WAIT_MS });
    assert.match(await chip.evaluate((c) => c.textContent), /^Business day · (18\.12\.2026|2026-12-18|12\/18\/2026)$/);
    await page.close();
  });
}
await browser.close();
server.close();
sources.close();
await rm(fixtureDir, { recursive: true, force: true });
