import { describe, expect, it } from 'vitest';

import type { PlatformItemRow, PlatformOrderRow } from '../../generated/records';
import { platformOrderRow } from '../../testing/platform-report';
import { arrivals, dishes, formatPercentiles, platformCosts, reportedCampaigns, summarisePlatforms } from './figures';
import { measureCampaign } from './measure';
import { figuresWorkers } from './figures-client';
import { DISHES_SHOWN, figuresDesk, type FigureInputs } from './tab-figures';
import { readCommissionTerms, type DeclaredCampaign } from './terms';

const PLATFORMS = ['wolt', 'glovo', 'bolt', 'direct'];
const REASONS = ['Too busy', ' too  BUSY', 'Closed', null];

// A spread of orders over March: every ending, times, promotions and markdowns, a foreign sale and
// one without a bridge venue.
function orders(count: number): PlatformOrderRow[] {
  return Array.from({ length: count }, (_, i) => platformOrderRow({
    platform: PLATFORMS[i % 4]!, bridgeVenueId: i % 13 === 0 ? null : `v${i % 2}`, businessDate: `2026-03-${String(1 + (i % 28)).padStart(2, '0')}`,
    hour: (i * 7) % 24, status: ['accepted', 'rejected', 'cancelled', 'pending'][i % 4 === 0 ? 0 : i % 3]!, isSale: i % 3 === 0,
    endReason: i % 5 === 0 ? 'unaccepted' : REASONS[i % 4]!, localOrderId: i % 2 ? `o${i}` : null, lastSyncedState: i % 4 ? 'ready' : 'completed',
    revenueMinor: 900 + ((i * 37) % 2000), itemsTotalMinor: i % 6 ? 800 + i : null, currency: i % 17 === 0 ? 'usd' : 'EUR',
    acceptSeconds: i % 3 ? 15 + ((i * 11) % 300) : null, readySeconds: i % 2 ? 300 + ((i * 13) % 1500) : null, prepTimeMinutes: i % 4 ? 15 : null,
    orderType: i % 4 ? 'delivery' : 'take_away',
    promotions: i % 5 ? { state: 'applied', campaigns: i % 2 ? [{ name: i % 3 ? 'Lunch' : ' ', discountMinor: 150, venueSponsoredMinor: i % 4 ? 50 : null }] : [] } : { state: 'unresolved' },
    vatBands: i % 3 ? [{ vatBp: i % 2 ? 1000 : null, grossMinor: 800 + i }] : [],
    markdowns: i % 7 ? [] : [{ qty: 2, unitPriceMinor: 700, unitPriceOriginalMinor: 900 }],
  }));
}

function items(count: number): PlatformItemRow[] {
  return Array.from({ length: count }, (_, i) => ({
    platform: PLATFORMS[i % 3]!, brand: i % 5 ? 'main' : 'second', catalogItemId: i % 9 === 0 ? `ext:${i % 4}` : `dish-${i % 23}`, name: `Dish ${i % 23}`,
    qty: 1 + (i % 3), qtyMilli: 1000 * (1 + (i % 3)), measure: null, grossMinor: 300 + ((i * 53) % 1700),
  }));
}

const TERMS = readCommissionTerms({
  'v0::wolt': [{ from: '2026-03-10', rateBp: 3000, base: 'basketNetOfVat', vatOnCommissionBp: 2000, perOrderMinor: 50, pickupRateBp: 1500 }],
  'v1::glovo': [{ from: '2026-01-01', rateBp: 2500, base: 'basketBeforeCampaigns', vatOnCommissionBp: 0, perOrderMinor: 0 }],
});
const CAMPAIGNS: DeclaredCampaign[] = [
  { id: 'c1', listingKey: 'v0::wolt', from: '2026-03-22', to: '2026-03-24', weekdays: [], description: 'Spring' },
  { id: 'c2', listingKey: 'v1::glovo', from: '2026-03-27', to: '2026-03-28', weekdays: [5], startHour: 11, endHour: 15, description: 'Lunch' },
];
const inputs = (over: Partial<FigureInputs> = {}): FigureInputs => ({
  rolloverHour: 6, currency: 'EUR', vatBp: 1900, terms: TERMS, campaigns: CAMPAIGNS, holidays: ['2026-03-23'], ...over,
});

// The figures the tab drew before they moved off its thread, each card's own call over its rows.
function shownBefore(range: PlatformOrderRow[], itemRows: PlatformItemRow[], measured: PlatformOrderRow[], from: string, to: string, excluded: string[], i: FigureInputs) {
  const all = dishes(itemRows);
  return {
    platforms: summarisePlatforms(range).map((p) => ({ ...p, accept: formatPercentiles(p.acceptSeconds), ready: formatPercentiles(p.readySeconds) })),
    arrivals: arrivals(range, from, to, i.rolloverHour, new Set(excluded)),
    costs: platformCosts(range, i.terms, i.currency, i.vatBp),
    reported: reportedCampaigns(range),
    dishes: all.slice(0, DISHES_SHOWN),
    dishCount: all.length,
    declared: Object.fromEntries(i.campaigns.map((c) => [c.id, measureCampaign(c, i.campaigns, measured, new Set(i.holidays), '2026-03-28')])),
  };
}

