import { describe, expect, it } from 'vitest';

import type { ReportStaffRow } from '../../generated/records';
import { orderPeople, tipRate } from './staff-sales';

const row = (staffId: string, revenueMinor: number, orders: number, tipsMinor = 0): ReportStaffRow => ({
  staffId, revenueMinor, orders, guests: 0, tipsMinor, discountsTakenMinor: 0, discountsApprovedMinor: 0,
  compsTakenMinor: 0, compsApprovedMinor: 0, voidsTakenMinor: 0, voidsApprovedMinor: 0,
});

describe('orderPeople', () => {
  it.each([
    ['equal revenue by staff id', 'sales', false, [row('b', 100, 1), row('a', 100, 2), row('c', 50, 1)], ['a', 'b', 'c']],
    ['equal tips fall back to revenue, then id', 'tips', false, [row('a', 100, 1, 5), row('b', 200, 1, 5), row('c', 200, 1, 5)], ['b', 'c', 'a']],
    ['no orders sort last by average check', 'avg', false, [row('a', 0, 0), row('b', 10, 2), row('c', 100, 1)], ['c', 'b', 'a']],
    ['money held back: by orders, then id only', 'sales', true, [row('a', 900, 1), row('c', 100, 3), row('b', 5, 3)], ['b', 'c', 'a']],
    ['negative revenue after none', 'sales', false, [row('a', -50, 1), row('b', 0, 0)], ['b', 'a']],
  ] as const)('%s', (_, sort, held, rows, order) => {
    expect(orderPeople(rows, sort, held).map((r) => r.staffId)).toEqual(order);
  });
});

describe('tipRate', () => {
  it.each([[150, 1000, '15%'], [123, 1000, '12.3%'], [1, 3, '33.3%'], [5, 0, '—'], [5, -10, '—']] as const)('%i over %i: %s', (tips, revenue, rate) => {
    expect(tipRate(tips, revenue)).toBe(rate);
  });
});
