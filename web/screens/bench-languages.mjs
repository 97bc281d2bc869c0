// The translation tables' cost at start and at a change of language, with every one of the 30
// other tables full (English's 5,800 texts, each changed) against the same module whose 30 other
// tables are emptied. Bundled as the page's build bundles it (each table its own chunk); each round
// imports a fresh copy of the module and its chunks (its own i18next), so a start and a first
// change are timed whole.
// - start: the module set up and its texts looked up in English (the starting language of a new
//   device), full against emptied; and a start in German, which pays for German's table;
// - change: a language not spoken before chosen and 400 texts looked up (a till's repaint of its
//   texts), against a change back to one already spoken with the same lookups.
// Not a test: it prints the medians of RUNS rounds and their ratios.
//
// Usage: node screens/bench-languages.mjs [RUNS]   (from the web folder)
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { build } from 'esbuild';

const RUNS = Number(process.argv[2] ?? 30);
const english = readFileSync(resolve('src/i18n/locales/en.json'), 'utf8');
// A full table: English's keys, every text changed, as a translated table would be.
const full = (code) => JSON.stringify(JSON.parse(english, (key, value) => (typeof value === 'string' ? `${code} ${value}` : value)));

const scratch = mkdtempSync(join(tmpdir(), 'bench-languages-'));
try {
  const bundles = {};
  for (const variant of ['full', 'emptied']) {
    const tables = {
      name: 'tables',
      setup(b) {
        b.onResolve({ filter: /\/locales\/[a-z]{2}\.json\?raw$/ }, (args) => ({ path: args.path.replace(/^.*\/locales\//, ''), namespace: 'table' }));
        b.onLoad({ filter: /.*/, namespace: 'table' }, (args) => {
          const code = args.path.slice(0, 2);
          const text = code === 'en' ? english : variant === 'full' ? full(code) : '{}';
          return { contents: `export default ${JSON.stringify(text)};`, loader: 'js' };
        });
      },
    };
    const outdir = join(scratch, variant);
    await build({ entryPoints: { i18n: resolve('src/i18n/i18n.ts') }, bundle: true, splitting: true, format: 'esm', platform: 'node', outdir, logLevel: 'error', plugins: [tables] });
    bundles[variant] = outdir;
  }
  // 400 keys of the screens, as a till's texts.
  const dotted = [];
  const walk = (node, path) => {
    for (const [name, value] of Object.entries(node)) {
      if (dotted.length >= 400) return;
      if (typeof value === 'string') dotted.push(`${path}${name}`);
      else walk(value, `${path}${name}.`);
    }
  };
  walk(JSON.parse(english).corvanto, 'corvanto.');
  const repaint = (translate) => dotted.reduce((n, key) => n + translate(key).length, 0);

  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const starts = { full: [], emptied: [], german: [] };
  const changes = { fresh: [], known: [] };
  for (let round = 0; round < RUNS; round++) {
    for (const variant of round % 2 === 0 ? ['full', 'emptied'] : ['emptied', 'full']) {
      const copy = join(scratch, `${variant}-${round}`);
      cpSync(bundles[variant], copy, { recursive: true });
      const began = performance.now();
      const i18n = await import(pathToFileURL(join(copy, 'i18n.js')).href);
      repaint(i18n.translate);
      starts[variant].push(performance.now() - began);
      if (variant !== 'full') continue;
      const german = join(scratch, `german-${round}`);
      cpSync(bundles.full, german, { recursive: true });
      const at0 = performance.now();
      const second = await import(pathToFileURL(join(german, 'i18n.js')).href);
      await second.changeLanguage('de');
      repaint(second.translate);
      starts.german.push(performance.now() - at0);
      await i18n.changeLanguage('de');
      let at = performance.now();
      await i18n.changeLanguage('fr');
      repaint(i18n.translate);
      changes.fresh.push(performance.now() - at);
      at = performance.now();
      await i18n.changeLanguage('de');
      repaint(i18n.translate);
      changes.known.push(performance.now() - at);
    }
  }
  const r = (x) => Math.round(x * 1000) / 1000;
  const figures = {
    startFullMs: r(median(starts.full)), startEmptiedMs: r(median(starts.emptied)), startGermanMs: r(median(starts.german)),
    changeFreshMs: r(median(changes.fresh)), changeKnownMs: r(median(changes.known)),
  };
  console.log(JSON.stringify({ ...figures, startRatio: r(figures.startFullMs / figures.startEmptiedMs), changeRatio: r(figures.changeFreshMs / figures.changeKnownMs) }));
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
