// The kiosk's menu rules over a large catalog: 5,000 items in 200 sections (40 top-level ones
// with four nested each), 500 hidden keys, 8 collections of 32 items and 8 picks. Each of
// `kioskCategories` and `kioskPicks` is timed against one plain walk that counts the same
// catalog's items, the median of RUNS rounds each, and printed with its ratio; so is the first
// call on a freshly read catalog. Not a test: it prints the figures and their ratios.
//
// Usage: node screens/bench-kiosk-menu.mjs [RUNS]   (from the web folder)
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { build } from 'esbuild';

const RUNS = Number(process.argv[2] ?? 200);
// Bundled as the page's build bundles it: the development server's module wrappers would make
// every call across modules a property read, and time those instead of the rules.
const scratch = mkdtempSync(join(tmpdir(), 'bench-kiosk-'));
try {
  const entry = join(scratch, 'entry.ts');
  writeFileSync(entry, `export { kioskCategories, kioskPicks } from ${JSON.stringify(resolve('src/kiosk/menu.ts'))};\nexport { readCatalogDocument } from ${JSON.stringify(resolve('src/order/catalog/catalog.ts'))};\n`);
  const bundle = join(scratch, 'menu.mjs');
  await build({ entryPoints: [entry], bundle: true, format: 'esm', platform: 'neutral', outfile: bundle, logLevel: 'error' });
  const { kioskCategories, kioskPicks, readCatalogDocument } = await import(pathToFileURL(bundle).href);

  const SECTIONS = 200;
  const PER_SECTION = 25;
  const tops = Array.from({ length: SECTIONS / 5 }, (_, t) => t);
  const section = (n) => ({
    id: `s${n}`, title: { en: `Section ${n}` },
    items: Array.from({ length: PER_SECTION }, (_, i) => ({ id: `i${n}-${i}`, name: { en: `Item ${n}-${i}` }, priceMinor: 100 + i, ...(i === 7 ? { minimumAge: 18 } : {}) })),
  });
  const doc = { brands: [{ brand: 'main', sections: tops.map((t) => ({ ...section(t * 5), sections: [1, 2, 3, 4].map((k) => ({ ...section(t * 5 + k), sections: [] })) })) }] };
  const catalog = readCatalogDocument(doc);
  const key = (n, i) => `main/i${n}-${i}`;
  // 500 hidden keys: ten sections and 490 items spread over the others.
  const hidden = { categories: Array.from({ length: 10 }, (_, k) => `main/s${k * 17 + 3}`), items: Array.from({ length: 490 }, (_, k) => key((k * 7) % SECTIONS, k % PER_SECTION)) };
  const collections = Array.from({ length: 8 }, (_, c) => ({ id: `c${c}`, title: { en: `Collection ${c}` }, items: Array.from({ length: 32 }, (_, k) => key((c * 25 + k * 3) % SECTIONS, (k + c) % PER_SECTION)) }));
  const featured = Array.from({ length: 8 }, (_, k) => key(k * 23, k));
  const menu = { hidden, featured, suggestions: [], collections, collectionsOnly: false };

  const plainWalk = () => {
    let n = 0;
    const walk = (sections) => {
      for (const s of sections) {
        for (const item of s.items) if (item) n += 1;
        walk(s.sections);
      }
    };
    for (const b of catalog) walk(b.sections);
    return n;
  };
  const median = (run) => {
    const times = [];
    let sink = 0;
    for (let r = 0; r < RUNS; r += 1) {
      const start = process.hrtime.bigint();
      const out = run();
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
      sink += typeof out === 'number' ? out : out.length;
    }
    times.sort((a, b) => a - b);
    return { ms: times[Math.floor(times.length / 2)], sink };
  };
  // A warm-up round each, so neither side pays the compiler's first pass.
  for (let r = 0; r < 20; r += 1) {
    plainWalk();
    kioskCategories(catalog, menu);
    kioskPicks(catalog, menu);
  }
  const walk = median(plainWalk);
  const categories = median(() => kioskCategories(catalog, menu));
  const picks = median(() => kioskPicks(catalog, menu));
  // The first call on a catalog also works out the catalog's own part, once for that catalog.
  const firstTimes = [];
  for (let r = 0; r < Math.min(RUNS, 50); r += 1) {
    const fresh = readCatalogDocument(doc);
    const start = process.hrtime.bigint();
    kioskCategories(fresh, menu);
    firstTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  firstTimes.sort((a, b) => a - b);
  const first = firstTimes[Math.floor(firstTimes.length / 2)];
  const items = plainWalk();
  const round = (x) => Math.round(x * 1000) / 1000;
  console.log(JSON.stringify({
    items, sections: SECTIONS, hiddenKeys: hidden.categories.length + hidden.items.length, runs: RUNS,
    walkMs: round(walk.ms), categoriesMs: round(categories.ms), picksMs: round(picks.ms),
    categoriesRatio: round(categories.ms / walk.ms), picksRatio: round(picks.ms / walk.ms),
    firstCategoriesMs: round(first), firstCategoriesRatio: round(first / walk.ms),
    shown: kioskCategories(catalog, menu).length, picked: kioskPicks(catalog, menu).length,
  }));
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
