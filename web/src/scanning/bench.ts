// The scanning test bench's reading of a code from its characters alone: the symbology a
// scanner's AIM prefix names, GTIN lengths with their check digit, ISBN-10, and the URL fault a
// wrong keyboard layout or output encoding leaves in a scanned link.
import { eanCheckDigit } from '../scanner/gs1';

export type CodeFinding =
  | { kind: 'aim'; symbology: string; rest: string; gtin: GtinFinding | null }
  | { kind: 'gtin'; gtin: GtinFinding }
  | { kind: 'isbn10'; valid: true }
  | { kind: 'digits'; length: number; addOn: boolean }
  | { kind: 'code39' }
  | { kind: 'text' };

export type GtinFinding = { name: 'EAN-8' | 'UPC-A' | 'EAN-13' | 'ITF-14'; checkOk: boolean; prefix: 'book' | 'periodical' | 'restricted' | 'upc' | null };

// ISO/IEC 15424 identifiers by their symbology letter and modifier.
const AIM: Readonly<Record<string, string>> = {
  A: 'Code 39', C: 'Code 128', E: 'EAN-13 or UPC-A', F: 'Codabar', G: 'Code 93', I: 'Interleaved 2 of 5', L: 'PDF417',
  Q: 'QR Code', d: 'Data Matrix', e: 'GS1 DataBar', z: 'Aztec Code',
};
const AIM_EXACT: Readonly<Record<string, string>> = {
  C1: 'GS1-128', E4: 'EAN-8', E0: 'EAN-13 or UPC-A', E1: 'UPC-E', I1: 'ITF-14', Q3: 'GS1 QR Code', d2: 'GS1 Data Matrix',
};

function gtin(digits: string): GtinFinding | null {
  const names: Readonly<Record<number, GtinFinding['name']>> = { 8: 'EAN-8', 12: 'UPC-A', 13: 'EAN-13', 14: 'ITF-14' };
  const name = names[digits.length];
  if (!name || !/^\d+$/.test(digits)) return null;
  const checkOk = eanCheckDigit(digits.slice(0, -1)) === Number(digits.charAt(digits.length - 1));
  let prefix: GtinFinding['prefix'] = null;
  if (digits.length === 13) {
    if (digits.startsWith('978') || digits.startsWith('979')) prefix = 'book';
    else if (digits.startsWith('977')) prefix = 'periodical';
    else if (digits.startsWith('02') || /^2\d/.test(digits)) prefix = 'restricted';
    else if (digits.startsWith('0')) prefix = 'upc';
  }
  return { name, checkOk, prefix };
}

function isbn10(text: string): boolean {
  if (!/^\d{9}[\dX]$/.test(text)) return false;
  const sum = [...text].reduce((s, c, i) => s + (c === 'X' ? 10 : Number(c)) * (10 - i), 0);
  return sum % 11 === 0;
}

export function identifyCode(text: string): CodeFinding {
  if (/^\][A-Za-z]./.test(text)) {
    const id = text.slice(1, 3);
    const rest = text.slice(3);
    return { kind: 'aim', symbology: AIM_EXACT[id] ?? AIM[id.charAt(0)] ?? `AIM ${id}`, rest, gtin: gtin(rest) };
  }
  const found = gtin(text);
  if (found) return { kind: 'gtin', gtin: found };
  if (isbn10(text)) return { kind: 'isbn10', valid: true };
  if (/^\d+$/.test(text)) return { kind: 'digits', length: text.length, addOn: text.length === 2 || text.length === 5 };
  if (/^[0-9A-Z\-. $/+%]+$/.test(text)) return { kind: 'code39' };
  return { kind: 'text' };
}

const URL_CHARS = /[A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=%]/;

/** For a scanned link: null when it is sound (or no link), else the characters outside URL punctuation (none: the shape is wrong). */
export function urlFault(text: string): { offending: string[] } | null {
  if (!text.startsWith('http')) return null;
  const offending = [...new Set([...text].filter((c) => !URL_CHARS.test(c)))];
  const shaped = /^https?:\/\/\S+$/.test(text.trim());
  return offending.length === 0 && shaped ? null : { offending };
}

export type Counted<T> = T & { count: number };
export type Comparison =
  | { identical: true }
  | { identical: false; tooLong: true; expectedLength: number; actualLength: number }
  | {
      identical: false; tooLong: false; expectedLength: number; actualLength: number;
      substitutions: Counted<{ expected: string; actual: string }>[];
      deadKeys: Counted<{ expected: string; combinedWith: string; actual: string }>[];
      dropped: Counted<{ char: string }>[];
      added: Counted<{ char: string }>[];
    };

const MAX_COMPARED = 1024;
const printableAscii = (c: string) => c.length === 1 && c >= ' ' && c <= '~';

