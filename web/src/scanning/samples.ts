// The test bench's sample codes, to scan off the screen: a GS1-128 label, an in-store scale label
// (both drawn as Code 128) and the hand-off ticket (drawn as a QR code by the bench). Each sample
// gives the text a scanner would deliver, so the bench can say what the terminal makes of it and
// self-test a scanner against it.
import { toBase64Url } from '../base64';
import { eanCheckDigit } from '../scanner/gs1';

/** The group separator a scanner sends for FNC1 after a variable-length GS1 field. */
export const GS = '\u001d';

// Code 128's symbols by value, as the widths of bar, space, bar, space, bar, space in modules.
const PATTERNS = (
  '212222 222122 222221 121223 121322 131222 122213 122312 132212 221213 221312 231212 112232 122132 122231 113222 ' +
  '123122 123221 223211 221132 221231 213212 223112 312131 311222 321122 321221 312212 322112 322211 212123 212321 ' +
  '232121 111323 131123 131321 112313 132113 132311 211313 231113 231311 112133 112331 132131 113123 113321 133121 ' +
  '313121 211331 231131 213113 213311 213131 311123 311321 331121 312113 312311 332111 314111 221411 431111 111224 ' +
  '111422 121124 121421 141122 141221 112214 112412 122114 122411 142112 142211 241211 221114 413111 241112 134111 ' +
  '111242 121142 121241 114212 124112 124211 411212 421112 421211 212141 214121 412121 111143 111341 131141 114113 ' +
  '114311 411113 411311 113141 114131 311141 411131 211412 211214 211232'
).split(' ');
export const CODE128_PATTERNS: readonly string[] = PATTERNS;
const STOP = '2331112';
const START_B = 104;
const START_C = 105;
const CODE_B = 100;
const CODE_C = 99;
export const FNC1 = 102;

/** A pattern of widths as modules, "1" a bar and "0" a space. */
const modules = (widths: string) => [...widths].map((w, i) => (i % 2 === 0 ? '1' : '0').repeat(Number(w))).join('');

/** How many digits start `text` at `at`. */
function digitRun(text: string, at: number): number {
  let n = 0;
  while (at + n < text.length && /\d/.test(text.charAt(at + n))) n += 1;
  return n;
}

/**
 * The symbol values for `text` (printable ASCII; GS stands for FNC1), with its start, before the
 * check symbol: runs of four or more digits (or two at the end) as code set C pairs, the rest in
 * code set B. With `gs1`, FNC1 follows the start, which marks the symbol as GS1-128.
 */
export function code128Values(text: string, gs1 = false): number[] | null {
  if (![...text].every((c) => c === GS || (c >= ' ' && c <= '~'))) return null;
  const wantsC = (at: number) => {
    const run = digitRun(text, at);
    return run >= 4 || (run >= 2 && run === text.length - at);
  };
  let set: 'B' | 'C' = wantsC(0) || (gs1 && digitRun(text, 0) >= 2) ? 'C' : 'B';
  const values = [set === 'C' ? START_C : START_B];
  if (gs1) values.push(FNC1);
  let at = 0;
  while (at < text.length) {
    const c = text.charAt(at);
    if (c === GS) {
      values.push(FNC1);
      at += 1;
      continue;
    }
    if (set === 'C') {
      if (digitRun(text, at) >= 2) {
        values.push(Number(text.slice(at, at + 2)));
        at += 2;
        continue;
      }
      set = 'B';
      values.push(CODE_B);
      continue;
    }
    if (wantsC(at) && digitRun(text, at) % 2 === 0) {
      set = 'C';
      values.push(CODE_C);
      continue;
    }
    values.push(c.charCodeAt(0) - 32);
    at += 1;
  }
  return values;
}

/** The symbol as modules: quiet zone not included. */
export function code128Modules(text: string, gs1 = false): string | null {
  const values = code128Values(text, gs1);
  if (!values) return null;
  const check = values.reduce((sum, v, i) => sum + v * Math.max(i, 1), 0) % 103;
  return [...values, check].map((v) => modules(PATTERNS[v] ?? '')).join('') + modules(STOP);
}

// --- GS1-128 label ----------------------------------------------------------------------------

export type Gs1SampleInput = { gtin: string; kind: 'weight' | 'price'; value: string; lot: string; serial: string };
export type Gs1Sample = { scanned: string; elementString: string; digitalLink: string; modules: string; gtin14: string };
export type SampleFault = { fault: 'gtin' | 'value' | 'lot' | 'serial' };

const RESOLVER = 'https://id.gs1.org';

/** `value` (up to `decimals` places) scaled to a whole number, or null. */
function scaled(value: string, decimals: number): number | null {
  const m = /^(\d+)(?:[.,](\d+))?$/.exec(value.trim());
  if (!m || (m[2] ?? '').length > decimals) return null;
  return Number(m[1]) * 10 ** decimals + Number((m[2] ?? '').padEnd(decimals, '0'));
}

