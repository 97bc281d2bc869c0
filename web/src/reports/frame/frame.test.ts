import { describe, expect, it } from 'vitest';

import { currencyList, moneyHeldBack, moneyScope } from '../../format/money-scope';
import { presetRange, rangeDays, restoreRange, type DateRange } from './ranges';

describe('presetRange', () => {
  it.each([
    ['today', { from: '2026-03-14', to: '2026-03-14' }],
    ['yesterday', { from: '2026-03-13', to: '2026-03-13' }],
    ['last7', { from: '2026-03-08', to: '2026-03-14' }],
    ['last30', { from: '2026-02-13', to: '2026-03-14' }],
    ['month', { from: '2026-03-01', to: '2026-03-14' }],
    ['all', {}],
  ] as const)('%s', (preset, dates) => {
    expect(presetRange(preset, '2026-03-14')).toMatchObject({ preset, ...dates });
  });

  it('counts back across a month and a year', () => {
    expect(presetRange('last7', '2026-01-03')).toMatchObject({ from: '2025-12-28', to: '2026-01-03' });
    expect(presetRange('yesterday', '2024-03-01')).toMatchObject({ from: '2024-02-29' });
  });
});

describe('restoreRange', () => {
  it.each<[string, DateRange, DateRange]>([
    ['a preset is worked out afresh', { preset: 'last7', from: '2020-01-01', to: '2020-01-07' },
      { preset: 'last7', from: '2026-03-08', to: '2026-03-14' }],
    ['a custom range keeps its dates', { preset: 'custom', from: '2026-02-01', to: '2026-02-15' },
      { preset: 'custom', from: '2026-02-01', to: '2026-02-15' }],
    ['a custom range with a date that is none is today', { preset: 'custom', from: '2026-02-30', to: '2026-03-01' },
      { preset: 'custom', from: '2026-03-14', to: '2026-03-14' }],
    ['a custom range past today is today', { preset: 'custom', from: '2026-03-10', to: '2026-03-15' },
      { preset: 'custom', from: '2026-03-14', to: '2026-03-14' }],
  ])('%s', (_, stored, expected) => {
    expect(restoreRange(stored, '2026-03-14')).toEqual(expected);
  });

  it('counts the days of a range', () => {
    expect(rangeDays({ preset: 'custom', from: '2026-03-01', to: '2026-03-15' })).toBe(15);
    expect(rangeDays({ preset: 'all' })).toBe(0);
  });
});

describe('moneyScope', () => {
  it.each([
    ['stamps not read', undefined, { kind: 'unknown' }, true],
    ['no stamps', [], { kind: 'one' }, false],
    ['one currency, orders without one beside it', [{ currency: 'EUR', currencyDigits: 2, orders: 3 }, { orders: 1 }],
      { kind: 'one', currency: 'EUR', digits: 2 }, false],
    ['two currencies', [{ currency: 'EUR', currencyDigits: 2, orders: 3 }, { currency: 'GEL', currencyDigits: 2, orders: 1 }],
      { kind: 'mixed', currencies: ['EUR', 'GEL'] }, true],
  ] as const)('%s', (_, stamps, scope, held) => {
    const got = moneyScope(stamps as never);
    expect(got).toEqual(scope);
    expect(moneyHeldBack(got)).toBe(held);
  });

  it('lists the currencies of a mixed scope for the notice', () => {
    expect(currencyList(moneyScope([{ currency: 'EUR', orders: 1 }, { currency: 'GEL', orders: 1 }]))).toBe('EUR, GEL');
  });
});
