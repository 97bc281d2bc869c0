// Prints the figures that say how well web/src keeps to its folders' kinds (check-folders.mjs):
// - the imports check-folders refuses (from a lower kind up, or past a feature's index);
// - the two-way ties between shared folders (A imports B and B imports A), which make a layer of two;
// - the top-level folders of each kind, and the biggest folders in lines of product code;
// - where the settings tabs live: which folder holds the file of each tab the settings frame mounts.
// Usage: node screens/folder-figures.mjs [SRC]
import { readFileSync } from 'node:fs';
import { dirname, relative, resolve, sep } from 'node:path';

import { checkFolders, FOLDERS, sources, specifiers } from './check-folders.mjs';

const root = resolve(process.argv[2] ?? 'src');
const kindOf = new Map(Object.entries(FOLDERS).flatMap(([kind, names]) => names.map((name) => [name, kind])));
const top = (path) => {
  const parts = relative(root, path).split(sep);
  return parts.length > 1 ? parts[0] : null;
};
const product = (file) => !/\.test\.tsx?$/.test(file) && top(file) !== 'testing';

const lines = new Map();
const ties = new Set();
for (const file of sources(root).filter(product)) {
  const from = top(file);
  if (from === null) continue;
  lines.set(from, (lines.get(from) ?? 0) + readFileSync(file, 'utf8').split('\n').length);
  for (const { spec } of specifiers(file)) {
    if (!spec.startsWith('.')) continue;
    const to = top(resolve(dirname(file), spec));
    if (to !== null && to !== from) ties.add(`${from}>${to}`);
  }
}
const twoWay = [...ties].map((tie) => tie.split('>')).filter(([a, b]) => a < b && ties.has(`${b}>${a}`) && kindOf.get(a) === 'shared' && kindOf.get(b) === 'shared');

// A tab's file: what the frame's registries (and the features' indexes they spread) import each tab from.
const tabHomes = new Map();
const registries = (file) => top(file) === 'settings' || (kindOf.get(top(file)) === 'features' && /[/\\]index\.tsx?$/.test(file));
for (const file of sources(root).filter(product).filter(registries)) {
  const text = readFileSync(file, 'utf8');
  for (const [, names, spec] of text.matchAll(/import \{([^}]*)\} from '([^']+)'/g)) {
    for (const name of names.split(',').map((n) => n.trim())) {
      if (/^[A-Z]\w*Tab$/.test(name) && new RegExp(`<${name}\\b`).test(text)) tabHomes.set(name, top(resolve(dirname(file), spec)) ?? '.');
    }
  }
}
const byHome = {};
for (const [name, home] of tabHomes) (byHome[home] ??= []).push(name);

const kinds = Object.fromEntries(Object.entries(FOLDERS).map(([kind, names]) => [kind, names.length]));
console.log(`refused imports (a lower kind up, or past a feature's index): ${checkFolders(root).length}`);
console.log(`two-way ties between shared folders: ${twoWay.length} ${twoWay.map(([a, b]) => `${a}<->${b}`).join(' ')}`);
console.log(`top-level folders: ${lines.size} ${JSON.stringify(kinds)}`);
console.log(`biggest folders (product lines): ${[...lines].sort((a, b) => b[1] - a[1]).slice(0, 5).map(([n, l]) => `${n} ${l}`).join(', ')}`);
console.log(`settings tabs by the folder of their file (${tabHomes.size}):`);
for (const [home, names] of Object.entries(byHome).sort((a, b) => b[1].length - a[1].length)) console.log(`  ${home} (${kindOf.get(home) ?? '?'}): ${names.sort().join(', ')}`);
