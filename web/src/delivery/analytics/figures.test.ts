import { describe, expect, it } from 'vitest';

import type { PlatformItemRow } from '../../generated/records';
import { platformOrderRow as orderRow } from '../../testing/platform-report';
import {
  arrivals, discountSummary, dishes, endingOf, recordedCampaigns, formatDuration, formatPercentiles, groupReasons, percentile, platformCosts, platformOrder, reportedCampaigns, saleCost,
  shadeStep, summarisePlatforms,
} from './figures';
import { readCommissionTerms, type CommissionTerms } from './terms';


const terms = (over: Partial<CommissionTerms> = {}): CommissionTerms => ({ from: '2026-01-01', rateBp: 3000, base: 'basket', vatOnCommissionBp: 0, perOrderMinor: 0, ...over });

describe('what a sale costs under its terms', () => {
  it.each([
    ['take-away on the basket uses the take-away rate', orderRow({ orderType: 'take_away', itemsTotalMinor: 2000 }),
      terms({ pickupRateBp: 1500, vatOnCommissionBp: 2000 }), { commissionMinor: 300, vatMinor: 60, costMinor: 360 }],
    ['delivery on the basket ignores the take-away rate', orderRow({ itemsTotalMinor: 2000 }),
      terms({ pickupRateBp: 1500, vatOnCommissionBp: 2000 }), { commissionMinor: 600, vatMinor: 120, costMinor: 720 }],
    ['net of VAT takes the VAT inside the bands off', orderRow({ itemsTotalMinor: 11000, vatBands: [{ vatBp: 1000, grossMinor: 11000 }] }),
      terms({ base: 'basketNetOfVat', rateBp: 10000 }), { commissionMinor: 10000 }],
    ['a band without a rate takes the venue rate', orderRow({ itemsTotalMinor: 11000, vatBands: [{ vatBp: null, grossMinor: 11000 }] }),
      terms({ base: 'basketNetOfVat', rateBp: 10000 }), { commissionMinor: 10000 }],
    ['net of VAT without bands charges the basket', orderRow({ itemsTotalMinor: 11000 }),
      terms({ base: 'basketNetOfVat', rateBp: 10000 }), { commissionMinor: 11000 }],
    ['before campaigns adds the discounts back; the venue share is a cost',
      orderRow({ itemsTotalMinor: 1800, promotions: { state: 'applied', campaigns: [{ name: 'x', discountMinor: 200, venueSponsoredMinor: 100 }] } }),
      terms({ base: 'basketBeforeCampaigns', perOrderMinor: 50 }), { menuValueMinor: 2000, commissionMinor: 600, costMinor: 750 }],
    ['unresolved promotions count no discount', orderRow({ itemsTotalMinor: 1800, promotions: { state: 'unresolved' } }),
      terms({ base: 'basketBeforeCampaigns' }), { menuValueMinor: 1800, commissionMinor: 540 }],
    ['without items total the revenue is the basket; halves round up', orderRow({ revenueMinor: 5 }), terms({ rateBp: 1000 }), { commissionMinor: 1 }],
  ])('%s', (_name, row, t, expected) => {
    expect(saleCost(row, t, 1000)).toMatchObject(expected);
  });

  const all = readCommissionTerms({ 'v1::wolt': [terms({ from: '2026-04-01', rateBp: 2000 }), terms({ from: '2026-03-01', rateBp: 1000 })] });
  it.each([
    ['2026-03-31', { estimated: 1, commissionMinor: 200 }],
    ['2026-04-01', { estimated: 1, commissionMinor: 400 }],
    ['2026-02-28', { estimated: 0, withoutTerms: 1 }],
  ])('a sale of %s picks the terms in force then', (businessDate, expected) => {
    expect(platformCosts([orderRow({ businessDate })], all, 'EUR', 0)[0]).toMatchObject(expected);
  });

  it('leaves out foreign money, other venues and non-sales, and works out the take rate', () => {
    const rows = [
      orderRow(), orderRow({ currency: 'usd' }), orderRow({ bridgeVenueId: null }), orderRow({ bridgeVenueId: 'v2' }), orderRow({ isSale: false }),
    ];
    const [wolt] = platformCosts(rows, readCommissionTerms({ 'v1::wolt': [terms({ rateBp: 2500 })] }), 'EUR', 0);
    expect(wolt).toMatchObject({ estimated: 1, foreign: 1, withoutTerms: 2, menuValueMinor: 2000, costMinor: 500, takeRate: 0.25 });
  });
});

