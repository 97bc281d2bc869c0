import { describe, expect, it } from 'vitest';

import type { ReportItemRow } from '../../generated/records';
import { classifyItems } from './sells-earns';
import { venueOf } from './SalesTab';

const item = (name: string, over: Partial<ReportItemRow> = {}): ReportItemRow => ({
  brand: 'main', catalogItemId: name, name, channel: 'dine_in', daypart: null, customerGroupId: null, platform: null,
  qty: 10, qtyMilli: 10_000, measure: null, grossMinor: 10_000, discountMinor: 0, netMinor: 10_000, costMinor: 3000,
  costedNetMinor: 8000, costedLines: 10, uncostedLines: 0, costedQtyMilli: 10_000, returnedQtyMilli: 0,
  returnedNetMinor: 0, returnedCostedNetMinor: 0, returnedCostedQtyMilli: 0, returnedCostMinor: 0, ...over,
});

describe('classifyItems', () => {
  it('places two items in the four groups', () => {
    // Soup sells 10 at a margin of 500 each; cake sells 2 at 1,000 each: average (5000 + 2000) ÷ 12.
    const got = classifyItems([
      item('soup'),
      item('cake', { qtyMilli: 2000, costedQtyMilli: 2000, costedNetMinor: 2500, costMinor: 500 }),
    ]);
    if (got.kind !== 'groups') throw new Error('not placed');
    expect(got.averageMargin).toBe(583n);
    expect(got.groups.sells_earns_less.map((p) => [p.row.name, p.portions, p.marginPerPortion])).toEqual([['soup', 10_000n, 500n]]);
    expect(got.groups.sells_less_earns.map((p) => [p.row.name, p.marginPerPortion])).toEqual([['cake', 1000n]]);
    expect(got.groups.sells_earns).toEqual([]);
  });

  it.each([
    ['sold by measure', { measure: 'kg' }, 'measured'],
    ['everything sold came back', { returnedQtyMilli: 10_000 }, 'none_sold'],
    ['a sale without a cost', { uncostedLines: 1 }, 'uncosted'],
    ['no sale with a cost yet', { costedQtyMilli: 0 }, 'no_cost'],
  ] as const)('one item %s leaves too few to compare', (_, over, reason) => {
    const got = classifyItems([item('soup'), item('cake', over)]);
    expect(got.kind).toBe('too_few');
    expect(got.notPlaced.map((n) => [n.row.name, n.reason])).toEqual([['cake', reason]]);
  });

  it('sells well from exactly 70% of an even share', () => {
    // Even share of 20 over 2 is 10; 7 of it is 70%.
    const got = classifyItems([item('a', { qtyMilli: 13_000, costedQtyMilli: 13_000 }), item('b', { qtyMilli: 7000, costedQtyMilli: 7000 })]);
    if (got.kind !== 'groups') throw new Error('not placed');
    const sells = [...got.groups.sells_earns, ...got.groups.sells_earns_less].map((p) => p.row.name);
    expect(sells.sort()).toEqual(['a', 'b']);
  });
});

describe('the venue settings the sales tab reads', () => {
  // The engine reads "customers.groups" as {"groups": [...]}; the tab once read a bare list, which
  // the engine refuses, and showed a costing stored as " true", for which the engine costs nothing.
  it('takes the groups, dayparts and costing switch as the engine answers them', () => {
    expect(venueOf({
      'customers.groups': { groups: [{ id: 'vip', name: 'VIP' }, { id: 'staff', name: null }] },
      dayparts: [{ id: 'lunch', start: '11:00', end: '15:00' }],
      'costing.enabled': false,
      locale: { weekStart: 'sun' },
    })).toEqual({ groups: [{ id: 'vip', name: 'VIP' }, { id: 'staff', name: 'staff' }], dayparts: ['lunch'], costing: false, weekStart: 'sun' });
    expect(venueOf({})).toEqual({ groups: [], dayparts: [], costing: false, weekStart: 'mon' });
  });
});
