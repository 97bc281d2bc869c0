// What a scanned text means to this terminal: a hand-off ticket of a neighbouring till, a priced
// GS1 code, or a weight label; each reader answers nothing, a refusal or what it read.
import { fromBase64Url } from '../base64';
import { CURRENCY_BY_NUMBER } from './currencies';
import { eanCheckDigit, IDENTITY_KEYS, readGs1, type Elements } from './gs1';
import type { ScanSettings } from './settings';

export type TicketLine = { sku: string; name: string; qty: number; unitPriceMinor: number; nameI18n?: { en: string; ka?: string }; vatBp?: number; minimumAge?: number; prepArea?: string; meta?: Record<string, string> };
export type Ticket = { recognizer: 'handoff' | 'gs1'; src: string; ref?: string; currency: string; ts?: string; lines: TicketLine[] };
export type Refusal = { refused: string; params?: Record<string, string | number> };
export type Recognized = Ticket | Refusal | null;
export type RecognizeContext = { currency: string; digits: number; sources: readonly string[] };

const refuse = (refused: string, params?: Record<string, string | number>): Refusal => (params ? { refused, params } : { refused });
export const isRefusal = (r: Recognized): r is Refusal => r !== null && 'refused' in r;

const text = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v.trim() : null);
const whole = (v: unknown, min: number) => typeof v === 'number' && Number.isSafeInteger(v) && v >= min;

function base64UrlText(d: string): string | null {
  if (!/^[A-Za-z0-9_-]*$/.test(d)) return null;
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(fromBase64Url(d));
  } catch {
    return null;
  }
}

