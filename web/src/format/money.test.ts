import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import {
  defaultMoneySettings as defaults,
  digitsOfCurrency,
  formatAmount,
  formatDeduction,
  formatMoney,
  formatMoneyIn,
  formatSignedChange,
  loadMoneySettings,
  moneyInputOptions,
  moneyInputText,
  moneySettings,
  normaliseMoneySettings,
  parseMoney,
  parseMoneyLoose,
  refreshMoneySettings,
  roundCash,
  sanitiseMoneyInput,
  setMoneySettings,
  symbolCandidates,
  type MoneySettings,
} from './money';

afterEach(() => {
  setMoneySettings(defaults);
  setTransport(undefined);
  vi.unstubAllGlobals();
});

const euro: MoneySettings = { ...defaults, currency: 'EUR', decimalSeparator: 'comma', symbolPosition: 'after' };

describe('formatAmount', () => {
  it.each<[string, number, MoneySettings, string]>([
    ['defaults', 1234567, defaults, '$12,345.67'],
    ['defaults, negative', -5, defaults, '-$0.05'],
    ['euro, comma, after', 123456, euro, '1.234,56 €'],
    ['euro without grouping', 123456, { ...euro, digitGrouping: false }, '1234,56 €'],
    ['negative after', -123450, euro, '-1.234,50 €'],
    ['code before', 1250, { ...defaults, currencyStyle: 'code' }, 'USD 12.50'],
    ['yen, no digits', 1500, { ...defaults, currency: 'JPY', digits: 0 }, '¥1,500'],
    ['unknown code is its own mark', 100, { ...defaults, currency: 'XYZ', symbolPosition: 'after' }, '1.00 XYZ'],
    ['own mark', 100, { ...defaults, mark: 'US$' }, 'US$1.00'],
  ])('%s', (_, minor, settings, text) => {
    expect(formatAmount(minor, settings)).toBe(text);
  });

  it.each<[string, string, number, number]>([
    ['JPY', '¥1,500', 1500, 0],
    ['KWD', 'KWD1.500', 1500, 3],
    ['EUR', '€15.00', 1500, 2],
  ])('shows %s in its own decimals in a dollar venue: %s', (currency, text, minor, digits) => {
    expect(formatMoneyIn(minor, currency)).toBe(text);
    expect(digitsOfCurrency(currency)).toBe(digits);
  });

  it.each<[string, (minor: number) => string, string]>([
    ['formatMoney', formatMoney, '$0.00'],
    ['formatMoneyIn the venue currency', (m) => formatMoneyIn(m, 'USD'), '$0.00'],
    ['formatMoneyIn without a currency', (m) => formatMoneyIn(m, ''), '0.00'],
    ['formatDeduction', formatDeduction, '$0.00'],
    ['formatSignedChange', formatSignedChange, '$0.00'],
    ['moneyInputText', (m) => moneyInputText(m, 2), '0.00'],
  ])('shows zero and minus zero unsigned: %s', (_, show, text) => {
    expect(show(0)).toBe(text);
    expect(show(-0)).toBe(text);
  });

  it.each<[string, (minor: number) => string, number, string]>([
    ['formatDeduction', formatDeduction, 150, '\u2212$1.50'],
    ['formatDeduction of a negative', formatDeduction, -150, '-$1.50'],
    ['formatSignedChange up', formatSignedChange, 1, '+$0.01'],
    ['formatSignedChange down', formatSignedChange, -1, '\u2212$0.01'],
  ])('signs an amount once: %s', (_, show, minor, text) => {
    expect(show(minor)).toBe(text);
  });

  it('shows a foreign currency that uses the venue mark by its code', () => {
    expect(formatMoneyIn(500, 'CAD')).toBe('CAD 5.00');
    expect(formatMoneyIn(500, 'eur')).toBe('€5.00');
    expect(formatMoneyIn(-1234, '')).toBe('-12.34');
  });

  it('isolates amounts as left-to-right in a right-to-left page', () => {
    vi.stubGlobal('document', { documentElement: { dir: 'rtl' } });
    expect(formatMoney(-100)).toBe('\u2066-$1.00\u2069');
    vi.stubGlobal('document', { documentElement: { dir: 'ltr' } });
    expect(formatMoney(-100)).toBe('-$1.00');
  });
});

