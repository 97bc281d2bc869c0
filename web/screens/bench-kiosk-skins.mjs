// The kiosk skins' two heavy readers, each against the library under it, in one run:
//  - `readKioskSkinPackage` of a package of PACKAGE_MIB (an 80 MiB film and 150 pictures, the
//    manifest naming the film, a thumbnail and 19 of the pictures) against the ZIP reader's bare
//    unpack of the same bytes (the same 1 MiB pushes, every entry's pieces kept); the film's
//    length and frame are the web view's to measure, so a probe answering at once stands in;
//    each side's peak memory is read in a process of its own (its peak resident set less its
//    resident set with the package loaded), against the package's size;
//  - `scopeKioskSkinStylesheet` of a 200 KiB stylesheet against the CSS parser's parse alone.
// Medians of RUNS rounds, in turns. Not a test: it prints the figures and their ratios.
//
// Usage: node screens/bench-kiosk-skins.mjs [RUNS [PACKAGE_MIB]]   (from the web folder)
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { build } from 'esbuild';

const child = process.argv[2] === '--child';
const RUNS = Number(child ? 1 : (process.argv[2] ?? 5));
const PACKAGE_MIB = Number(child ? 0 : (process.argv[3] ?? 200));

async function bundled(scratch) {
  const entry = join(scratch, 'entry.ts');
  writeFileSync(entry, [
    `export { readKioskSkinPackage } from ${JSON.stringify(resolve('src/kiosk/skins/package.ts'))};`,
    `export { scopeKioskSkinStylesheet } from ${JSON.stringify(resolve('src/kiosk/skins/stylesheet.ts'))};`,
    `export { builtInKioskSkin } from ${JSON.stringify(resolve('src/kiosk/look.ts'))};`,
    "export { Unzip, UnzipInflate } from 'fflate';",
    "export { parse } from 'postcss';",
    '',
  ].join('\n'));
  const out = join(scratch, 'skins.mjs');
  await build({ entryPoints: [entry], bundle: true, format: 'esm', platform: 'node', outfile: out, banner: { js: "import { createRequire as benchRequire } from 'node:module'; const require = benchRequire(import.meta.url);" }, logLevel: 'error', loader: { '.mp4': 'empty', '.webm': 'empty', '.png': 'empty', '.jpg': 'empty', '.webp': 'empty', '.svg': 'empty', '.woff2': 'empty', '.css': 'empty' }, nodePaths: [resolve('node_modules')] });
  return import(pathToFileURL(out).href);
}

const probe = async () => ({ seconds: 20, width: 1920, height: 1080 });

function bareUnpack(lib, bytes) {
  const entries = new Map();
  const unzip = new lib.Unzip((file) => {
    const chunks = [];
    file.ondata = (error, chunk, final) => {
      if (error) throw error;
      chunks.push(chunk);
      if (final) {
        const whole = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
        let at = 0;
        for (const c of chunks) {
          whole.set(c, at);
          at += c.length;
        }
        entries.set(file.name, whole);
      }
    };
    file.start();
  });
  unzip.register(lib.UnzipInflate);
  const step = 1 << 20;
  for (let at = 0; at < bytes.length; at += step) unzip.push(bytes.subarray(at, at + step), at + step >= bytes.length);
  return entries.size;
}

if (child) {
  // One side alone, for its peak memory: node bench-kiosk-skins.mjs --child BUNDLE PACKAGE read|bare
  const lib = await import(pathToFileURL(process.argv[3]).href);
  const bytes = readFileSync(process.argv[4]);
  // The high-water mark of this process's own memory (the resource usage's maximum also counts
  // the parent's, from before the program was started).
  const hwm = () => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync('/proc/self/status', 'utf8'))[1]) * 1024;
  const before = hwm();
  if (process.argv[5] === 'read') {
    const reading = await lib.readKioskSkinPackage(bytes, lib.builtInKioskSkin, probe);
    if (!reading.ok) throw new Error(JSON.stringify(reading.refusals));
  } else bareUnpack(lib, bytes);
  console.log(JSON.stringify({ riseBytes: hwm() - before }));
  process.exit(0);
}

