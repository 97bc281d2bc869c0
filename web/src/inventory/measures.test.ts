import { describe, expect, it } from 'vitest';

import en from '../i18n/locales/en.json';
import { costMinor, formatQty, halfUp, offeredMeasures, parseQty } from './measures';

const t = (key: string) => key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], en) as string;

describe('quantities', () => {
  it.each([
    ['2,5', 2500], ['2.5', 2500], [' 3 ', 3000], ['-0.25', -250], ['0.001', 1], ['12', 12000],
    ['2.5005', null], ['', null], ['2.', null], ['.5', null], ['1,2,3', null], ['abc', null], ['+1', null],
    ['9007199254740.992', null], ['9007199254740.991', 9007199254740991],
  ])('%j reads as %j', (typed, milli) => {
    expect(parseQty(typed)).toBe(milli);
  });

  it.each([
    [2500, 'kg', false, '2.5 kg'], [3000, 'kg', false, '3 kg'], [500, 'kg', true, '+0.5 kg'], [-500, 'kg', true, '-0.5 kg'],
    [18000, 'pc', false, '18 pc'], [1, null, false, '0.001'], [1500, 'crate', false, '1.5 crate'], [0, 'kg', true, '0 kg'],
  ])('%j %j shows as %j', (milli, unit, signed, shown) => {
    expect(formatQty(milli, unit, t, signed)).toBe(shown);
  });

  it('shows a cost kept in thousandths rounded half up', () => {
    expect([costMinor(1499), costMinor(1500), costMinor(0), costMinor(2500)]).toEqual([1, 2, 0, 3]);
    expect(halfUp(1000, 1000, 6000)).toBe(167);
    expect(halfUp(-1, 1, 2)).toBe(0);
  });
});

describe('measures offered', () => {
  it('follows the country, then the venue list, and always the unit\'s own word', () => {
    const us = offeredMeasures(null, ' us ');
    for (const word of ['lb', 'oz', 'floz', 'gal', 'ft', 'yd', 'sqft']) expect(us).toContain(word);
    expect(us.indexOf('lb')).toBeLessThan(us.indexOf('l'));
    expect(offeredMeasures(null, 'DE')).not.toContain('lb');
    expect(offeredMeasures(null, 'TW')).toContain('jin');
    expect(offeredMeasures(['kg', 'pc', 'nope', 3], 'US')).toEqual(['pc', 'kg']);
    expect(offeredMeasures(['kg'], null, 'gal')).toEqual(['kg', 'gal']);
    expect(offeredMeasures(['kg'], null, 'crate')).toEqual(['kg', 'crate']);
  });
});