function tally<T extends Record<string, string>>(list: Counted<T>[], item: T) {
  const found = list.find((x) => Object.keys(item).every((k) => x[k] === item[k]));
  if (found) found.count += 1;
  else list.push({ ...item, count: 1 });
}

type Step = { op: 'same' | 'sub' | 'del' | 'ins'; e?: string; a?: string };

/** What a scanner delivered against what the sample holds, character by character. */
export function compareScan(expected: string, actual: string): Comparison {
  if (expected === actual) return { identical: true };
  const e = [...expected];
  const a = [...actual];
  if (e.length > MAX_COMPARED || a.length > MAX_COMPARED) return { identical: false, tooLong: true, expectedLength: e.length, actualLength: a.length };
  const d: number[][] = Array.from({ length: e.length + 1 }, (_, i) => Array.from({ length: a.length + 1 }, (_, j) => (i === 0 ? j : j === 0 ? i : 0)));
  for (let i = 1; i <= e.length; i += 1)
    for (let j = 1; j <= a.length; j += 1)
      d[i]![j] = Math.min(d[i - 1]![j - 1]! + (e[i - 1] === a[j - 1] ? 0 : 1), d[i - 1]![j]! + 1, d[i]![j - 1]! + 1);
  const path: Step[] = [];
  let i = e.length;
  let j = a.length;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && d[i]![j] === d[i - 1]![j - 1]! + (e[i - 1] === a[j - 1] ? 0 : 1)) {
      path.push({ op: e[i - 1] === a[j - 1] ? 'same' : 'sub', e: e[i - 1], a: a[j - 1] });
      i -= 1;
      j -= 1;
    } else if (i > 0 && d[i]![j] === d[i - 1]![j]! + 1) {
      path.push({ op: 'del', e: e[i - 1] });
      i -= 1;
    } else {
      path.push({ op: 'ins', a: a[j - 1] });
      j -= 1;
    }
  }
  path.reverse();
  const out: Omit<Extract<Comparison, { tooLong: false }>, 'identical' | 'tooLong' | 'expectedLength' | 'actualLength'> = { substitutions: [], deadKeys: [], dropped: [], added: [] };
  for (let k = 0; k < path.length; k += 1) {
    const step = path[k]!;
    const next = path[k + 1];
    // Two sent characters arriving as one that is not plain ASCII: the first was a dead key.
    if (next && ((step.op === 'del' && next.op === 'sub') || (step.op === 'sub' && next.op === 'del'))) {
      const sub = step.op === 'sub' ? step : next;
      if (!printableAscii(sub.a ?? '')) {
        tally(out.deadKeys, { expected: step.e ?? '', combinedWith: next.e ?? '', actual: sub.a ?? '' });
        k += 1;
        continue;
      }
    }
    if (step.op === 'sub') tally(out.substitutions, { expected: step.e ?? '', actual: step.a ?? '' });
    else if (step.op === 'del') tally(out.dropped, { char: step.e ?? '' });
    else if (step.op === 'ins') tally(out.added, { char: step.a ?? '' });
  }
  const byCount = <T extends { count: number }>(list: T[]) => list.sort((x, y) => y.count - x.count);
  return {
    identical: false, tooLong: false, expectedLength: e.length, actualLength: a.length,
    substitutions: byCount(out.substitutions), deadKeys: byCount(out.deadKeys), dropped: byCount(out.dropped), added: byCount(out.added),
  };
}

// EAN-13 symbol: left-hand digits in the L or G set as the first digit's parity says, right-hand in R.
const L_CODES = ['0001101', '0011001', '0010011', '0111101', '0100011', '0110001', '0101111', '0111011', '0110111', '0001011'];
const PARITY = ['LLLLLL', 'LLGLGG', 'LLGGLG', 'LLGGGL', 'LGLLGG', 'LGGLLG', 'LGGGLL', 'LGLGLG', 'LGLGGL', 'LGGLGL'];
const invert = (bits: string) => [...bits].map((b) => (b === '1' ? '0' : '1')).join('');

/** The modules of an EAN-13 (or a UPC-A, drawn as EAN-13 with a leading 0), or null for digits that are not one. */
export function ean13Modules(code: string): string | null {
  const digits = code.length === 12 ? `0${code}` : code;
  if (!/^\d{13}$/.test(digits) || eanCheckDigit(digits.slice(0, 12)) !== Number(digits.charAt(12))) return null;
  const n = [...digits].map(Number);
  const parity = PARITY[n[0]!]!;
  const left = n.slice(1, 7).map((x, k) => (parity[k] === 'L' ? L_CODES[x]! : [...invert(L_CODES[x]!)].reverse().join(''))).join('');
  const right = n.slice(7).map((x) => invert(L_CODES[x]!)).join('');
  return `101${left}01010${right}101`;
}
