// A hand-off payload checked field by field against the version 1 contract, for the test bench:
// every problem with where it is, errors (the ticket is refused whole) apart from notes.
import { handoffText } from '../scanner/recognize';

/** `at`: the pretty-printed line the problem is shown on (its member's, or its nearest parent's), -1 for none. */
export type PayloadProblem = { path: string; at?: number; code: string; severity: 'error' | 'info'; expected?: string; found?: string; was?: string };
/** One line of the payload pretty-printed (two blanks a level), with the path of what it shows and the worst problem on it. */
export type PayloadLine = { text: string; path: string; severity: 'error' | 'info' | null };
export type PayloadCheck = { encoding: 'raw' | 'url'; declaredVersion: unknown; tooLong: boolean; lines: PayloadLine[]; problems: PayloadProblem[]; blocking: number };

const TOP = ['v', 'src', 'ref', 'ts', 'currency', 'items'];
const ITEM = ['sku', 'name', 'nameKa', 'qty', 'priceMinor', 'vatBp', 'minimumAge', 'prepArea', 'meta'];
// Members sent under an earlier name, by their name now.
const FORMER: Readonly<Record<string, string>> = { priceMinor: 'priceTetri' };
const MAX_JSON = 20000;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const kind = (v: unknown) => (v === null ? 'null' : Array.isArray(v) ? 'list' : typeof v === 'number' ? (Number.isInteger(v) ? 'whole number' : 'number') : typeof v);
const shown = (v: unknown) => {
  const text = JSON.stringify(v) ?? String(v);
  return text.length > 40 ? `${text.slice(0, 40)}…` : text;
};

/** The document as JSON.stringify(doc, null, 2) writes it, each line with its path ("items[0].sku"). */
export function prettyLines(doc: unknown): PayloadLine[] {
  const out: PayloadLine[] = [];
  const walk = (value: unknown, path: string, label: string, depth: number, comma: string) => {
    const pad = '  '.repeat(depth);
    const line = (text: string) => out.push({ text: pad + label + text, path, severity: null });
    const inner = (child: string) => (path === '' ? child : `${path}.${child}`);
    if (Array.isArray(value)) {
      if (value.length === 0) return line('[]' + comma);
      line('[');
      value.forEach((v, i) => walk(v, `${path}[${i}]`, '', depth + 1, i < value.length - 1 ? ',' : ''));
      out.push({ text: pad + ']' + comma, path, severity: null });
    } else if (isObject(value)) {
      const entries = Object.entries(value);
      if (entries.length === 0) return line('{}' + comma);
      line('{');
      entries.forEach(([k, v], i) => walk(v, inner(k), `${JSON.stringify(k)}: `, depth + 1, i < entries.length - 1 ? ',' : ''));
      out.push({ text: pad + '}' + comma, path, severity: null });
    } else line((JSON.stringify(value) ?? 'null') + comma);
  };
  walk(doc, '', '', 0, '');
  return out;
}

/** The path one level up: "items[0].sku" → "items[0]" → "items" → "". */
const parentPath = (path: string) => {
  const up = path.replace(/(\.[^.[\]]*|\[\d+\])$/, '');
  return up === path ? '' : up;
};

/** Marks each problem's line (a missing member's is its parent's) and sorts the problems by it. */
function placeProblems(lines: PayloadLine[], problems: PayloadProblem[]): PayloadProblem[] {
  for (const p of problems) {
    let path = p.path;
    let at = lines.findIndex((l) => l.path === path);
    while (at < 0 && path !== '') {
      path = parentPath(path);
      at = lines.findIndex((l) => l.path === path);
    }
    p.at = at;
    const line = lines[at];
    if (line && line.severity !== 'error') line.severity = p.severity;
  }
  return problems.map((p, i) => [p, i] as const).sort(([a, i], [b, j]) => (a.at ?? -1) - (b.at ?? -1) || i - j).map(([p]) => p);
}

function members(obj: Record<string, unknown>, at: string, known: readonly string[], out: PayloadProblem[]) {
  const former = new Set(Object.values(FORMER));
  for (const [key, value] of Object.entries(obj))
    if (!known.includes(key) && !former.has(key)) out.push({ path: `${at}${key}`, code: 'unknown_field', severity: 'info', found: shown(value) });
}

function requiredText(obj: Record<string, unknown>, key: string, at: string, out: PayloadProblem[]) {
  const path = `${at}${key}`;
  const value = obj[key];
  if (value === undefined) {
    const was = FORMER[key];
    out.push(was && obj[was] !== undefined ? { path, code: 'renamed', severity: 'error', was } : { path, code: 'missing', severity: 'error', expected: 'text' });
  } else if (typeof value !== 'string') out.push({ path, code: 'wrong_type', severity: 'error', expected: 'text', found: kind(value) });
  else if (value.trim() === '') out.push({ path, code: 'bad_value', severity: 'error', found: 'empty' });
}

