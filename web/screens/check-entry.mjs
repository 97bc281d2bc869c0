// Fails the build when the entry chunk carries what must load on first use only: the calendar
// component and the date library's locales.
// Usage: node screens/check-entry.mjs DIST
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';

const dist = process.argv[2] ?? 'dist';
const html = await readFile(join(dist, 'index.html'), 'utf8');
const entry = /<script type="module"[^>]*src="\/?([^"]+)"/.exec(html)?.[1];
if (!entry) {
  console.error('check-entry: no entry script in index.html');
  process.exit(1);
}
const code = await readFile(join(dist, entry), 'utf8');
const markers = [
  ['calendar component', /month_grid/],
  ['date locale', /lessThanXSeconds/],
];
const found = markers.filter(([, pattern]) => pattern.test(code)).map(([name]) => name);
if (found.length) {
  console.error(`check-entry: the entry chunk ${entry} holds ${found.join(' and ')}`);
  process.exit(1);
}
