import { describe, expect, it } from 'vitest';

import type { ReportItemDayRow, ReportItemRow } from '../../generated/records';
import {
  ALL, costSummary, datesOf, dayLabelKind, dishTotals, grossBy, groupOf, itemMargin, mergeItems, NO_FILTERS, NO_GROUP, OWN, passes, percentOneDecimal, piecesByDate,
  weekdayAverages, type SalesFilters,
} from './items';
import { milliText, quantityText } from './quantity';

const row = (over: Partial<ReportItemRow> = {}): ReportItemRow => ({
  brand: 'main', catalogItemId: 'soup', name: 'Soup', channel: 'dine_in', daypart: null, customerGroupId: null, platform: null,
  qty: 1, qtyMilli: 1000, measure: null, grossMinor: 500, discountMinor: 0, netMinor: 417, costMinor: 100, costedNetMinor: 417, costedLines: 1,
  uncostedLines: 0, costedQtyMilli: 1000, returnedQtyMilli: 0, returnedNetMinor: 0, returnedCostedNetMinor: 0, returnedCostedQtyMilli: 0, returnedCostMinor: 0, ...over,
});
const day = (businessDate: string, qty: number, over: Partial<ReportItemDayRow> = {}): ReportItemDayRow => ({
  businessDate, channel: 'dine_in', daypart: null, qty, qtyMilli: qty * 1000, measure: null, grossMinor: qty * 500, discountMinor: 0, ...over,
});

describe('the item rows merged', () => {
  it('sums every figure per brand and item, keeps a breakdown by channel and the first name', () => {
    const items = mergeItems([
      row({ channel: 'takeaway', qty: 2, qtyMilli: 2000, grossMinor: 1000 }),
      row({ name: 'Soup (renamed)', qty: 1, grossMinor: 500, returnedQtyMilli: 1000, returnedNetMinor: 417 }),
      row({ brand: 'other', qty: 5, grossMinor: 100 }),
    ], false);
    expect(items.map((i) => [i.brand, i.name, i.qty, i.grossMinor, i.returnedNetMinor])).toEqual([['main', 'Soup', 3, 1500, 417], ['other', 'Soup', 5, 100, 0]]);
    expect(items[0]!.channels).toEqual([
      { channel: 'dine_in', qty: 1, qtyMilli: 1000, grossMinor: 500 },
      { channel: 'takeaway', qty: 2, qtyMilli: 2000, grossMinor: 1000 },
    ]);
  });

  it.each([
    ['by gross, equal gross by name', false, ['Apple', 'Bread', 'Cake']],
    ['by quantity while money is held back', true, ['Cake', 'Apple', 'Bread']],
  ] as const)('orders %s', (_, held, names) => {
    const rows = [
      row({ catalogItemId: 'b', name: 'Bread', grossMinor: 900 }),
      row({ catalogItemId: 'c', name: 'Cake', grossMinor: 100, qtyMilli: 9000 }),
      row({ catalogItemId: 'a', name: 'Apple', grossMinor: 900 }),
    ];
    expect(mergeItems(rows, held).map((i) => i.name)).toEqual(names);
  });
});

describe('the filters', () => {
  const sectionOf = (_brand: string, item: string) => (item === 'soup' ? 'starters' : 'mains');
  const groups = ['regulars'];
  const f = (over: Partial<SalesFilters>): SalesFilters => ({ ...NO_FILTERS, ...over });
  it.each([
    ['no filter', f({}), row(), true],
    ['own orders keep a row without a platform', f({ platform: OWN }), row({ platform: null }), true],
    ['own orders drop a platform row', f({ platform: OWN }), row({ platform: 'wolt' }), false],
    ['a platform keeps its rows', f({ platform: 'wolt' }), row({ platform: 'wolt' }), true],
    ['a deleted group counts as no group', f({ group: NO_GROUP }), row({ customerGroupId: 'gone' }), true],
    ['a group the venue has', f({ group: 'regulars' }), row({ customerGroupId: 'regulars' }), true],
    ['the section the item is in today', f({ section: 'mains' }), row(), false],
    ['search in the name, any case, trimmed', f({ search: '  SOU ' }), row(), true],
    ['search not in the name', f({ search: 'cake' }), row(), false],
    ['a daypart', f({ daypart: 'lunch' }), row({ daypart: 'dinner' }), false],
  ] as const)('%s', (_, filters, r, expected) => {
    expect(passes(r, filters, groups, sectionOf)).toBe(expected);
  });

  it('leaves out the filter a card is drawn by', () => {
    expect(passes(row({ daypart: 'dinner' }), f({ daypart: 'lunch' }), groups, sectionOf, 'daypart')).toBe(true);
    expect(groupOf(row({ customerGroupId: 'regulars' }), groups)).toBe('regulars');
    expect(ALL).toBe('__all__');
  });

  it('sums gross per daypart in the venue order, others sorted after, no group last', () => {
    const rows = [row({ daypart: 'zz', grossMinor: 1 }), row({ daypart: 'dinner', grossMinor: 2 }), row({ daypart: 'aa', grossMinor: 3 }), row({ daypart: 'lunch', grossMinor: 4 }), row({ daypart: 'dinner', grossMinor: 5 })];
    expect(grossBy(rows, (r) => r.daypart ?? '', ['lunch', 'dinner'])).toEqual([
      { key: 'lunch', grossMinor: 4 }, { key: 'dinner', grossMinor: 7 }, { key: 'aa', grossMinor: 3 }, { key: 'zz', grossMinor: 1 }]);
    expect(grossBy([row({ customerGroupId: null }), row({ customerGroupId: 'b' }), row({ customerGroupId: 'a' })], (r) => groupOf(r, ['b', 'a']), ['b', 'a'], NO_GROUP).map((g) => g.key))
      .toEqual(['b', 'a', NO_GROUP]);
  });
});

