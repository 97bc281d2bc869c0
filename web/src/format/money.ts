// Amounts on screen in the venue's currency and conventions, and typed amounts read back into
// minor units. Amounts are integers of minor units; nothing here rounds through floating point
// except the loose parse, which callers use only for plain typed numbers.
import type { SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';
import { isObject } from '../platform/guards';
import { digitsWhenUnknown } from './digits';

export type CashRounding = { enabled: boolean; incrementMinor: number };
export type MoneySettings = {
  currency: string;
  digits: number;
  mark?: string;
  currencyStyle: 'symbol' | 'code';
  symbolPosition: 'before' | 'after';
  decimalSeparator: 'dot' | 'comma';
  digitGrouping: boolean;
  cashRounding: CashRounding;
};

export { digitsWhenUnknown };

export const defaultMoneySettings: MoneySettings = Object.freeze({
  currency: 'USD',
  digits: digitsWhenUnknown,
  currencyStyle: 'symbol',
  symbolPosition: 'before',
  decimalSeparator: 'dot',
  digitGrouping: true,
  cashRounding: Object.freeze({ enabled: false, incrementMinor: 5 }),
});

export const textLimits = Object.freeze({ label: 32, name: 200, text: 4000 });

const SYMBOLS: Record<string, string> = Object.fromEntries(
  (
    'EUR € GBP £ SEK kr NOK kr DKK kr ISK kr PLN zł CZK Kč HUF Ft RON lei BGN лв RSD дин. MKD ден ALL L ' +
    'BAM KM MDL L UAH ₴ BYN Br RUB ₽ TRY ₺ GIP £ FKP £ SHP £ GEL ₾ AMD ֏ AZN ₼ KZT ₸ MNT ₮ USD $ CAD $ ' +
    'MXN $ BRL R$ ARS $ CLP $ COP $ UYU $U PYG ₲ PEN S/ BOB Bs VES Bs. CRC ₡ SVC ₡ GTQ Q HNL L NIO C$ ' +
    'PAB B/. DOP RD$ CUP $ JMD J$ TTD TT$ BZD BZ$ XCD EC$ BSD $ BMD $ KYD $ BBD $ GYD $ SRD $ AWG ƒ ' +
    'XCG ƒ JPY ¥ CNY ¥ KRW ₩ KPW ₩ HKD HK$ TWD NT$ SGD S$ MOP MOP$ THB ฿ VND ₫ LAK ₭ KHR ៛ MMK K PHP ₱ ' +
    'IDR Rp MYR RM BND B$ INR ₹ PKR ₨ NPR ₨ BDT ৳ MVR Rf AUD $ NZD $ FJD $ SBD $ ILS ₪ ZAR R NGN ₦ ' +
    'GHS ₵ KES KSh TZS TSh UGX USh ETB Br MUR ₨ SCR ₨ BWP P NAD $ MZN MT AOA Kz ZMW K MWK K SLE Le ' +
    'GMD D SZL L LSL L STN Db'
  )
    .split(' ')
    .reduce<[string, string][]>((pairs, word, i, words) => (i % 2 ? pairs : [...pairs, [word, words[i + 1] ?? '']]), []),
);

const DISTINGUISHING: Record<string, string> = {
  SGD: 'S$', HKD: 'HK$', TWD: 'NT$', CAD: 'CA$', AUD: 'A$', NZD: 'NZ$',
  USD: 'US$', BND: 'BN$', MXN: 'MX$', ARS: 'AR$', CNY: 'CN¥', JPY: 'JP¥',
};

const MARK_BEFORE = new Set(
  'GBP USD JPY CNY INR AUD NZD CAD SGD HKD TWD KRW PHP THB BRL MXN ZAR'.split(' '),
);

const code = (currency: string) => currency.trim().toUpperCase();

export function currencySymbol(currency: string): string {
  const c = code(currency);
  return SYMBOLS[c] ?? c;
}

export function standardDigits(currency: string): number {
  try {
    return new Intl.NumberFormat('en', { style: 'currency', currency: code(currency) }).resolvedOptions()
      .maximumFractionDigits ?? digitsWhenUnknown;
  } catch {
    return digitsWhenUnknown;
  }
}

export function defaultSymbolPosition(currency: string): 'before' | 'after' {
  return MARK_BEFORE.has(code(currency)) ? 'before' : 'after';
}

function platformSymbol(currency: string, display: 'symbol' | 'narrowSymbol'): string {
  try {
    return new Intl.NumberFormat('en', { style: 'currency', currency, currencyDisplay: display })
      .format(1)
      .replace(/[\d.,\s]/g, '');
  } catch {
    return '';
  }
}

export function symbolCandidates(currency: string): string[] {
  const c = code(currency);
  if (!c) return [];
  const all = [SYMBOLS[c], platformSymbol(c, 'narrowSymbol'), DISTINGUISHING[c], platformSymbol(c, 'symbol'), c];
  return [...new Set(all.filter((s): s is string => !!s))];
}

export function cashStepChoices(digits: number): { incrementMinor: number; key: string }[] {
  const steps = digits === 0 ? [5, 10, 50, 100, 500, 1000, 5000] : [5, 10, 25, 50, 100, 500, 1000];
  const keyDigits = digits === 0 || digits === 3 ? digits : 2;
  return steps.map((incrementMinor) => ({ incrementMinor, key: `corvanto.locale.cash_step_${keyDigits}_${incrementMinor}` }));
}


// A whole number as the engine reads one: optional sign, decimal digits, spaces around.
const wholeNumber = (value: unknown): number | undefined =>
  typeof value === 'number' ? value : typeof value === 'string' && /^\s*[+-]?\d+\s*$/.test(value) ? Number(value.trim()) : undefined;

/**
 * The venue's money conventions from the currency and digits (as the engine answers them, or a
 * stored text read by the engine's rule: a trimmed code; a whole number of digits 0 to 4, else the
 * currency's standard), the "locale" document's `currency` member and the cash rounding as the
 * engine reads it.
 */
export function normaliseMoneySettings(
  currencyCode: unknown,
  storedDigits: unknown,
  localeCurrency: unknown,
  rounding: unknown,
): MoneySettings {
  const currency = (typeof currencyCode === 'string' ? code(currencyCode) : '') || 'USD';
  const asNumber = wholeNumber(storedDigits);
  const digits = asNumber !== undefined && Number.isInteger(asNumber) && asNumber >= 0 && asNumber <= 4 ? asNumber : undefined;
  const locale = isObject(localeCurrency) ? localeCurrency : {};
  const cash = isObject(rounding) ? rounding : {};
  const mark = typeof locale.mark === 'string' ? locale.mark.trim() : '';
  const increment = cash.incrementMinor;
  const step = typeof increment === 'number' && Number.isInteger(increment) && increment > 0 ? increment : null;
  const settings: MoneySettings = {
    currency,
    digits: digits ?? standardDigits(currency),
    currencyStyle: locale.currencyStyle === 'code' ? 'code' : 'symbol',
    symbolPosition:
      locale.symbolPosition === 'before' || locale.symbolPosition === 'after'
        ? locale.symbolPosition
        : defaultSymbolPosition(currency),
    decimalSeparator: locale.decimalSeparator === 'comma' ? 'comma' : 'dot',
    digitGrouping: locale.digitGrouping !== false,
    // As the engine reads it: without a whole step above zero nothing is rounded.
    cashRounding: { enabled: cash.enabled === true && step !== null, incrementMinor: step ?? 5 },
  };
  if (mark) settings.mark = mark;
  return settings;
}

let current: MoneySettings = defaultMoneySettings;

export function moneySettings(): MoneySettings {
  return current;
}

/** For tests and for the root's first refresh. */
export function setMoneySettings(settings: MoneySettings): void {
  current = settings;
}

export async function loadMoneySettings(): Promise<MoneySettings> {
  try {
    // The engine's own readings, so an amount and the hand-back a dialog shows are what the master
    // stamps and rounds to; a read refused counts as nothing stored.
    const read = await readSettings(['venue.currency', 'venue.currencyDigits', 'payments.cashRounding', 'locale']).catch((): SettingsRead => ({}));
    return normaliseMoneySettings(read['venue.currency'], read['venue.currencyDigits'], read.locale?.currency, read['payments.cashRounding']);
  } catch {
    return defaultMoneySettings;
  }
}

export async function refreshMoneySettings(): Promise<void> {
  current = await loadMoneySettings();
}

// Direction safety: inside right-to-left text an amount is isolated as left-to-right.
function directionSafe(text: string): string {
  const rtl = typeof document !== 'undefined' && document.documentElement.dir === 'rtl';
  return rtl ? `\u2066${text}\u2069` : text;
}

export function currencyMark(settings: MoneySettings): string {
  if (settings.currencyStyle === 'code') return settings.currency;
  return settings.mark ?? currencySymbol(settings.currency);
}

function number(minor: number, digits: number, settings: Pick<MoneySettings, 'decimalSeparator' | 'digitGrouping'>): string {
  const absolute = BigInt(Math.abs(Math.trunc(minor)));
  const scale = 10n ** BigInt(digits);
  let whole = (absolute / scale).toString();
  const comma = settings.decimalSeparator === 'comma';
  if (settings.digitGrouping) whole = whole.replace(/\B(?=(\d{3})+(?!\d))/g, comma ? '.' : ',');
  if (digits === 0) return whole;
  const fraction = (absolute % scale).toString().padStart(digits, '0');
  return `${whole}${comma ? ',' : '.'}${fraction}`;
}

export function formatAmount(minor: number, settings: MoneySettings): string {
  const sign = minor < 0 ? '-' : '';
  const digits = number(minor, settings.digits, settings);
  const mark = currencyMark(settings);
  if (settings.symbolPosition === 'before') {
    return `${sign}${mark}${settings.currencyStyle === 'code' ? ' ' : ''}${digits}`;
  }
  return `${sign}${digits} ${mark}`;
}

export function formatMoney(minor: number): string {
  return directionSafe(formatAmount(minor, current));
}

export function settingsForCurrency(currency: string): MoneySettings {
  const c = code(currency);
  if (c === current.currency) return current;
  const foreign: MoneySettings = { ...current, currency: c, digits: standardDigits(c) };
  delete foreign.mark;
  if (current.currencyStyle === 'symbol' && currencySymbol(c) === currencyMark(current)) foreign.currencyStyle = 'code';
  return foreign;
}

export function formatMoneyIn(minor: number, currency: string): string {
  if (!code(currency)) {
    const sign = minor < 0 ? '-' : '';
    return directionSafe(sign + number(minor, current.digits, current));
  }
  return directionSafe(formatAmount(minor, settingsForCurrency(currency)));
}

export function formatDeduction(minor: number): string {
  return minor > 0 ? directionSafe(`\u2212${formatAmount(minor, current)}`) : formatMoney(minor);
}

export function formatSignedChange(minor: number): string {
  if (minor === 0) return formatMoney(0);
  return directionSafe(`${minor > 0 ? '+' : '\u2212'}${formatAmount(Math.abs(minor), current)}`);
}

export function markOfCurrency(currency: string): string {
  return code(currency) ? currencyMark(settingsForCurrency(currency)) : '';
}

export function digitsOfCurrency(currency: string): number {
  return code(currency) ? settingsForCurrency(currency).digits : current.digits;
}

/** Strict: optional "-", digits, and one separator with at most `digits` digits after it. */
export function parseMoney(text: string, digits: number = current.digits): number | undefined {
  const plain = text.trim().replace(',', '.');
  const pattern = digits > 0 ? new RegExp(`^(-?)(\\d*)(?:\\.(\\d{0,${digits}}))?$`) : /^(-?)(\d*)()$/;
  const match = pattern.exec(plain);
  if (!match) return undefined;
  const [, sign = '', whole = '', fraction = ''] = match;
  if (whole === '' && fraction === '') return undefined;
  const minor = Number(whole || '0') * 10 ** digits + Number(fraction.padEnd(digits, '0') || '0');
  const value = sign ? -minor : minor;
  return Number.isSafeInteger(value) ? value : undefined;
}

/**
 * Plain decimal text only: exponents, hexadecimal and "Infinity" give NaN, as does a result
 * beyond the safe integers.
 */
export function parseMoneyLoose(text: string): number {
  const plain = text.trim().replace(',', '.');
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(plain)) return NaN;
  const value = Math.round(Number(plain) * 10 ** current.digits);
  return Number.isSafeInteger(value) ? value : NaN;
}