describe('parsing typed amounts', () => {
  it.each<[string, (text: string) => number | undefined, string, number | undefined]>([
    ['strict', (t) => parseMoney(t, 2), '12,5', 1250],
    ['strict', (t) => parseMoney(t, 2), '1.234', undefined],
    ['strict', (t) => parseMoney(t, 2), '-', undefined],
    ['strict', (t) => parseMoney(t, 2), '.', undefined],
    ['strict', (t) => parseMoney(t, 2), '0012', 1200],
    ['strict', (t) => parseMoney(t, 2), ' -3.05 ', -305],
    ['strict', (t) => parseMoney(t, 0), '15.0', undefined],
    ['strict', (t) => parseMoney(t, 0), '15.', undefined],
    ['strict', (t) => parseMoney(t, 0), '1500', 1500],
    ['strict', (t) => parseMoney(t, 2), '90071992547409.93', undefined],
    ['loose', parseMoneyLoose, '12,5', 1250],
    ['loose', parseMoneyLoose, '0.005', 1],
    ['loose', parseMoneyLoose, '1e3', NaN],
    ['loose', parseMoneyLoose, '0x10', NaN],
    ['loose', parseMoneyLoose, 'Infinity', NaN],
    ['loose', parseMoneyLoose, '', NaN],
    ['loose', parseMoneyLoose, '9007199254740993', NaN],
  ])('%s %j', (_, parse, text, minor) => {
    expect(parse(text)).toEqual(minor);
  });

  it.each<[number, number, string]>([
    [1500, 0, '1500'],
    [-1500, 0, '-1500'],
    [1500, 2, '15.00'],
    [-5, 2, '-0.05'],
    [1500, 3, '1.500'],
    [1234567, 2, '12345.67'],
  ])('an amount field holds %i with %i digits as %j and reads it back', (minor, digits, text) => {
    expect(moneyInputText(minor, digits)).toBe(text);
    expect(parseMoney(text, digits)).toBe(minor);
  });

  it.each<[number, boolean]>([[0, false], [2, true], [3, true]])('an amount field with %i digits takes a point: %s', (digits, point) => {
    setMoneySettings({ ...defaults, digits });
    expect(moneyInputOptions()).toMatchObject({ allowDecimal: point, maxDecimals: digits });
  });

  it('keeps digits and one separator while typing', () => {
    expect(sanitiseMoneyInput('1a2,3.45', 2)).toBe('12.34');
    expect(sanitiseMoneyInput('12.5', 0)).toBe('12');
  });
});

describe('roundCash', () => {
  it.each<[number, number, boolean, number]>([
    [12, 5, true, 10],
    [13, 5, true, 15],
    [-13, 5, true, -15],
    [15, 10, true, 20],
    [13, 1, true, 13],
    [13, 5, false, 13],
  ])('%i by %i (on: %s) is %i', (minor, incrementMinor, enabled, rounded) => {
    expect(roundCash(minor, { enabled, incrementMinor })).toBe(rounded);
  });
});

describe('money settings', () => {
  it('normalises what the venue stored', () => {
    expect(normaliseMoneySettings('jpy', '5', {}, null).digits).toBe(0);
    expect(normaliseMoneySettings('EUR', '', {}, null).digits).toBe(2);
    expect(normaliseMoneySettings('EUR', 0, {}, null).digits).toBe(0);
    expect(normaliseMoneySettings('EUR', '4', {}, null).digits).toBe(4);
    expect(normaliseMoneySettings('EUR', -1, {}, null).digits).toBe(2);
    expect(normaliseMoneySettings('EUR', 3, { mark: ' € ' }, { enabled: true, incrementMinor: 0 })).toMatchObject({
      digits: 3,
      mark: '€',
      symbolPosition: 'after',
      cashRounding: { enabled: false, incrementMinor: 5 },
    });
    expect(normaliseMoneySettings(7, null, null, null)).toEqual(defaults);
    expect(symbolCandidates('USD')).toEqual(['$', 'US$', 'USD']);
  });

  it('reads the venue settings as the engine answers them, an unreadable locale counting as missing', async () => {
    setTransport(async (cmd) => {
      // The money settings and the amount style come as the engine reads them, never as stored text.
      if (cmd === 'read_settings') return { 'venue.currency': 'JPY', 'venue.currencyDigits': null, 'payments.cashRounding': { enabled: true, incrementMinor: 10 }, locale: null };
      return 'stored text the page must not read';
    });
    await refreshMoneySettings();
    expect(moneySettings()).toMatchObject({ currency: 'JPY', digits: 0, cashRounding: { enabled: true, incrementMinor: 10 } });
    expect(formatMoney(1500)).toBe('¥1,500');
  });

  it('counts a refused read of the settings as nothing stored', async () => {
    setTransport(async (cmd) => {
      if (cmd === 'read_settings') throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'no' } };
      return null;
    });
    expect(await loadMoneySettings()).toEqual(defaults);
  });

  it('takes the defaults when the settings command is not in this build', async () => {
    setTransport(async (cmd) => {
      throw { kind: 'internal', message: `command ${cmd} is not available in this build` };
    });
    expect(await loadMoneySettings()).toEqual(defaults);
  });
});

// The stored texts of the shared case file, as the engine answers them (its tests run the same
// rows): what a page shows is made from the engine's answer, and a stored text read on this side
// (the payments tab still does) follows the engine's rule too.
type FormatCase = { name: string; currency: string | null; digits: string | null; answer: Record<'venue.currency' | 'venue.currencyDigits', string | number | null>; shown: string };
const formatCases = (JSON.parse(readFileSync(join(__dirname, '../../../testdata/money_rules.json'), 'utf8')) as { moneyFormat: FormatCase[] }).moneyFormat;

describe('the stored money format, shown as the engine reads it', () => {
  it('has cases', () => expect(formatCases.length).toBeGreaterThan(0));

  it.each(formatCases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const stored: Record<string, string | null> = { 'venue.currency': c.currency, 'venue.currencyDigits': c.digits };
    setTransport(async (cmd, args) => {
      if (cmd === 'read_settings') return { ...c.answer, 'payments.cashRounding': null };
      if (cmd === 'get_venue_configs') return (args.keys as string[]).map((key) => stored[key] ?? null);
      return stored[String(args.key)] ?? null;
    });
    await refreshMoneySettings();
    expect(formatMoney(123456)).toBe(c.shown);
    expect(formatAmount(123456, normaliseMoneySettings(c.currency, c.digits, undefined, null))).toBe(c.shown);
  });
});
