// Checks the built page shell and the crash screen in Debian's headless Chromium, driven by
// puppeteer-core (which uses the installed browser and downloads none). The page is served from
// the dist folder by a small static server on loopback; a stand-in for the desktop shell's bridge
// answers the page's calls.
//
// Usage: node screens/check-screens.mjs DIST [CHROMIUM]
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const dist = process.argv[2];
const browserPath = process.argv[3] ?? '/usr/bin/chromium';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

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

// The bridge stand-in: answers from `answers` by command name, records every call.
function bridgeScript(answers, bootPaint) {
  return `
    ${bootPaint ? `localStorage.setItem('boot_paint', ${JSON.stringify(JSON.stringify(bootPaint))});` : ''}
    window.__calls = [];
    window.__answers = ${JSON.stringify(answers)};
    window.__failures = {};
    window.webkit = { messageHandlers: { corvanto: { postMessage: async (m) => {
      window.__calls.push(m);
      if (m.cmd === 'plugin:log|log') return { ok: true, value: null };
      if (m.cmd in window.__failures) return { ok: false, value: window.__failures[m.cmd] };
      return m.cmd in window.__answers
        ? { ok: true, value: window.__answers[m.cmd] }
        : { ok: false, value: 'Command ' + m.cmd + ' not found' };
    } } } };`;
}

const browser = await puppeteer.launch({
  executablePath: browserPath,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});

async function open({ answers, scheme = 'light', bootPaint }) {
  const page = await browser.newPage();
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
  await page.evaluateOnNewDocument(bridgeScript(answers, bootPaint));
  await page.goto(`${origin}/orders/12`, { waitUntil: 'load' });
  return page;
}

const stats = { dbFile: 'corvanto.db', counts: { orders: 3, events: 12 } };
const failures = [];
async function check(name, body) {
  try {
    await body();
    console.log(`ok   ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`FAIL ${name}: ${error.message}`);
  }
}

try {
  await check('the page shell mounts the first screen and takes the splash away', async () => {
    const page = await open({ answers: { host_platform: 'linux', database_stats: stats } });
    await page.waitForFunction(() => !document.getElementById('boot-splash'), { timeout: 5000 });
    const text = await page.$eval('#root', (root) => root.textContent);
    assert.match(text, /Corvanto POS/);
    assert.match(text, /corvanto\.db on linux: 3 orders, 12 events/);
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
    const page = await open({
      answers: { host_platform: 'linux', database_stats: stats },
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
    // Statistics without counts make the first screen throw while it draws.
    const page = await open({ answers: { host_platform: 'linux', database_stats: { dbFile: 'x', counts: null } } });
    await page.waitForSelector('.crash-screen--app', { timeout: 5000 });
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
    const page = await open({ answers: { host_platform: 'linux' } });
    await page.waitForSelector('[data-load-failed="failed"]', { timeout: 5000 });
    const notice = await page.$eval('[data-load-failed]', (n) => [n.getAttribute('role'), n.querySelector('h2').textContent, n.querySelector('.error-text').textContent]);
    assert.deepEqual(notice, ['alert', 'The database statistics could not be read', 'Command database_stats not found']);
    const logged = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'plugin:log|log').map((c) => c.payload.message));
    assert.ok(logged.includes('[read failed] database statistics: Command database_stats not found'), JSON.stringify(logged));
    await page.evaluate((s) => { window.__answers.database_stats = s; }, stats);
    await page.click('[data-load-failed] button');
    await page.waitForSelector('.home__stats', { timeout: 5000 });
    assert.equal(await page.$('[data-load-failed]'), null);
    await page.close();
  });

  await check('a long failure is folded, its details open with the JSON re-indented', async () => {
    const page = await open({ answers: { host_platform: 'linux' } });
    const long = 'the master answered something this terminal cannot use: '.repeat(3) + '{"code":"STALE","seq":41}';
    await page.evaluate((m) => { window.__failures.database_stats = { kind: 'internal', message: m }; }, long);
    // Whatever the first read met, the retry meets the long failure.
    await page.waitForSelector('[data-load-failed]', { timeout: 5000 });
    await page.click('[data-load-failed] > button');
    await page.waitForSelector('.error-text--long', { timeout: 5000 });
    await page.click('.error-text--long > button');
    const shown = await page.$eval('.error-text__dialog', (d) => [d.open, d.querySelector('h2').textContent, d.querySelector('pre').textContent]);
    assert.equal(shown[0], true);
    assert.equal(shown[1], 'Error details');
    assert.ok(shown[2].endsWith('{\n  "code": "STALE",\n  "seq": 41\n}'), shown[2]);
    await page.close();
  });
} finally {
  await browser.close();
  server.close();
}

if (failures.length) {
  console.log(`${failures.length} screen check(s) failed`);
  process.exit(1);
}
