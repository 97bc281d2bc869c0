import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { roundCash } from '../format/money';
import { cashDemo, formatsEntries, readCashRounding, readFormats } from './formats';

type RoundingCase = { name: string; rounding: unknown; amount: number; rounded: number };
const rounding = (JSON.parse(readFileSync(join(__dirname, '../../../testdata/money_rules.json'), 'utf8')) as { cashRounding: RoundingCase[] }).cashRounding;

// The tab shows what the master rounds to, from the case file both suites read.
describe('cash rounding as the tab reads it', () => {
  it.each(rounding.map((c) => [c.name, c] as const))('%s', (_name, c) => expect(roundCash(c.amount, readCashRounding(c.rounding))).toBe(c.rounded));
});

describe('formats', () => {
  it('a venue without a locale gets Monday, DD.MM.YYYY, 24h and no language', () => {
    expect(readFormats(null)).toEqual({ weekStart: 'mon', dateFormat: 'DD.MM.YYYY', timeFormat: '24h' });
    // Stored {"weekStart": "sun", "dateFormat": "x", "uiLanguage": "fr"}: the engine answers no date format.
    expect(readFormats({ weekStart: 'sun', uiLanguage: 'fr' })).toEqual({ uiLanguage: 'fr', weekStart: 'sun', dateFormat: 'DD.MM.YYYY', timeFormat: '24h' });
  });
  it.each<[unknown, { enabled: boolean; incrementMinor: number }]>([
    [{ enabled: true, incrementMinor: 5 }, { enabled: true, incrementMinor: 5 }], [{ enabled: 'true', incrementMinor: 10 }, { enabled: false, incrementMinor: 10 }],
    [{ enabled: true, incrementMinor: 0 }, { enabled: false, incrementMinor: 5 }], [{ enabled: true, incrementMinor: 2.5 }, { enabled: false, incrementMinor: 5 }], [null, { enabled: false, incrementMinor: 5 }],
    [{ enabled: true }, { enabled: false, incrementMinor: 5 }],
  ])('rounding %j', (stored, read) => expect(readCashRounding(stored)).toEqual(read));
  it('the cash demonstration rounds halves away from zero', () => {
    expect(cashDemo(2, { enabled: true, incrementMinor: 5 })).toEqual([{ bill: 2501, paid: 2500 }, { bill: 2502, paid: 2500 }, { bill: 2503, paid: 2505 }, { bill: 2504, paid: 2505 }]);
    expect(cashDemo(2, { enabled: true, incrementMinor: 1 }).every(({ bill, paid }) => bill === paid)).toBe(true);
  });
  it('a save of cash rounding 5 keeps the closures in locale', () => {
    const read = { holidayCountry: 'FR', holidays: [{ date: '2026-12-25', name: 'Noël' }], uiLanguage: 'en', dateFormat: 'YYYY-MM-DD' as const };
    const entries = Object.fromEntries(formatsEntries(read, { weekStart: 'mon', dateFormat: 'DD.MM.YYYY', timeFormat: '24h' },
      { currencyStyle: 'symbol', mark: ' ', symbolPosition: 'after', decimalSeparator: 'comma', digitGrouping: true }, { enabled: true, incrementMinor: 5 }));
    expect(entries['payments.cashRounding']).toEqual({ enabled: true, incrementMinor: 5 });
    expect(entries.locale).toEqual({ holidayCountry: 'FR', holidays: [{ date: '2026-12-25', name: 'Noël' }], weekStart: 'mon', dateFormat: 'DD.MM.YYYY',
      timeFormat: '24h', currency: { currencyStyle: 'symbol', symbolPosition: 'after', decimalSeparator: 'comma', digitGrouping: true } });
  });
});