describe('durations', () => {
  it.each([
    [[10, 20, 30, 40], 20, 40],
    [[40, 10, 30, 20], 20, 40],
    [[7], 7, 7],
    [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11], 6, 10],
  ])('percentiles of %j are p50 %i and p90 %i', (list, p50, p90) => {
    expect([percentile(list, 0.5), percentile(list, 0.9)]).toEqual([p50, p90]);
  });

  it.each([
    [59, '59s'], [60, '1m'], [89, '1m'], [90, '2m'], [3569, '59m'], [3570, '1h 00m'], [3600 + 5 * 60, '1h 05m'], [null, '—'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it('shows the pair, or a dash for none', () => {
    expect(formatPercentiles([10, 20, 30, 40])).toBe('20s · p90 40s');
    expect(formatPercentiles([])).toBe('—');
  });
});

describe('how offers ended', () => {
  it.each([
    ['a sale', { isSale: true, status: 'cancelled' }, 'sale'],
    ['a pending offer', { isSale: false, status: 'pending' }, 'live'],
    ['refused', { isSale: false, status: 'rejected' }, 'rejected'],
    ['not answered', { isSale: false, status: 'cancelled', endReason: 'unaccepted', localOrderId: null }, 'unaccepted'],
    ['cancelled after ready with an order', { isSale: false, status: 'cancelled', localOrderId: 'o', lastSyncedState: 'ready' }, 'cancelled_after_ready'],
    ['cancelled after pickup with an order', { isSale: false, status: 'cancelled', localOrderId: 'o', lastSyncedState: 'picked_up' }, 'cancelled_after_ready'],
    ['reported ready but never opened here', { isSale: false, status: 'cancelled', localOrderId: null, lastSyncedState: 'ready' }, 'cancelled_before'],
    ['cancelled after accept', { isSale: false, status: 'cancelled', localOrderId: 'o', lastSyncedState: 'accepted' }, 'cancelled_after_accept'],
    ['accepted but not a sale', { isSale: false, status: 'accepted' }, 'voided'],
  ] as const)('%s', (_name, over, ending) => {
    expect(endingOf(orderRow(over))).toBe(ending);
  });

  it('groups refusal reasons by case and spacing, keeping the first wording', () => {
    expect(groupReasons(['Too busy', 'too  busy ', '  ', null, 'Closed', 'TOO BUSY'])).toEqual([
      { reason: 'Too busy', count: 3 }, { reason: null, count: 2 }, { reason: 'Closed', count: 1 },
    ]);
  });

  it('sums each platform in platform order, with shares, averages and late readies', () => {
    const rows = [
      orderRow({ platform: 'zeta', revenueMinor: 1000 }),
      orderRow({ platform: 'bolt', revenueMinor: 1001, prepTimeMinutes: 10, readySeconds: 601, acceptSeconds: 5 }),
      orderRow({ platform: 'bolt', revenueMinor: 1000, prepTimeMinutes: 10, readySeconds: 600 }),
      orderRow({ platform: 'bolt', isSale: false, status: 'rejected', endReason: 'Closed', revenueMinor: 0, readySeconds: 100 }),
    ];
    const [bolt, zeta] = summarisePlatforms(rows);
    expect(bolt).toMatchObject({ platform: 'bolt', offers: 3, sales: 2, averageBasketMinor: 1001, promised: 2, late: 1, acceptSeconds: [5], readySeconds: [601, 600, 100] });
    expect(bolt!.share).toBeCloseTo(2001 / 3001);
    expect(bolt!.refusedReasons).toEqual([{ reason: 'Closed', count: 1 }]);
    expect(zeta).toMatchObject({ platform: 'zeta', averageBasketMinor: 1000 });
    expect(platformOrder(['zeta', 'direct', 'alpha', 'wolt'])).toEqual(['wolt', 'direct', 'alpha', 'zeta']);
  });
});

describe('when orders arrive', () => {
  // 2026-03-02 and 2026-03-09 are Mondays; the range holds no Sunday's absence: 8 days, Monday twice.
  const mondays = [...Array(4)].map((_, i) => orderRow({ businessDate: i < 2 ? '2026-03-02' : '2026-03-09', hour: 12, isSale: i !== 0 }));

  it('averages over the weekdays the range held, and hatches the ones it did not', () => {
    const grid = arrivals(mondays, '2026-03-02', '2026-03-09', 6, new Set());
    expect(grid.grids[0]!.cells[0]![12]).toBe(2);
    expect(grid.grids[0]!.peak).toEqual({ weekday: 0, hour: 12, value: 2 });
    expect(grid.hours).toEqual([12]);
    const short = arrivals(mondays.slice(0, 2), '2026-03-02', '2026-03-03', 6, new Set());
    expect(short.grids[0]!.cells[2]![12]).toBeNull();
    expect(short.grids[0]!.cells[1]![12]).toBe(0);
  });

  it('leaves an excluded holiday out of both the counts and the weekdays', () => {
    const grid = arrivals(mondays, '2026-03-02', '2026-03-09', 6, new Set(['2026-03-09']));
    expect(grid.grids[0]!.cells[0]![12]).toBe(2);
    expect(grid.holidaysLeftOut).toBe(1);
  });

  it('shows all hours from the roll-over when nothing arrived, and shades by fifths', () => {
    expect(arrivals([], '2026-03-02', '2026-03-02', 6, new Set()).hours.slice(0, 2)).toEqual([6, 7]);
    expect([shadeStep(0.1, 2), shadeStep(0.4, 2), shadeStep(1.9, 2), shadeStep(2, 2)]).toEqual([0, 1, 4, 4]);
  });
});

describe('what sells where', () => {
  const item = (over: Partial<PlatformItemRow>): PlatformItemRow => ({ platform: 'wolt', brand: 'b', catalogItemId: 'burger', name: 'Burger', qty: 1, qtyMilli: 1000, measure: null, grossMinor: 100, ...over });

  it('groups by brand and item, shares of each platform\'s own dish revenue, biggest first', () => {
    const list = dishes([
      item({ grossMinor: 300 }), item({ platform: 'bolt', grossMinor: 100, qty: 2 }), item({ catalogItemId: 'ext:9', name: 'Soup', grossMinor: 100 }),
      item({ brand: 'c', name: 'Burger two', grossMinor: 500 }),
    ]);
    expect(list.map((d) => [d.name, d.grossMinor, d.linked])).toEqual([['Burger two', 500, true], ['Burger', 400, true], ['Soup', 100, false]]);
    expect(list[1]!.byPlatform).toEqual([
      { platform: 'wolt', grossMinor: 300, qty: 1, share: 300 / 900 }, { platform: 'bolt', grossMinor: 100, qty: 2, share: 1 },
    ]);
  });
});

describe('campaigns the orders report', () => {
  it('counts answered and unresolved sales, groups by name and sums markdowns', () => {
    const applied = (campaigns: { name?: string; discountMinor?: number }[]) => ({ state: 'applied', campaigns });
    const [wolt] = reportedCampaigns([
      orderRow({ promotions: applied([{ name: 'Lunch', discountMinor: 100 }]) }),
      orderRow({ promotions: applied([{ name: 'Lunch' }, {}]) }),
      orderRow({ promotions: applied([]) }),
      orderRow({ promotions: { state: 'unresolved' } }),
      orderRow({ isSale: false, promotions: applied([{ name: 'Lunch' }]) }),
      orderRow({ markdowns: [{ qty: 2, unitPriceMinor: 80, unitPriceOriginalMinor: 100 }, { qty: 1, unitPriceMinor: 10, unitPriceOriginalMinor: 15 }] }),
    ]);
    expect(wolt).toMatchObject({ answered: 3, unresolved: 1, withCampaign: 2, markdownOrders: 1, markdownLines: 2, markdownMinor: 45 });
    expect(wolt!.campaigns).toEqual([
      { name: 'Lunch', orders: 2, revenueMinor: 4000, discountMinor: 100, venueShareMinor: null },
      { name: null, orders: 1, revenueMinor: 2000, discountMinor: null, venueShareMinor: null },
    ]);
  });
});

describe('the listing\'s promotions', () => {
  it.each([
    ['none', [{ price: 100, priceOriginal: 100 }, { price: 90 }], { kind: 'none' }],
    ['every product at one percentage', [{ price: 90, priceOriginal: 100 }, { price: 180, priceOriginal: 200 }], { kind: 'every', count: 2, percent: 10 }],
    ['some at one percentage', [{ price: 90, priceOriginal: 100 }, { price: 200 }], { kind: 'one', count: 1, total: 2, percent: 10 }],
    ['a spread, rounded', [{ price: 90, priceOriginal: 100 }, { price: 2, priceOriginal: 3 }, { price: 5 }], { kind: 'between', count: 2, total: 3, low: 10, high: 33 }],
  ])('%s', (_name, products, summary) => {
    expect(discountSummary(products)).toEqual(summary);
  });

  it('sorts the recorded campaigns by discount, an unreported one last', () => {
    const applied = (name: string, discountMinor?: number) => ({ revenueMinor: 1, promotions: { state: 'applied', campaigns: [{ name, discountMinor }] } });
    expect(recordedCampaigns([applied('a'), applied('a'), applied('b', 0), applied('c', 50)]).map((c) => c.name)).toEqual(['c', 'b', 'a']);
  });
});
