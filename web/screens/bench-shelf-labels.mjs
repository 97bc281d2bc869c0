// The label service's pass over LABELS bound labels that all show their current price (so the
// pass pushes nothing), against its bare reads: the bindings, every brand's catalog and the loop
// state's load and save. The reads are answered from the very JSON texts the engine answers with
// (the bindings list, the catalog document, the stored loop state), parsed as the bridge parses
// them; the loop state is loaded and saved as the program does, through the device's store and a
// stand-in shell that writes each message out as JSON, as the shell does. The bare side parses the
// same texts and writes the loop state's text once, and nothing else. Each side is the median of RUNS rounds, in turns. Not a test: it prints the figures and
// their ratio, and a table of where the pass's own time goes.
//
// Under `node --expose-gc` each timed side starts from a collected heap: the two sides alternate,
// so otherwise one side's garbage is collected inside the other's time, which moves the ratio by
// more than a change of the pass's own work does.
//
// Usage: node [--expose-gc] screens/bench-shelf-labels.mjs [RUNS [LABELS]]   (from the web folder)
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { build } from 'esbuild';

const RUNS = Number(process.argv[2] ?? 30);
const LABELS = Number(process.argv[3] ?? 2000);
const scratch = mkdtempSync(join(tmpdir(), 'bench-labels-'));
try {
  // Bundled as the page's build bundles it.
  const entry = join(scratch, 'entry.ts');
  writeFileSync(entry, [
    `export { runPass, readLoopState, LOOP_KEY, RESEND_KEY } from ${JSON.stringify(resolve('src/shelf-labels/loop.ts'))};`,
    `export { faceSource, menuPictures } from ${JSON.stringify(resolve('src/shelf-labels/face-source.ts'))};`,
    `export { loadLoopValue, saveLoopValue } from ${JSON.stringify(resolve('src/shelf-labels/loop.ts'))};`,
    '',
  ].join('\n'));
  const bundle = join(scratch, 'labels.mjs');
  await build({ entryPoints: [entry], bundle: true, format: 'esm', platform: 'neutral', outfile: bundle, logLevel: 'error' });
  const { runPass, LOOP_KEY, RESEND_KEY, faceSource, loadLoopValue, saveLoopValue } = await import(pathToFileURL(bundle).href);

  // One brand of LABELS items in 40 sections, each item bound to one label.
  const SECTIONS = 40;
  const perSection = Math.ceil(LABELS / SECTIONS);
  const doc = {
    brands: [{
      brand: 'main',
      sections: Array.from({ length: SECTIONS }, (_, s) => ({
        id: `s${s}`, title: { en: `Section ${s}` }, sections: [],
        items: Array.from({ length: perSection }, (_, i) => ({
          id: `i${s}-${i}`, name: { en: `Item ${s}-${i}` }, description: { en: 'A product on the shelf' },
          priceMinor: 100 + i, taxRate: 'std', itemCode: String(10000 + s * perSection + i),
          barcodes: [{ kind: 'gtin', code: String(4000000000000 + s * perSection + i) }],
          ...(i % 5 === 0 ? { soldBy: 'kg', netWeightGrams: 500 } : {}),
        })),
      })),
    }],
  };
  const catalogText = JSON.stringify(doc);
  // The catalog's text as the bridge hands it over: a string of its own at every read, so a pass
  // that compares it with the last pass's compares its characters.
  const catalogTexts = [catalogText, JSON.parse(JSON.stringify(catalogText))];
  let catalogReads = 0;
  const items = doc.brands[0].sections.flatMap((s) => s.items).slice(0, LABELS);
  const bindingsText = JSON.stringify(items.map((item, n) => ({
    connectionId: 'esl', code: `L${String(n).padStart(5, '0')}`, brand: 'main', itemId: item.id,
    layoutId: n % 3 === 0 ? 'big-price' : 'standard', boundAt: '2026-12-30T08:00:00Z', boundByStaffId: 'ana',
  })));
  const model = { id: 'm29', name: '2.9 inch', widthPx: 296, heightPx: 128, inks: ['#000000', '#ffffff', '#ff0000'], colorMode: 3 };
  const connection = { id: 'esl', type: 'cloud', name: 'Shop floor', settings: { server: 'https://labels.test', account: 'a', storeId: '5' } };
  const read = { 'venue.currency': 'EUR', 'venue.currencyDigits': 2, 'catalog.languages': ['en'], 'venue.country': 'DE' };
  const clock = Date.parse('2026-12-30T09:00:00Z');

  // The device's store as the shell keeps it: each value as the JSON text the shell wrote of it.
  const stored = new Map();
  globalThis.webkit = { messageHandlers: { corvanto: { postMessage: async (message) => {
    const { cmd, payload } = message;
    if (cmd === 'plugin:store|get') return stored.has(payload.key) ? `{"ok":true,"value":${stored.get(payload.key)}}` : '{"ok":true,"value":null}';
    if (cmd === 'plugin:store|set') stored.set(payload.key, JSON.stringify(payload.value));
    return '{"ok":true,"value":null}';
  } } } };
  let pushes = 0;
  const driver = {
    describe: async (codes) => codes.map((code) => ({ code, modelId: model.id, online: true, inThisStore: true, battery: 90 })),
    modelOf: async () => model,
    show: async () => ({ pushId: `bp-${(pushes += 1)}` }),
    clear: async () => undefined,
    outcomes: async (cursor) => {
      // Every push of the laying-down passes reported delivered; none after.
      const outcomes = [];
      const from = cursor === null ? 0 : Number(cursor);
      for (let p = from + 1; p <= pushes; p += 1) outcomes.push({ pushId: `bp-${p}`, code: '', state: 'delivered', at: new Date(clock).toISOString() });
      return { outcomes, cursor: String(pushes) };
    },
  };
  const deps = {
    now: () => clock,
    load: loadLoopValue,
    save: saveLoopValue,
    moduleOn: async () => true,
    connections: async () => [connection],
    bindings: async () => JSON.parse(bindingsText),
    faces: async () => {
      const menus = new Map();
      const texts = new Map();
      const text = catalogTexts[(catalogReads += 1) % 2];
      for (const entry of JSON.parse(text).brands) {
        menus.set(entry.brand, entry.sections);
        texts.set(entry.brand, text);
      }
      return faceSource({ read, menus, texts, complete: true, stock: new Map(), held: new Set(), now: new Date(clock), channel: 'take_away' });
    },
    style: async () => ({}),
    designs: async () => ({}),
    businessDate: async () => '2026-12-30',
    driver: async () => ({ driver, fingerprint: 'f' }),
    draw: async () => new Uint8Array(8),
    publish: async (standing) => void JSON.stringify(standing),
    log: () => undefined,
  };
  // Laying down: the first pass learns the models and pushes every label, the second reads them
  // delivered; from then on every label is current.
  await runPass(deps);
  await runPass(deps);
  const laidDown = await runPass(deps);
  const current = Object.values(laidDown.labels).filter((rec) => rec.standing === 'current').length;
  if (current !== LABELS) throw new Error(`${current} of ${LABELS} labels current after laying down`);
  const pushed = pushes;

  const bare = async () => {
    const bindings = JSON.parse(bindingsText);
    const catalog = JSON.parse(catalogText);
    const loop = JSON.parse(stored.get(LOOP_KEY));
    stored.set(LOOP_KEY, JSON.stringify(loop));
    return bindings.length + catalog.brands.length;
  };
  const pass = () => runPass(deps);
  const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
  const timed = async (run) => {
    globalThis.gc?.();
    const start = process.hrtime.bigint();
    await run();
    return Number(process.hrtime.bigint() - start) / 1e6;
  };
  for (let r = 0; r < 5; r += 1) {
    await bare();
    await pass();
  }
  const passMs = [];
  const bareMs = [];
  for (let r = 0; r < RUNS; r += 1) {
    bareMs.push(await timed(bare));
    passMs.push(await timed(pass));
  }
  if (pushes !== pushed) throw new Error('a timed pass pushed a label');

  // Where the pass's own time goes, each part alone over the same inputs.
  const bindings = JSON.parse(bindingsText);
  const menus = new Map(JSON.parse(catalogText).brands.map((b) => [b.brand, b.sections]));
  const faces = faceSource({ read, menus, complete: true, stock: new Map(), held: new Set(), now: new Date(clock), channel: 'take_away' });
  const facesMs = [];
  for (let r = 0; r < RUNS; r += 1)
    facesMs.push(await timed(async () => {
      for (const b of bindings) faces.face(b.brand, b.itemId, { stock: true, description: true, marks: true, allergens: true, photo: false, content: false });
    }));
  // The plain texts the content keys are found by, one per label (the faces made beforehand).
  const keyInputs = bindings.map((b) => ({
    face: faces.face(b.brand, b.itemId, { stock: true, description: true, marks: true, allergens: true, photo: false, content: false }),
    model: { id: model.id, widthPx: model.widthPx, heightPx: model.heightPx }, layoutId: b.layoutId, style: {},
  }));
  const keyTextMs = [];
  for (let r = 0; r < RUNS; r += 1) keyTextMs.push(await timed(async () => { for (const k of keyInputs) JSON.stringify(k); }));
  const stateMs = [];
  for (let r = 0; r < RUNS; r += 1) stateMs.push(await timed(async () => JSON.stringify(JSON.parse(stored.get(LOOP_KEY)))));

  const figures = {
    labels: LABELS,
    runs: RUNS,
    passMs: median(passMs),
    bareReadsMs: median(bareMs),
    passRatio: median(passMs) / median(bareMs),
    cleanHeap: typeof globalThis.gc === 'function',
    parts: { facesMs: median(facesMs), keyTextsMs: median(keyTextMs), loopStateTextMs: median(stateMs), loopStateBytes: stored.get(LOOP_KEY).length },
  };
  console.log(JSON.stringify(figures));
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