describe('costs and margins', () => {
  it('takes the returns off the cost and the costed net', () => {
    const items = mergeItems([row({ costMinor: 300, costedNetMinor: 1000, returnedCostMinor: 100, returnedCostedNetMinor: 200, costedLines: 2, uncostedLines: 1 })], false);
    expect(costSummary(items)).toEqual({ kind: 'costed', cost: 200, net: 800, margin: 600, pct: '75.0', costedLines: 2, uncostedLines: 1 });
    expect(itemMargin(items[0]!)).toBe('75.0');
  });

  it.each([
    ['no line with or without cost', { costedLines: 0, uncostedLines: 0 }, null, null],
    ['only uncosted lines', { costedLines: 0, uncostedLines: 2 }, { kind: 'none' }, 'no_cost'],
  ] as const)('%s', (_, over, summary, margin) => {
    const items = mergeItems([row(over)], false);
    expect(costSummary(items)).toEqual(summary);
    expect(itemMargin(items[0]!)).toBe(margin);
  });

  it.each([[1, 3, '33.3'], [2, 3, '66.7'], [-1, 8, '-12.5'], [1, 2000, '0.1'], [0, 5, '0.0']])('%i over %i is %s%%', (part, whole, text) => {
    expect(percentOneDecimal(part, whole)).toBe(text);
  });
});

describe('the item dialog', () => {
  it.each([[14, 'weekday'], [15, 'short']] as const)('labels a range of %i days by %s', (days, kind) => {
    expect(dayLabelKind(datesOf('2026-03-01', `2026-03-${String(days).padStart(2, '0')}`).length)).toBe(kind);
  });

  it('counts pieces per date and averages each weekday over the days the range holds', () => {
    // Monday 2 March to Monday 9 March 2026: two Mondays, one of every other day.
    const dates = datesOf('2026-03-02', '2026-03-09');
    const pieces = piecesByDate(dates, [day('2026-03-02', 3), day('2026-03-09', 4), day('2026-03-04', 1), day('2026-03-04', 1, { channel: 'takeaway' })]);
    expect(pieces).toEqual([3, 0, 2, 0, 0, 0, 0, 4]);
    expect(weekdayAverages(dates, pieces, [6, 0, 1, 2])).toEqual([
      { weekday: 6, average: '0.0' }, { weekday: 0, average: '3.5' }, { weekday: 1, average: '0.0' }, { weekday: 2, average: '2.0' }]);
    expect(weekdayAverages(['2026-03-02'], [1], [1])).toEqual([{ weekday: 1, average: null }]);
  });

  it('keeps the net at 0 when discounts pass the gross, and rounds the average price', () => {
    expect(dishTotals([day('2026-03-02', 3, { grossMinor: 1000, discountMinor: 1200 })])).toEqual({ qty: 3, qtyMilli: 3000, gross: 1000, discount: 1200, net: 0, average: 333 });
    expect(dishTotals([day('2026-03-02', 0, { qtyMilli: 500, grossMinor: 0 })]).average).toBeNull();
  });

  it.each([[1250, 'kg', '1.25 kg'], [3000, 'l', '3 l'], [5, 'kg', '0.005 kg']] as const)('writes %i thousandths of %s as %s', (milli, measure, text) => {
    expect(quantityText(0, milli, measure)).toBe(text);
    expect(milliText(-milli)).toBe(`-${text.split(' ')[0]}`);
  });
});
