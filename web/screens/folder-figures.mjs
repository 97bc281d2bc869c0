import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import ts from 'typescript';
const root = resolve(process.argv[2] ?? 'src');
const { FOLDERS } = await import(resolve(process.argv[3] ?? 'screens/check-folders.mjs'));
const kindOf = new Map(Object.entries(FOLDERS).flatMap(([k, ns]) => ns.map((n) => [n, k])));
function sources(f) { return readdirSync(f).flatMap((n) => { const p = join(f, n); if (statSync(p).isDirectory()) return sources(p); return /\.(tsx?|mts|mjs)$/.test(n) && !n.endsWith('.d.ts') ? [p] : []; }); }
function specs(file) { const s = ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true); const out = []; const v = (n) => { if ((ts.isImportDeclaration(n) || ts.isExportDeclaration(n)) && n.moduleSpecifier && ts.isStringLiteral(n.moduleSpecifier)) out.push(n.moduleSpecifier.text); else if (ts.isCallExpression(n) && n.arguments.length && ts.isStringLiteral(n.arguments[0]) && (n.expression.kind === ts.SyntaxKind.ImportKeyword)) out.push(n.arguments[0].text); ts.forEachChild(n, v); }; v(s); return out; }
const top = (p) => { const parts = relative(root, p).split(sep); return parts.length > 1 ? parts[0] : null; };
const lines = new Map(); const edges = new Map();
const isTest = (f) => /\.test\.tsx?$/.test(f) || top(f) === 'testing';
for (const f of sources(root)) {
  const from = top(f); if (from === null) continue;
  if (!isTest(f)) lines.set(from, (lines.get(from) ?? 0) + readFileSync(f, 'utf8').split('\n').length);
  if (isTest(f)) continue;
  for (const sp of specs(f)) { if (!sp.startsWith('.')) continue; const t = top(resolve(dirname(f), sp)); if (t === null || t === from) continue; const k = `${from}>${t}`; edges.set(k, [...(edges.get(k) ?? []), relative(root, f) + ' -> ' + sp]); }
}
const kinds = {}; for (const [n, k] of kindOf) kinds[k] = (kinds[k] ?? 0) + 1;
console.log('top-level folders', new Set([...lines.keys()]).size, kinds);
const rank = { shared: 0, features: 1, screens: 2, frames: 3 };
let up = 0; const ups = [];
for (const [k, v] of edges) { const [a, b] = k.split('>'); const ka = kindOf.get(a), kb = kindOf.get(b); if (rank[kb] > rank[ka] || (ka === kb && ka !== 'shared' && ka !== 'frames')) { up += v.length; ups.push(k + ' ' + v.length); } }
console.log('imports from a lower layer (or a sibling screen/feature) up:', up, ups.join(', '));
const ties = []; for (const k of edges.keys()) { const [a, b] = k.split('>'); if (a < b && edges.has(`${b}>${a}`) && kindOf.get(a) === 'shared' && kindOf.get(b) === 'shared') ties.push(`${a}<->${b}`); }
console.log('two-way ties between shared folders', ties.length, ties.join(' '));
const big = [...lines].sort((x, y) => y[1] - x[1]).slice(0, 5); console.log('biggest folders (product lines)', big.map(([n, l]) => `${n} ${l}`).join(', '));
if (process.argv.includes('--edges')) for (const [k, v] of [...edges].sort()) console.log(k, v.length);
