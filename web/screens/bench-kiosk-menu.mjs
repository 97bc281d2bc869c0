// The kiosk's menu rules over a large catalog: 5,000 items in 200 sections (40 top-level ones
// with four nested each), 500 hidden keys, 8 collections of 32 items and 8 picks. Each of
// `kioskCategories` and `kioskPicks` is timed against one plain walk that counts the same
// catalog's items, the median of RUNS rounds each, and printed with its ratio: a call with the
// menu of the call before (as a screen's render makes it), a call with a new version of the menu
// (its hiding and lists new objects of the same content, as a changed setting brings), and the
// first call on a freshly read catalog. A category's groups and a collection's picks may wait for
// their first read, so a new version is also timed (in the parts' turns) with the reads a screen
// makes of it at once (every category's name and picture, one category opened) and with every
// part of it read. Not a test: it prints the figures and their ratios, and a table of where a new
// version's `kioskCategories` time goes, each part read as the difference between two calls on
// menus that differ only in that part, against a walk that builds the same shape of answer.
//
// Usage: node screens/bench-kiosk-menu.mjs [RUNS] [MENU]   (from the web folder; MENU, another
// copy of menu.ts to time, e.g. main's, in a src tree of its own; src/kiosk/menu.ts by default)
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { build } from 'esbuild';