function handoffJson(scanned: string): string | Refusal | null {
  const t = scanned.trim();
  if (t.startsWith('{')) return t;
  let url: URL;
  try {
    url = new URL(t);
  } catch {
    return null;
  }
  if (!/^https?:$/.test(url.protocol) || !/\/(corvanto|cvt)\/handoff\//.test(url.pathname)) return null;
  const d = url.searchParams.get('d');
  const json = d === null ? null : base64UrlText(d);
  return json ?? refuse('malformed');
}

/** A text the hand-off reader would take: its form and the JSON it carries ("" when the link's `d` is missing or undecodable). */
export function handoffText(scanned: string): { encoding: 'raw' | 'url'; json: string } | null {
  const json = handoffJson(scanned);
  if (json === null) return null;
  return typeof json === 'string' ? { encoding: scanned.trim().startsWith('{') ? 'raw' : 'url', json } : { encoding: 'url', json: '' };
}

export function recognizeHandoff(scanned: string, ctx: RecognizeContext): Recognized {
  const json = handoffJson(scanned);
  if (json === null || typeof json !== 'string') return json;
  let value: unknown;
  try {
    value = JSON.parse(json);
  } catch {
    return refuse('malformed');
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return refuse('malformed');
  const doc = new Map(Object.entries(value));
  const v = doc.get('v');
  if (v !== 1) return typeof v === 'number' && v > 1 ? refuse('unsupported_version', { version: v }) : refuse('malformed');
  const src = text(doc.get('src'));
  const ref = text(doc.get('ref'));
  const currency = text(doc.get('currency'))?.toUpperCase() ?? null;
  if (!src || !ref || !currency) return refuse('malformed');
  if (ctx.sources.length > 0 && !ctx.sources.includes(src)) return refuse('source_not_allowed', { src });
  if (currency !== ctx.currency.toUpperCase()) return refuse('currency_mismatch', { ticket: currency, venue: ctx.currency.toUpperCase() });
  const items = doc.get('items');
  if (!Array.isArray(items) || items.length === 0) return refuse('empty');
  const lines: TicketLine[] = [];
  for (const raw of items) {
    if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return refuse('malformed');
    const item = new Map(Object.entries(raw));
    const sku = text(item.get('sku'));
    const name = text(item.get('name'));
    if (!sku || !name) return refuse('malformed');
    const qty = item.get('qty');
    const price = item.get('priceMinor');
    if (!whole(qty, 1) || typeof qty !== 'number') return refuse('bad_qty');
    if (!whole(price, 0) || typeof price !== 'number') return refuse('bad_amount');
    const line: TicketLine = { sku, name, qty, unitPriceMinor: price };
    const ka = text(item.get('nameKa'));
    if (ka) line.nameI18n = { en: name, ka };
    const vat = item.get('vatBp');
    if (whole(vat, 0) && typeof vat === 'number') line.vatBp = vat;
    const age = item.get('minimumAge');
    if (whole(age, 1) && typeof age === 'number') line.minimumAge = age;
    const prep = text(item.get('prepArea'));
    if (prep) line.prepArea = prep;
    const meta = item.get('meta');
    if (typeof meta === 'object' && meta !== null && !Array.isArray(meta)) {
      const kept = Object.entries(meta).filter((e): e is [string, string] => typeof e[1] === 'string');
      if (kept.length) line.meta = Object.fromEntries(kept);
    }
    lines.push(line);
  }
  const ticket: Ticket = { recognizer: 'handoff', src, ref, currency, lines };
  const ts = doc.get('ts');
  if (typeof ts === 'string') ticket.ts = ts;
  return ticket;
}

const META: Record<string, string> = { '10': 'lot', '21': 'serial', '17': 'expiry', '11': 'produced', '30': 'count', '3103': 'netWeightKg', '422': 'originCountry' };

/** Minor units of the venue's currency from an amount with n decimals; null when not exact. */
function toMinor(digits: string, n: number, currencyDigits: number): number | null {
  const value = Number(digits);
  if (!Number.isSafeInteger(value)) return null;
  if (n === currencyDigits) return value;
  if (n < currencyDigits) return value * 10 ** (currencyDigits - n);
  const divisor = 10 ** (n - currencyDigits);
  return value % divisor === 0 ? value / divisor : null;
}

function price(elements: Elements, ctx: RecognizeContext): number | Refusal | null {
  for (let n = 0; n <= 9; n += 1) {
    const local = elements.get(`392${n}`);
    if (local !== undefined) {
      if (!/^\d+$/.test(local)) return refuse('bad_amount');
      return toMinor(local, n, ctx.digits) ?? refuse('bad_amount');
    }
    const foreign = elements.get(`393${n}`);
    if (foreign !== undefined) {
      if (!/^\d{4,}$/.test(foreign)) return refuse('bad_amount');
      const code = CURRENCY_BY_NUMBER[foreign.slice(0, 3)];
      if (!code) return refuse('currency_unknown', { numeric: foreign.slice(0, 3) });
      if (code !== ctx.currency.toUpperCase()) return refuse('currency_mismatch', { ticket: code, venue: ctx.currency.toUpperCase() });
      return toMinor(foreign.slice(3), n, ctx.digits) ?? refuse('bad_amount');
    }
  }
  return null;
}

export function recognizeGs1(scanned: string, ctx: RecognizeContext): Recognized {
  const elements = readGs1(scanned);
  if (!elements) return null;
  const key = IDENTITY_KEYS.find((k) => elements.has(k));
  if (!key) return refuse('no_identity');
  const identity = elements.get(key) ?? '';
  const amount = price(elements, ctx);
  if (amount === null) return refuse('no_price', { code: identity });
  if (typeof amount !== 'number') return amount;
  const meta: Record<string, string> = {};
  for (const [ai, name] of Object.entries(META)) {
    const value = elements.get(ai);
    if (value !== undefined) meta[name] = value;
  }
  const line: TicketLine = { sku: key === '01' ? identity : `${key}.${identity}`, name: identity, qty: 1, unitPriceMinor: amount };
  if (Object.keys(meta).length) line.meta = meta;
  const ticket: Ticket = { recognizer: 'gs1', src: 'gs1', currency: ctx.currency.toUpperCase(), lines: [line] };
  const serial = elements.get('21');
  if (serial !== undefined) ticket.ref = `gs1:${key}.${identity}:${serial}`;
  return ticket;
}

/** The first recognizer that answers, among those enabled (all when none is named). */
export function recognize(scanned: string, ctx: RecognizeContext, enabled: readonly string[] = []): Recognized {
  const on = (id: string) => enabled.length === 0 || enabled.includes(id);
  if (on('handoff')) {
    const r = recognizeHandoff(scanned, ctx);
    if (r !== null) return r;
  }
  return on('gs1') ? recognizeGs1(scanned, ctx) : null;
}

// --- Weight labels -------------------------------------------------------------------------------

export type WeightLabel =
  | { kind: 'instore'; itemCode: string; qtyMilli: number }
  | { kind: 'instore'; itemCode: string; priceMinor: number }
  | { kind: 'gs1'; itemCode: string; qtyMilli: number; unit: 'kg' | 'lb' | 'l' };

export function layoutProblem(layout: string): string | null {
  if (layout === '') return 'empty';
  if (!/^[IWPC0-9]+$/.test(layout)) return 'letters';
  if (!layout.includes('I')) return 'no_code';
  const w = layout.includes('W');
  const p = layout.includes('P');
  if (!w && !p) return 'no_value';
  if (w && p) return 'both_values';
  return null;
}

function inStore(code: string, layout: string, decimals: number): WeightLabel | null {
  if (layoutProblem(layout) !== null || code.length !== layout.length || !/^\d+$/.test(code)) return null;
  let item = '';
  let weight = '';
  let priceDigits = '';
  for (let i = 0; i < layout.length; i += 1) {
    const slot = layout[i] ?? '';
    const digit = code[i] ?? '';
    if (slot === 'I') item += digit;
    else if (slot === 'W') weight += digit;
    else if (slot === 'P') priceDigits += digit;
    else if (slot === 'C') {
      if (i !== layout.length - 1 || Number(digit) !== eanCheckDigit(code.slice(0, i))) return null;
    } else if (slot !== digit) return null;
  }
  if (weight !== '') {
    const whole = weight.slice(0, weight.length - decimals) || '0';
    const fraction = decimals > 0 ? weight.slice(weight.length - decimals) : '';
    const qtyMilli = Number(whole) * 1000 + Number(fraction.padEnd(3, '0'));
    return qtyMilli > 0 ? { kind: 'instore', itemCode: item, qtyMilli } : null;
  }
  const priceMinor = Number(priceDigits);
  return priceMinor > 0 ? { kind: 'instore', itemCode: item, priceMinor } : null;
}

function gs1Label(scanned: string): WeightLabel | null {
  const elements = readGs1(scanned);
  const gtin = elements?.get('01');
  if (!elements || !gtin || !/^\d{8,14}$/.test(gtin)) return null;
  for (let n = 0; n <= 9; n += 1) if (elements.has(`392${n}`) || elements.has(`393${n}`)) return null;
  for (let n = 0; n <= 5; n += 1) {
    for (const [prefix, unit] of [['310', 'kg'], ['320', 'lb'], ['315', 'l']] as const) {
      const value = elements.get(`${prefix}${n}`);
      if (value === undefined) continue;
      if (!/^\d{6}$/.test(value)) return null;
      const whole = value.slice(0, 6 - n) || '0';
      const decimals = value.slice(6 - n);
      if (/[1-9]/.test(decimals.slice(3))) return null;
      const qtyMilli = Number(whole) * 1000 + Number(decimals.slice(0, 3).padEnd(3, '0'));
      return qtyMilli > 0 ? { kind: 'gs1', itemCode: gtin, qtyMilli, unit } : null;
    }
  }
  return null;
}

export function readWeightLabel(scanned: string, settings: Pick<ScanSettings, 'labelLayout' | 'labelWeightDecimals'>): WeightLabel | null {
  return inStore(scanned.replace(/\s/g, ''), settings.labelLayout, settings.labelWeightDecimals) ?? gs1Label(scanned);
}

/** The label's quantity in thousandths of the product's unit, or why it cannot be booked. */
export function labelQuantity(label: WeightLabel, product: { unit: string; unitPriceMinor: number; priceBasis: number }): number | { mismatch: string } | null {
  if ('priceMinor' in label) {
    if (product.unitPriceMinor <= 0) return null;
    const qty = Math.floor((label.priceMinor * 1000 * Math.max(1, product.priceBasis) + Math.floor(product.unitPriceMinor / 2)) / product.unitPriceMinor);
    return qty > 0 ? qty : null;
  }
  if (label.kind === 'instore') return label.qtyMilli;
  const factor: Record<string, Record<string, number>> = { kg: { kg: 1, g: 1000, jin: 2 }, lb: { lb: 1, oz: 16 }, l: { l: 1, ml: 1000 } };
  const f = factor[label.unit]?.[product.unit];
  return f === undefined ? { mismatch: label.unit } : label.qtyMilli * f;
}

/** The codes the catalog is asked for: a 14-digit GTIN also without one and two leading zeros. */
export function catalogCandidates(scanned: string): string[] {
  const gtin = readGs1(scanned)?.get('01');
  if (gtin && /^\d{14}$/.test(gtin)) return [...new Set([gtin, gtin.replace(/^0/, ''), gtin.replace(/^00/, '')])];
  return [scanned.replace(/\s/g, '')];
}

const MEASURED = new Set(['kg', 'g', 'jin', 'lb', 'oz', 'l', 'ml', 'floz', 'gal', 'm', 'cm', 'ft', 'yd', 'sqm', 'sqft', 'min', 'h', 'day']);
/** Whether a product sold so is weighed or measured rather than counted. */
export const isMeasuredUnit = (soldBy: string | null) => soldBy !== null && MEASURED.has(soldBy);

/** Two product codes are one when identical, or both digits and equal without their leading zeros. */
export const sameCode = (a: string, b: string) => a === b || (/^\d+$/.test(a) && /^\d+$/.test(b) && a.replace(/^0+/, '') === b.replace(/^0+/, ''));

/** The item a weight label names by its item code: the first whose item code or one of whose barcodes is that code. */
export function weighedItem<T extends { itemCode: string | null; barcodes: readonly string[] }>(
  scanned: string,
  settings: Pick<ScanSettings, 'labelLayout' | 'labelWeightDecimals'>,
  items: Iterable<T>,
): T | null {
  const label = readWeightLabel(scanned, settings);
  if (!label) return null;
  for (const item of items) if ([item.itemCode, ...item.barcodes].some((code) => code !== null && sameCode(code, label.itemCode))) return item;
  return null;
}