export function gs1Sample(input: Gs1SampleInput): Gs1Sample | SampleFault {
  const digits = input.gtin.trim();
  if (!/^\d{8,14}$/.test(digits)) return { fault: 'gtin' };
  const body = digits.padStart(14, '0').slice(0, 13);
  const gtin14 = body + String(eanCheckDigit(body));
  const scale = input.kind === 'weight' ? 3 : 2;
  const amount = scaled(input.value, scale);
  if (amount === null || amount > 999999) return { fault: 'value' };
  const lot = input.lot.trim();
  const serial = input.serial.trim();
  const field = /^[A-Za-z0-9_-]{0,20}$/;
  if (!field.test(lot)) return { fault: 'lot' };
  if (!field.test(serial)) return { fault: 'serial' };

  const ai = input.kind === 'weight' ? '3103' : '3922';
  const measure = input.kind === 'weight' ? String(amount).padStart(6, '0') : String(amount);
  // Fixed-length fields need no separator; a variable one does when another field follows it.
  const fields: [string, string, boolean][] = [['01', gtin14, false], [ai, measure, input.kind === 'price']];
  if (lot) fields.push(['10', lot, true]);
  if (serial) fields.push(['21', serial, true]);
  const scanned = fields.map(([id, v, variable], i) => id + v + (variable && i < fields.length - 1 ? GS : '')).join('');
  const elementString = fields.map(([id, v]) => `(${id})${v}`).join('');
  const path = `/01/${gtin14}` + (lot ? `/10/${encodeURIComponent(lot)}` : '') + (serial ? `/21/${encodeURIComponent(serial)}` : '');
  return { scanned, elementString, digitalLink: `${RESOLVER}${path}?${ai}=${measure}`, modules: code128Modules(scanned, true) ?? '', gtin14 };
}

// --- In-store scale label ---------------------------------------------------------------------

export const COMMON_LAYOUT = '2IIIIIWWWWWC';

/** The label's digits under `layout` (I the product, W the weight, P the price, C the check digit, digits as they are). */
export function scaleLabel(layout: string, code: string, amount: string, weightDecimals: number): { text: string } | { fault: 'fit' } {
  const count = (letter: string) => [...layout].filter((c) => c === letter).length;
  const itemDigits = count('I');
  const weighs = layout.includes('W');
  const valueDigits = count(weighs ? 'W' : 'P');
  const item = code.trim();
  const value = scaled(amount, weighs ? weightDecimals : 2);
  if (!/^\d+$/.test(item) || item.length > itemDigits || value === null || String(value).length > valueDigits) return { fault: 'fit' };
  const itemText = item.padStart(itemDigits, '0');
  const valueText = String(value).padStart(valueDigits, '0');
  let i = 0;
  let v = 0;
  let text = '';
  [...layout].forEach((slot, at) => {
    if (slot === 'I') text += itemText.charAt(i++);
    else if (slot === 'W' || slot === 'P') text += valueText.charAt(v++);
    else if (slot === 'C') text += at === layout.length - 1 ? String(eanCheckDigit(text)) : '0';
    else text += slot;
  });
  return { text };
}

// --- Hand-off ticket ---------------------------------------------------------------------------

/** The host the sample's link names when the venue has set none: under the name reserved for invalid ones. */
export const PLACEHOLDER_HOST = 'handoff.example.invalid';

export type SampleTicket = {
  v: 1; src: string; ref: string; currency: string;
  items: { sku: string; name: string; nameKa?: string; qty: number; priceMinor: number; minimumAge?: number }[];
};

export function sampleTicket(o: { host: string; currency: string; names: [string, string]; probe: string }): SampleTicket {
  const probe = o.probe.trim();
  return {
    v: 1, src: o.host.trim() || 'sample', ref: 'sample-0001', currency: o.currency,
    items: [
      { sku: 'sample-red', name: o.names[0], ...(probe ? { nameKa: probe } : {}), qty: 1, priceMinor: 4500, minimumAge: 18 },
      { sku: 'sample-cheese', name: o.names[1], qty: 1, priceMinor: 1200 },
    ],
  };
}

/** The ticket as a scanner would deliver it: raw JSON, or the link form with the JSON as Base64url in `d`. */
export function ticketText(ticket: SampleTicket, o: { raw: boolean; host: string }): string {
  const json = JSON.stringify(ticket);
  if (o.raw) return json;
  const d = toBase64Url(new TextEncoder().encode(json));
  return `https://${o.host.trim() || PLACEHOLDER_HOST}/corvanto/handoff/v1?d=${d}`;
}
