import { describe, expect, it } from 'vitest';

import { ageOn, discountValue, reasonChips } from './rules';

describe('discount values', () => {
  it.each([
    ['12,5', 'percent', 2, 1250],
    ['10', 'percent', 2, 1000],
    // Every digit is kept, the first and last of them too.
    ['19', 'percent', 2, 1900],
    ['90', 'percent', 2, 9000],
    ['0.5', 'percent', 2, 50],
    ['9.99', 'amount', 2, 999],
    ['100.09', 'amount', 2, 10009],
    ['2.50', 'amount', 2, 250],
    ['2,5', 'amount', 2, 250],
    ['7', 'amount', 0, 7],
    // Only the first separator counts and the decimals stop at the currency's digits.
    ['1.2.3', 'amount', 2, 123],
    ['1.239', 'amount', 2, 123],
    ['1,5', 'amount', 0, 15],
    ['.239', 'amount', 2, 23],
    [',5.5', 'amount', 2, 55],
    ['€ 3.00', 'amount', 2, 300],
    ['0', 'percent', 2, null],
    ['0.00', 'amount', 2, null],
    ['', 'amount', 2, null],
    [',', 'percent', 2, null],
    // A percentage has two decimals of its own, whatever the currency's.
    ['2.5', 'percent', 0, 250],
    ['2,5', 'percent', 0, 250],
    ['12.25', 'percent', 0, 1225],
    ['12.25', 'percent', 3, 1225],
    ['1.234', 'amount', 3, 1234],
    ['1.2345', 'amount', 3, 1234],
    ['0.005', 'amount', 3, 5],
    ['7', 'percent', 0, 700],
    ['2.555', 'percent', 0, null],
    ['2.555', 'percent', 2, null],
    ['2.555', 'percent', 3, null],
  ] as const)('%s as %s (%i digits) sends %s', (typed, kind, digits, sent) => {
    expect(discountValue(typed, kind, digits)).toBe(sent);
  });
});

describe('reason chips', () => {
  it('take the defaults when nothing is stored or the engine read no list of that kind', () => {
    const defaults = [{ key: 'complaint' }, { key: 'long_wait' }, { key: 'on_the_house' }, { key: 'staff_meal' }];
    for (const setting of [null, undefined, {}, { comp: null }, { void: [] }]) expect(reasonChips(setting, 'comp')).toEqual(defaults);
  });
  it('keep built-in keys and trimmed texts cut to 32 characters, and drop the rest', () => {
    const setting = { void: [{ key: 'sold_out' }, { key: 'nonsense' }, { text: '  Spilled  ' }, { text: '   ' }, { text: 'x'.repeat(40) }, { key: 'nonsense', text: 'Cold' }] };
    expect(reasonChips(setting, 'void')).toEqual([{ key: 'sold_out' }, { text: 'Spilled' }, { text: 'x'.repeat(32) }, { text: 'Cold' }]);
    expect(reasonChips({ void: [] }, 'void')).toEqual([]);
  });
});

describe('age on the venue date', () => {
  it.each([
    ['2008-12-19', '2026-12-18', 17],
    ['2008-12-18', '2026-12-18', 18],
    ['2008-02-29', '2026-02-28', 17],
    ['2008-02-29', '2026-03-01', 18],
    ['bad', '2026-12-18', null],
  ])('born %s is %s on %s', (born, today, age) => {
    expect(ageOn(born, today)).toBe(age);
  });
});