const scratch = mkdtempSync(join(tmpdir(), 'bench-skins-'));
try {
  const lib = await bundled(scratch);
  // The package: random bytes do not deflate, so zip stores them, as it would a film or a photo.
  const root = join(scratch, 'p');
  mkdirSync(join(root, 'media'), { recursive: true });
  const random = (n, head) => {
    const out = new Uint8Array(n);
    for (let at = 0; at < n; at += 65536) crypto.getRandomValues(out.subarray(at, Math.min(n, at + 65536)));
    out.set(head);
    return out;
  };
  const PNG = [137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82];
  const MP4 = [0, 0, 0, 32, 102, 116, 121, 112, 105, 115, 111, 109, 0, 0, 2, 0];
  const filmBytes = 80 * 1024 * 1024;
  const pictureBytes = Math.floor((PACKAGE_MIB * 1024 * 1024 - filmBytes) / 150);
  writeFileSync(join(root, 'media/film.mp4'), random(filmBytes, MP4));
  for (let n = 0; n < 150; n += 1) writeFileSync(join(root, `media/p${n}.png`), random(pictureBytes, PNG));
  const items = [{ video: 'media/film.mp4' }, ...Array.from({ length: 19 }, (_, n) => ({ image: `media/p${n}.png` }))];
  writeFileSync(join(root, 'skin.json'), JSON.stringify({ contract: 1, id: 'harbour', name: 'Harbour', thumbnail: 'media/p149.png', screensaver: { items } }));
  execFileSync('zip', ['-q', '-X', '-r', join(scratch, 'skin.zip'), '.'], { cwd: root });
  rmSync(root, { recursive: true, force: true });
  const packagePath = join(scratch, 'skin.zip');
  const bytes = new Uint8Array(readFileSync(packagePath));

  const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
  const timed = async (run) => {
    const start = process.hrtime.bigint();
    await run();
    return Number(process.hrtime.bigint() - start) / 1e6;
  };
  const readMs = [];
  const unpackMs = [];
  const first = await lib.readKioskSkinPackage(bytes, lib.builtInKioskSkin, probe);
  if (!first.ok) throw new Error(`the package was refused: ${JSON.stringify(first.refusals)}`);
  for (let r = 0; r < RUNS; r += 1) {
    unpackMs.push(await timed(() => bareUnpack(lib, bytes)));
    readMs.push(await timed(() => lib.readKioskSkinPackage(bytes, lib.builtInKioskSkin, probe)));
  }
  const rise = (side) =>
    JSON.parse(execFileSync(process.execPath, [process.argv[1], '--child', join(scratch, 'skins.mjs'), packagePath, side], { encoding: 'utf8', maxBuffer: 1 << 20 })).riseBytes;
  const readRise = rise('read');
  const bareRise = rise('bare');

  // The stylesheet: rules on the named parts, just under 200 KiB.
  const parts = ['item-tile', 'item-name', 'item-price', 'category-tile', 'cart-line', 'confirm', 'sheet-title', 'option'];
  let css = '';
  for (let n = 0; ; n += 1) {
    const rule = `[data-kiosk=${parts[n % parts.length]}] { color: #${String(100000 + (n % 899999)).slice(0, 6)}; background-color: #ffffff; border-radius: ${n % 24}px; padding: 4px 8px; }\n`;
    if (css.length + rule.length > 204_800) break;
    css += rule;
  }
  const scoped = lib.scopeKioskSkinStylesheet(css, 'harbour');
  if (!scoped.ok) throw new Error(`the stylesheet was refused: ${JSON.stringify(scoped.refusals.slice(0, 3))}`);
  const cssRuns = Math.max(RUNS, 20);
  for (let r = 0; r < 5; r += 1) {
    lib.parse(css);
    lib.scopeKioskSkinStylesheet(css, 'harbour');
  }
  const parseMs = [];
  const scopeMs = [];
  for (let r = 0; r < cssRuns; r += 1) {
    parseMs.push(await timed(() => lib.parse(css)));
    scopeMs.push(await timed(() => lib.scopeKioskSkinStylesheet(css, 'harbour')));
  }

  console.log(JSON.stringify({
    packageBytes: bytes.length,
    readMs: median(readMs),
    unpackMs: median(unpackMs),
    packageRatio: median(readMs) / median(unpackMs),
    readPeakRiseBytes: readRise,
    unpackPeakRiseBytes: bareRise,
    peakPerPackage: readRise / bytes.length,
    stylesheetBytes: css.length,
    scopeMs: median(scopeMs),
    parseMs: median(parseMs),
    stylesheetRatio: median(scopeMs) / median(parseMs),
  }));
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