// The worker's side: the answers kept as the back end's text, then asked for. Across the thread
// boundary each answer is copied, as structured cloning does.
async function askedOfDesk(measuredRows: PlatformOrderRow[], rangeRows: PlatformOrderRow[] | null, itemRows: PlatformItemRow[], from: string, to: string, excluded: string[], i: FigureInputs) {
  const desk = figuresWorkers();
  expect(desk.thread).toBe('page');
  await desk.keep('orders', 'measured', JSON.stringify(measuredRows));
  if (rangeRows) await desk.keep('orders', 'range', JSON.stringify(rangeRows));
  await desk.keep('items', 'items', JSON.stringify(itemRows));
  return {
    orders: structuredClone(await desk.orders(rangeRows ? 'range' : 'measured', rangeRows !== null, { from, to, excluded, inputs: i })),
    item: structuredClone(await desk.items('items')),
    declared: structuredClone(await desk.campaigns('measured', i, '2026-03-28')),
  };
}

describe('the figures worked out off the page', () => {
  const march = orders(600);
  const inRange = (rows: PlatformOrderRow[], from: string, to: string) => rows.filter((r) => r.businessDate >= from && r.businessDate <= to);
  it.each([
    ['a week taken out of the wider read', march, null, '2026-03-22', '2026-03-28', ['2026-03-23'], items(400)],
    ['one day taken out of the wider read', march, null, '2026-03-05', '2026-03-05', [], items(40)],
    ['a range read of its own, holidays kept', inRange(march, '2026-03-10', '2026-03-20'), inRange(march, '2026-03-10', '2026-03-20'), '2026-03-10', '2026-03-20', [], items(5)],
    ['an empty range', march, [], '2026-03-29', '2026-03-29', [], []],
    ['no orders at all', [], null, '2026-03-01', '2026-03-07', [], items(3)],
  ])('%s: the same figures as the cards drew', async (_name, measured, range, from, to, excluded, itemRows) => {
    const i = inputs();
    const rangeRows = range ?? inRange(measured, from, to);
    const before = shownBefore(rangeRows, itemRows, measured, from, to, excluded, i);
    const { orders: o, item, declared } = await askedOfDesk(measured, range, itemRows, from, to, excluded, i);
    expect(o.orders).toBe(rangeRows.length);
    expect(o.platforms).toEqual(before.platforms.map(({ acceptSeconds: _a, readySeconds: _r, ...p }) => p));
    expect(o.arrivals).toEqual(before.arrivals);
    expect(o.costs).toEqual(before.costs);
    expect(o.reported).toEqual(before.reported);
    expect(item).toEqual({ dishes: before.dishes, dishCount: before.dishCount });
    expect(declared).toEqual(before.declared);
    const listings = new Set(rangeRows.flatMap((r) => (r.bridgeVenueId ? [`${r.bridgeVenueId}::${r.platform}`] : [])));
    expect(new Set(o.listings.map((l) => `${l.bridgeVenueId}::${l.platform}`))).toEqual(listings);
  });

  it('keeps the rows it read, so new inputs count them again without a new read, and fails on a dropped or unreadable report', () => {
    const desk = figuresDesk();
    const rows = orders(60);
    desk({ kind: 'keep', rows: 'orders', name: 'r', text: JSON.stringify(rows) });
    const asked = { from: '2026-03-01', to: '2026-03-28', excluded: [], inputs: inputs() };
    const withTerms = desk({ kind: 'money', name: 'r', within: true, asked });
    const without = desk({ kind: 'money', name: 'r', within: true, asked: { ...asked, inputs: inputs({ terms: {} }) } });
    expect(withTerms.ok && without.ok).toBe(true);
    const estimated = (a: typeof withTerms) => (a.ok && a.kind === 'money' ? a.value.costs.reduce((n, c) => n + c.estimated, 0) : -1);
    expect(estimated(withTerms)).toBeGreaterThan(0);
    expect(estimated(without)).toBe(0);

    desk({ kind: 'drop', name: 'r' });
    expect(desk({ kind: 'counts', name: 'r', within: true, asked })).toEqual({ ok: false, error: 'report-not-kept:r' });
    expect(desk({ kind: 'keep', rows: 'orders', name: 'bad', text: '{"not":"a list"}' })).toEqual({ ok: false, error: 'report-not-a-list' });
    expect(desk({ kind: 'keep', rows: 'orders', name: 'cut', text: '[{"platform":' }).ok).toBe(false);
  });
});