function optional(obj: Record<string, unknown>, key: string, at: string, test: (v: unknown) => boolean, expected: string, out: PayloadProblem[]) {
  const value = obj[key];
  if (value !== undefined && !test(value)) out.push({ path: `${at}${key}`, code: 'wrong_type', severity: 'info', expected, found: kind(value) });
}

function wholeAtLeast(obj: Record<string, unknown>, key: string, at: string, min: number, out: PayloadProblem[]) {
  const path = `${at}${key}`;
  const value = obj[key];
  const expected = min > 0 ? 'a whole number above zero' : 'a whole number of zero or more';
  if (value === undefined) {
    const was = FORMER[key];
    out.push(was && obj[was] !== undefined ? { path, code: 'renamed', severity: 'error', was } : { path, code: 'missing', severity: 'error', expected });
  } else if (typeof value !== 'number' || !Number.isSafeInteger(value)) out.push({ path, code: 'wrong_type', severity: 'error', expected, found: kind(value) });
  else if (value < min) out.push({ path, code: 'bad_value', severity: 'error', expected, found: String(value) });
}

/** Null for a text the hand-off reader would not take. */
export function checkPayload(scanned: string, ctx: { currency: string; sources: readonly string[] }): PayloadCheck | null {
  const taken = handoffText(scanned);
  if (!taken) return null;
  const problems: PayloadProblem[] = [];
  const done = (declaredVersion: unknown, tooLong = false, doc: unknown = undefined): PayloadCheck => {
    const lines = doc === undefined || tooLong ? [] : prettyLines(doc);
    const placed = lines.length ? placeProblems(lines, problems) : problems.map((p) => ({ ...p, at: -1 }));
    return { encoding: taken.encoding, declaredVersion, tooLong, lines, problems: placed, blocking: problems.filter((p) => p.severity === 'error').length };
  };
  if (taken.json === '') {
    problems.push({ path: '', code: 'not_json', severity: 'error', expected: 'a Base64url payload in the parameter d' });
    return done(undefined);
  }
  let doc: unknown;
  try {
    doc = JSON.parse(taken.json);
  } catch (failure) {
    problems.push({ path: '', code: 'not_json', severity: 'error', found: failure instanceof Error ? failure.message : String(failure) });
    return done(undefined);
  }
  if (!isObject(doc)) {
    problems.push({ path: '', code: 'not_object', severity: 'error', found: kind(doc) });
    return done(undefined, taken.json.length > MAX_JSON, doc);
  }
  const v = doc.v;
  if (v === undefined) problems.push({ path: 'v', code: 'missing', severity: 'error', expected: '1' });
  else if (typeof v !== 'number') problems.push({ path: 'v', code: 'wrong_type', severity: 'error', expected: '1', found: kind(v) });
  else if (v !== 1) problems.push({ path: 'v', code: 'bad_value', severity: 'error', expected: '1', found: String(v) });
  for (const key of ['src', 'ref', 'currency']) requiredText(doc, key, '', problems);
  optional(doc, 'ts', '', (x) => typeof x === 'string', 'text', problems);
  if (typeof doc.currency === 'string' && doc.currency.trim() !== '' && doc.currency.trim().toUpperCase() !== ctx.currency.toUpperCase())
    problems.push({ path: 'currency', code: 'bad_value', severity: 'error', expected: ctx.currency, found: doc.currency });
  if (typeof doc.src === 'string' && doc.src.trim() !== '' && ctx.sources.length > 0 && !ctx.sources.includes(doc.src.trim()))
    problems.push({ path: 'src', code: 'bad_value', severity: 'error', expected: ctx.sources.join(', '), found: doc.src });
  const items = doc.items;
  if (items === undefined) problems.push({ path: 'items', code: 'missing', severity: 'error', expected: 'a list of items' });
  else if (!Array.isArray(items)) problems.push({ path: 'items', code: 'wrong_type', severity: 'error', expected: 'a list of items', found: kind(items) });
  else if (items.length === 0) problems.push({ path: 'items', code: 'bad_value', severity: 'error', expected: 'at least one item', found: 'empty' });
  else
    items.forEach((item: unknown, n) => {
      const at = `items[${n}].`;
      if (!isObject(item)) return void problems.push({ path: `items[${n}]`, code: 'not_object', severity: 'error', found: kind(item) });
      requiredText(item, 'sku', at, problems);
      requiredText(item, 'name', at, problems);
      for (const key of ['nameKa', 'prepArea']) optional(item, key, at, (x) => typeof x === 'string', 'text', problems);
      wholeAtLeast(item, 'qty', at, 1, problems);
      wholeAtLeast(item, 'priceMinor', at, 0, problems);
      optional(item, 'vatBp', at, (x) => typeof x === 'number' && Number.isSafeInteger(x) && x >= 0, 'a whole number of zero or more', problems);
      optional(item, 'minimumAge', at, (x) => typeof x === 'number' && Number.isSafeInteger(x) && x > 0, 'a whole number above zero', problems);
      optional(item, 'meta', at, isObject, 'an object', problems);
      members(item, at, ITEM, problems);
    });
  members(doc, '', TOP, problems);
  return done(v, taken.json.length > MAX_JSON, doc);
}