const RUNS = Number(process.argv[2] ?? 200);
const MENU = resolve(process.argv[3] ?? 'src/kiosk/menu.ts');
// Bundled as the page's build bundles it: the development server's module wrappers would make
// every call across modules a property read, and time those instead of the rules.
const scratch = mkdtempSync(join(tmpdir(), 'bench-kiosk-'));
try {
  const entry = join(scratch, 'entry.ts');
  writeFileSync(entry, `export { kioskCategories, kioskPicks } from ${JSON.stringify(MENU)};\nexport { readCatalogDocument } from ${JSON.stringify(resolve('src/order/catalog/catalog.ts'))};\n`);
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
  // A new version of a menu: the same content in new objects, so nothing worked out for the
  // version before applies.
  const anew = (m) => ({
    ...m, hidden: { categories: [...m.hidden.categories], items: [...m.hidden.items] }, featured: [...m.featured],
    collections: m.collections.map((c) => ({ ...c, items: [...c.items] })),
  });
  // `make` runs outside the timing: the new versions are made before the clock starts.
  const median = (run, make = () => undefined) => {
    const times = [];
    let sink = 0;
    for (let r = 0; r < RUNS; r += 1) {
      const arg = make();
      const start = process.hrtime.bigint();
      const out = run(arg);
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
      sink += typeof out === 'number' ? out : out.length;
    }
    times.sort((a, b) => a - b);
    return { ms: times[Math.floor(times.length / 2)], sink };
  };
  // What a screen reads of an answer when it paints it: every category's name and picture in the
  // list, and the one opened (the first brand section here) with its groups' items.
  const painted = (m) => {
    const out = kioskCategories(catalog, m);
    let n = 0;
    for (const c of out) n += (c.title ? 1 : 0) + (c.imageUrl ? 1 : 0);
    const opened = out.find((c) => c.brand !== '');
    for (const g of opened?.groups ?? []) n += g.items.length;
    return n;
  };
  const everything = (m) => {
    let n = 0;
    for (const c of kioskCategories(catalog, m)) {
      for (const g of c.groups) n += g.items.length;
      n += c.picks?.length ?? 0;
    }
    return n;
  };
  // A warm-up round each, so neither side pays the compiler's first pass.
  for (let r = 0; r < 20; r += 1) {
    plainWalk();
    kioskCategories(catalog, menu);
    kioskPicks(catalog, menu);
    kioskCategories(catalog, anew(menu));
    kioskPicks(catalog, anew(menu));
    painted(anew(menu));
    everything(anew(menu));
  }
  const walk = median(plainWalk);
  const categories = median(() => kioskCategories(catalog, menu));
  const picks = median(() => kioskPicks(catalog, menu));
  const categoriesNew = median((m) => kioskCategories(catalog, m), () => anew(menu));
  const picksNew = median((m) => kioskPicks(catalog, m), () => anew(menu));
  // Where the time goes. Each part is the extra a menu carrying it costs over one without it.
  const noHiding = { categories: [], items: [] };
  const plainShape = () => {
    // The answer's shape alone: a category per top-level section, a group per section, the
    // prepared item lists taken as they are.
    const out = [];
    for (const b of catalog) for (const top of b.sections) {
      const groups = [];
      const add = (s, title) => {
        const items = [];
        for (const item of s.items) if (item) items.push(item);
        if (items.length > 0) groups.push({ id: s.id, title, items });
        for (const inner of s.sections) add(inner, inner.title);
      };
      add(top, null);
      out.push({ key: top.id, brand: b.brand, title: top.title, imageUrl: null, groups, withheld: 0 });
    }
    return out;
  };
  // Timed in turn within each round, so the machine's load falls on every variant alike; each
  // variant's menu a new version every round (made before its clock starts).
  const inTurn = (runs) => {
    const names = Object.keys(runs);
    const times = Object.fromEntries(names.map((n) => [n, []]));
    let sink = 0;
    for (let r = 0; r < RUNS * 2; r += 1) {
      for (const n of names) {
        const [run, base] = typeof runs[n] === 'function' ? [runs[n], null] : runs[n];
        const m = base && anew(base);
        const start = process.hrtime.bigint();
        const out = run(m);
        times[n].push(Number(process.hrtime.bigint() - start) / 1e6);
        sink += typeof out === 'number' ? out : out.length;
      }
    }
    return Object.fromEntries(names.map((n) => {
      const sorted = times[n].sort((a, b) => a - b);
      return [n, { ms: sorted[Math.floor(sorted.length / 2)], sink }];
    }));
  };
  const t = inTurn({
    walk: plainWalk,
    full: [(m) => kioskCategories(catalog, m), menu],
    bare: [(m) => kioskPicks(catalog, m), { ...menu, hidden: noHiding, featured: [] }],
    overlay: [(m) => kioskPicks(catalog, m), { ...menu, featured: [] }],
    sectionsOnly: [(m) => kioskCategories(catalog, m), { ...menu, hidden: noHiding, collections: [] }],
    hiddenSections: [(m) => kioskCategories(catalog, m), { ...menu, hidden: { categories: hidden.categories, items: [] }, collections: [] }],
    hiddenAll: [(m) => kioskCategories(catalog, m), { ...menu, collections: [] }],
    collectionsOnly: [(m) => kioskCategories(catalog, m), { ...menu, collectionsOnly: true }],
    shape: plainShape,
    painted: [painted, menu],
    everything: [everything, menu],
  });
  const { bare, overlay, sectionsOnly, hiddenSections, hiddenAll, shape } = t;
  const parts = {
    // Allocating the per-call marks (shown sections, hidden items) over an empty hiding.
    marks: bare.ms,
    // Laying the 500 hidden keys over the catalog's prepared part.
    hidingOverlay: overlay.ms - bare.ms,
    // The sections' walk and the answer's objects with nothing hidden.
    sectionsWalk: sectionsOnly.ms - bare.ms,
    // The same walk building the same shape by hand, for comparison.
    plainShape: shape.ms,
    // Ten hidden sections (and the 40 below them) skipped.
    hiddenSections: hiddenSections.ms - sectionsOnly.ms,
    // Sections holding a hidden item copied (nothing where the lists wait for their first read).
    hiddenItemsCopied: hiddenAll.ms - hiddenSections.ms - (overlay.ms - bare.ms),
    // The 8 collections of 32 looked up and ordered.
    collections: t.full.ms - hiddenAll.ms,
    collectionsAlone: t.collectionsOnly.ms - overlay.ms,
  };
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
    categoriesNewMs: round(categoriesNew.ms), picksNewMs: round(picksNew.ms),
    categoriesNewRatio: round(categoriesNew.ms / walk.ms), picksNewRatio: round(picksNew.ms / walk.ms),
    firstCategoriesMs: round(first), firstCategoriesRatio: round(first / walk.ms),
    partsWalkMs: round(t.walk.ms), partsCategoriesMs: round(t.full.ms),
    // A new version's categories timed in turn with the walk, against it: the call alone, with
    // the screen's reads, with every part read. (The reads are timed in turn only: a phase of
    // their own swung by half between runs of the same code.)
    inTurnRatio: { categoriesNew: round(t.full.ms / t.walk.ms), painted: round(t.painted.ms / t.walk.ms), everything: round(t.everything.ms / t.walk.ms) },
    partsMs: Object.fromEntries(Object.entries(parts).map(([k, v]) => [k, round(v)])),
    partsRatio: Object.fromEntries(Object.entries(parts).map(([k, v]) => [k, round(v / t.walk.ms)])),
    shown: kioskCategories(catalog, menu).length, picked: kioskPicks(catalog, menu).length,
  }));
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
