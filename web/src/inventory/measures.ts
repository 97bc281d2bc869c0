// The units of measure a stock unit counts in, and how a quantity in thousandths is typed and
// shown. Shared by the shelf, the unit page, the settings tabs and the handheld's count.

/** Every measure word, in the order every list of measures keeps. */
export const MEASURES = [
  'pc', 'kg', 'g', 'jin', 'lb', 'oz', 'l', 'ml', 'floz', 'gal', 'm', 'cm', 'ft', 'yd', 'sqm', 'sqft',
  'min', 'h', 'day', 'pack', 'box', 'bottle', 'can', 'bag', 'portion',
] as const;
export type Measure = (typeof MEASURES)[number];

const KNOWN: ReadonlySet<string> = new Set(MEASURES);
export const isMeasure = (word: string): word is Measure => KNOWN.has(word);

// Offered everywhere; the imperial ones and the jin only where they are the trade's words.
const EVERYWHERE: readonly Measure[] = ['pc', 'kg', 'g', 'l', 'ml', 'm', 'cm', 'sqm', 'min', 'h', 'day', 'pack', 'box', 'bottle', 'can', 'bag', 'portion'];
const IMPERIAL: readonly Measure[] = ['lb', 'oz', 'floz', 'gal', 'ft', 'yd', 'sqft'];
const IMPERIAL_COUNTRIES = ['US', 'LR', 'MM'];
const JIN_COUNTRIES = ['CN', 'HK', 'MO', 'TW'];

const inTableOrder = (words: Iterable<string>): string[] => {
  const chosen = new Set(words);
  return MEASURES.filter((m) => chosen.has(m));
};

/**
 * The measures a choice offers: the venue's own list ("catalog.measures", when it is a list),
 * else by its country; the unit's current word always, even one the list lacks or the table
 * does not know.
 */
export function offeredMeasures(catalogMeasures: unknown, country: string | null, current?: string | null): string[] {
  let offered: string[];
  if (Array.isArray(catalogMeasures)) {
    offered = inTableOrder(catalogMeasures.filter((w): w is string => typeof w === 'string'));
  } else {
    const code = (country ?? '').trim().toUpperCase();
    const words = [...EVERYWHERE];
    if (IMPERIAL_COUNTRIES.includes(code)) words.push(...IMPERIAL);
    if (JIN_COUNTRIES.includes(code)) words.push('jin');
    offered = inTableOrder(words);
  }
  const own = (current ?? '').trim();
  if (own !== '' && !offered.includes(own)) {
    if (!isMeasure(own)) return [...offered, own];
    offered = inTableOrder([...offered, own]);
  }
  return offered;
}

type Translate = (key: string) => string;

/** The symbol after a quantity: the table's, or an unknown word as it stands; empty for none. */
export function measureSymbol(word: string | null | undefined, t: Translate): string {
  const w = (word ?? '').trim();
  if (w === '') return '';
  return isMeasure(w) ? t(`corvanto.inventory.measure_sym_${w}`) : w;
}

/** The label of a measure in a choice. */
export function measureLabel(word: string | null | undefined, t: Translate): string {
  const w = (word ?? '').trim();
  if (w === '') return t('corvanto.inventory.measure_none');
  return isMeasure(w) ? t(`corvanto.inventory.measure_${w}`) : w;
}

const QTY = /^(-?)(\d+)(?:\.(\d{1,3}))?$/;

/** A typed quantity in thousandths ("2,5" is 2500); null when it is no quantity. */
export function parseQty(text: string): number | null {
  const match = QTY.exec(text.trim().replace(',', '.'));
  if (!match) return null;
  const [, sign, whole = '', decimals = ''] = match;
  const magnitude = Number(whole) * 1000 + Number(decimals.padEnd(3, '0'));
  const value = sign === '-' ? -magnitude : magnitude;
  return Number.isSafeInteger(value) ? value : null;
}

/** A quantity in thousandths as plain digits: 2500 is "2.5", 3000 is "3". */
export function qtyDigits(milli: number, signed = false): string {
  const negative = milli < 0;
  const magnitude = Math.abs(milli);
  const whole = Math.floor(magnitude / 1000);
  const rest = magnitude % 1000;
  const fraction = rest === 0 ? '' : `.${String(rest).padStart(3, '0').replace(/0+$/, '')}`;
  const sign = negative ? '-' : signed && magnitude > 0 ? '+' : '';
  return `${sign}${whole}${fraction}`;
}

/** A quantity with the unit's symbol ("2.5 kg"); `signed` puts "+" before a gain. */
export function formatQty(milli: number, word: string | null | undefined, t: Translate, signed = false): string {
  const symbol = measureSymbol(word, t);
  const digits = qtyDigits(milli, signed);
  return symbol === '' ? digits : `${digits} ${symbol}`;
}

/** A cost kept in thousandths of a minor unit, in whole minor units rounded half up. */
export const costMinor = (costMilli: number): number => Math.floor((costMilli * 2 + 1000) / 2000);

/** Half up, as the back end rounds a share: (2ab + c) / 2c, remainder dropped. */
export function halfUp(a: number, b: number, c: number): number {
  const big = (2n * BigInt(a) * BigInt(b) + BigInt(c)) / (2n * BigInt(c));
  const floored = (2n * BigInt(a) * BigInt(b) + BigInt(c)) % (2n * BigInt(c)) < 0n ? big - 1n : big;
  return Number(floored);
}
