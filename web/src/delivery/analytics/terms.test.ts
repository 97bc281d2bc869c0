import { describe, expect, it } from 'vitest';

import { signed } from './measure';
import { formatPercentBp, parsePercent, readCampaigns, readCommissionTerms, replaceListingTerms, withTerms } from './terms';

describe('typed percentages', () => {
  it.each([
    ['30', 3000], [' 12,5 ', 1250], ['12.25', 1225], ['0', 0], ['100', 10000], ['100.01', null], ['1234', null], ['12.345', null], ['-1', null], ['', null], ['.5', null],
  ])('%j is %s bp', (typed, bp) => {
    expect(parsePercent(typed)).toBe(bp);
  });

  it.each([[1250, '12.5'], [1200, '12'], [1225, '12.25'], [5, '0.05'], [0, '0']])('%i bp shows %s', (bp, text) => {
    expect(formatPercentBp(bp)).toBe(text);
  });
});

describe('reading the venue inputs', () => {
  const good = { from: '2026-03-01', rateBp: 3000, base: 'basket', vatOnCommissionBp: 0, perOrderMinor: 0 };
  it('drops terms that break a rule, sorts the rest, and drops a listing left empty', () => {
    const read = readCommissionTerms({
      'v::wolt': [{ ...good, from: '2026-04-01' }, good, { ...good, rateBp: -1 }, { ...good, base: 'gross' }, { ...good, note: '' }, { ...good, from: '2026-02-30' },
        { ...good, pickupRateBp: 1.5 }],
      'v::bolt': [{ ...good, perOrderMinor: 'x' }],
      'v::glovo': 'nope',
    });
    expect(Object.keys(read)).toEqual(['v::wolt']);
    expect(read['v::wolt']!.map((t) => t.from)).toEqual(['2026-03-01', '2026-04-01']);
  });

  it('replaces terms of the same date and removes a listing whose list empties', () => {
    const list = readCommissionTerms({ k: [good] }).k!;
    const replaced = withTerms(list, { ...list[0]!, rateBp: 1000 });
    expect(replaced).toEqual([{ ...good, rateBp: 1000 }]);
    expect(replaceListingTerms({ k: list, other: list }, 'k', [])).toEqual({ other: list });
  });

  it('keeps campaigns that can be measured, cleaning weekdays and hours', () => {
    const base = { id: 'c', listingKey: 'v::wolt', from: '2026-03-01', to: '2026-03-02', weekdays: [3, 1, 1, 9], description: 'Lunch' };
    const read = readCampaigns([base, { ...base, id: 1 }, { ...base, listingKey: 'v' }, { ...base, from: '2026-03-03' }, { ...base, startHour: 12, endHour: 14 }, { ...base, startHour: 14, endHour: 12 }]);
    expect(read).toEqual([
      { ...base, weekdays: [1, 3] }, { ...base, weekdays: [1, 3], startHour: 12, endHour: 14 }, { ...base, weekdays: [1, 3] },
    ]);
  });
});

describe('a change with its sign', () => {
  it.each([[0.5, 1, '+0.5'], [20, 0, '+20'], [-0.04, 1, '±0.0'], [-1.25, 1, '−1.3']])('%d to %i decimals reads %s', (value, decimals, text) => {
    expect(signed(value, decimals)).toBe(text);
  });
});
