import { describe, expect, it } from 'vitest';

import { platformOrderRow as orderRow } from '../../testing/platform-report';
import { measureCampaign, signed } from './measure';
import { formatPercentBp, parsePercent, readCampaigns, readCommissionTerms, replaceListingTerms, withTerms, type DeclaredCampaign } from './terms';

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

describe('a declared campaign against ordinary weeks', () => {
  // Two campaign days (Saturday and Sunday 2026-03-14/15) and the four weekends before them.
  const campaign: DeclaredCampaign = { id: 'c', listingKey: 'v1::wolt', from: '2026-03-14', to: '2026-03-15', weekdays: [], description: 'Weekend' };
  const sales = (date: string, n: number, over = {}) => [...Array(n)].map(() => orderRow({ businessDate: date, revenueMinor: 1000, ...over }));
  const weekends = ['2026-03-07', '2026-03-08', '2026-02-28', '2026-03-01', '2026-02-21', '2026-02-22', '2026-02-14', '2026-02-15'];
  // 20 sales over 8 comparable days is 2.5 a day; 6 over the 2 campaign days is 3.0.
  const rows = [...weekends.flatMap((d, i) => sales(d, i < 4 ? 3 : 2)), ...sales('2026-03-14', 3), ...sales('2026-03-15', 3), ...sales('2026-03-14', 5, { bridgeVenueId: 'v2' })];

  it('shows the change a day with its sign and the percentage once ten sales compare', () => {
    const m = measureCampaign(campaign, [campaign], rows, new Set(), '2026-03-20');
    expect(m).toMatchObject({ kind: 'measured', campaignDays: 2, comparableDays: 8 });
    if (m.kind !== 'measured') return;
    expect(m.platforms).toHaveLength(1);
    const [wolt] = m.platforms;
    expect(wolt).toMatchObject({ platform: 'wolt', comparableSales: 20, percent: 20, during: { salesPerDay: 3, revenuePerDayMinor: 3000 }, before: { salesPerDay: 2.5 } });
    expect([signed(wolt!.difference, 1), signed(wolt!.percent!, 0)]).toEqual(['+0.5', '+20']);
    expect([signed(-0.04, 1), signed(-1.25, 1)]).toEqual(['±0.0', '−1.3']);
  });

  it('holds the percentage back under ten comparable sales, and lists other platforms after its own', () => {
    const few = [...sales('2026-03-14', 3), ...sales('2026-03-15', 3), ...sales('2026-03-07', 9), ...sales('2026-03-14', 1, { platform: 'bolt' })];
    const m = measureCampaign(campaign, [campaign], few, new Set(), '2026-03-20');
    expect(m.kind === 'measured' && m.platforms.map((p) => [p.platform, p.percent])).toEqual([['wolt', null], ['bolt', null]]);
  });

  it.each([
    ['a day that has not come yet', { ...campaign, from: '2026-03-21', to: '2026-03-21' }, [campaign], new Set<string>(), 'no_days'],
    ['only holidays', campaign, [campaign], new Set(['2026-03-14', '2026-03-15']), 'no_days'],
    ['weekends taken by another campaign of the venue', campaign,
      [campaign, { ...campaign, id: 'd', listingKey: 'v1::bolt', from: '2026-02-14', to: '2026-03-01' }], new Set<string>(), 'too_few'],
    ['comparable holidays', campaign, [campaign], new Set(weekends.slice(2, 6)), 'measured'],
    ['more comparable holidays', campaign, [campaign], new Set(weekends.slice(1, 6)), 'too_few'],
  ])('%s', (_name, c, all, holidays, kind) => {
    expect(measureCampaign(c, all, rows, holidays, '2026-03-20').kind).toBe(kind);
  });

  it('counts only the hours of a campaign with hours', () => {
    const hours = { ...campaign, startHour: 11, endHour: 12 };
    const m = measureCampaign(hours, [hours], [...rows, ...sales('2026-03-14', 4, { hour: 11 })], new Set(), '2026-03-20');
    expect(m.kind === 'measured' && m.platforms[0]!.during.salesPerDay).toBe(2);
  });

  it('has nothing to compare when the read brought no orders', () => {
    expect(measureCampaign(campaign, [campaign], [], new Set(), '2026-03-20').kind).toBe('no_days');
  });
});