export function decimalSeparatorChar(): string {
  return current.decimalSeparator === 'comma' ? ',' : '.';
}

export function moneyInputText(minor: number, digits: number = current.digits): string {
  const truncated = Math.trunc(minor);
  const sign = truncated < 0 ? '-' : '';
  const absolute = BigInt(Math.abs(truncated));
  if (digits === 0) return sign + absolute.toString();
  const scale = 10n ** BigInt(digits);
  return `${sign}${absolute / scale}${decimalSeparatorChar()}${(absolute % scale).toString().padStart(digits, '0')}`;
}

export function majorToInputText(major: number, digits: number = current.digits): string {
  return moneyInputText(Math.round(major * 10 ** digits), digits);
}

export function sanitiseMoneyInput(typed: string, digits: number = current.digits): string {
  const parts = typed.replace(/[^\d.,]/g, '').split(/[.,]/);
  const first = parts[0] ?? '';
  if (parts.length === 1 || digits === 0) return first;
  return first + decimalSeparatorChar() + parts.slice(1).join('').slice(0, digits);
}

export function moneyInputOptions(): { allowDecimal: boolean; maxDecimals: number; decimalSeparator: string } {
  return { allowDecimal: current.digits > 0, maxDecimals: current.digits, decimalSeparator: decimalSeparatorChar() };
}

/** To the nearest multiple of the increment, halves away from zero. */
export function roundCash(minor: number, rounding: CashRounding): number {
  const step = rounding.incrementMinor;
  if (!rounding.enabled || !Number.isInteger(step) || step <= 1) return minor;
  const absolute = Math.abs(minor);
  const rounded = Math.floor((absolute + Math.floor(step / 2)) / step) * step;
  return minor < 0 ? -rounded : rounded;
}
