import { describe, expect, it } from 'vitest';

import type { TaxRate } from '../generated/records';
import { payerChangePlan, readRates, suggestionFor, vatProblems, type RateSet, type ReadRates } from './vat';

describe('reading the stored rates', () => {
  it.each<[string, TaxRate[] | null, string | null, number | null, ReadRates]>([
    ['nothing stored or readable', null, null, 1800, { rates: [{ id: 'standard', name: 'Standard', bp: 1800 }], defaultId: 'standard', stored: false }],
    ['an empty list', [], null, 1800, { rates: [{ id: 'standard', name: 'Standard', bp: 1800 }], defaultId: null, stored: false }],
    // The engine answers 0 for a headline it cannot read (" 18.5", say), as it charges it.
    ['no headline', null, null, 0, { rates: [{ id: 'standard', name: 'Standard', bp: 0 }], defaultId: 'standard', stored: false }],
    ['the stored rates and default', [{ id: 'a', name: 'A', bp: 550, toGoBp: null }, { id: 'b', bp: 2000, toGoBp: 900 }], 'b', 1000,
      { rates: [{ id: 'a', name: 'A', bp: 550 }, { id: 'b', name: '', bp: 2000, toGoBp: 900 }], defaultId: 'b', stored: true }],
  ])('%s', (_what, rates, defaultId, headline, expected) => {
    expect(readRates(rates, defaultId, headline)).toEqual(expected);
  });
});

describe('what stands in the way of saving the rates', () => {
  it.each([
    [[{ id: 'a', name: 'A', bp: 10001 }], 'a', ['A: the rate must be between 0% and 100%']],
    [[{ id: 'a', name: 'A', bp: 1000, toGoBp: 5.5 }], 'a', ['A: the off-premises rate must be between 0% and 100%']],
    [[{ id: 'a', name: 'A', bp: 1 }, { id: 'a', name: 'B', bp: 2 }], 'a', ['two rates share the id "a"']],
    [[{ id: ' ', name: '', bp: 1 }], null, ['(unnamed): the rate has no id', ' : the rate has no name', 'no default rate is picked, so any item that does not name one is charged nothing']],
    [[{ id: 'a', name: 'A', bp: 1 }], 'gone', ['the default rate "gone" is not one of the rates listed']],
  ])('%j with default %s', (rates, defaultId, problems) => {
    expect(vatProblems({ rates, defaultId })).toEqual(problems);
  });
});

describe('suggested rates', () => {
  it.each([
    ['GB', '2026-12-19', 'GB'],
    ['gb', '2027-11-18', 'GB'],
    ['GB', '2027-11-19', null],
    ['LU', '2027-09-08', null],
    ['FR', '2026-12-19', null],
    [null, '2026-12-19', null],
  ])('%s on %s', (country, today, offered) => {
    expect(suggestionFor(country, today)?.country ?? null).toBe(offered);
  });
});

describe('repricing when the venue stops or starts paying VAT', () => {
  const menus = [{ brand: 'house', menu: { sections: [{ id: 's', items: [
    { id: 'soup', name: 'Soup', priceMinor: 1200 },
    { id: 'tea', name: 'Tea', priceMinor: 500, taxRate: 'reduced' },
    { id: 'gift', name: 'Gift card', priceMinor: 2000, taxRate: 'zero' },
  ] }] } }];
  const rates: RateSet = { rates: [{ id: 'standard', name: 'Standard', bp: 2000 }, { id: 'reduced', name: 'Reduced', bp: 500, toGoBp: 0 }, { id: 'zero', name: 'Zero', bp: 0 }], defaultId: 'standard' };
  it.each<[string, boolean, boolean, [string, number, number, number][]]>([
    // 12.00 at 20 % keeps 10.00 after VAT, which is the price once no VAT is charged.
    ['a payer no longer', true, false, [['soup', 2000, 0, 1000], ['tea', 500, 0, 476]]],
    ['a payer again', false, true, [['soup', 0, 2000, 1440], ['tea', 0, 500, 525]]],
    ['no change', true, true, []],
  ])('%s', (_case, was, is, lines) => {
    expect(payerChangePlan(menus, rates, was, is).lines.map((l) => [l.itemId, l.fromBp, l.toBp, l.toMinor])).toEqual(lines);
  });
});
