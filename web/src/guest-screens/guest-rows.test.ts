import { describe, expect, it } from 'vitest';

import type { DiscountView, OrderChargeView, OrderItemView, OrderView } from '../generated/records';
import { guestRows, guestSum } from './guest-rows';

const line = (id: string, total: number, over: Partial<OrderItemView> = {}) => ({ id, lineTotalMinor: total, status: 'pending', source: null, name: id, ...over }) as OrderItemView;
const off = (id: string, amount: number, orderItemId: string | null = null) => ({ id, orderItemId, kind: 'amount', value: amount, amountMinor: amount, reason: '' }) as DiscountView;
const charge = (chargeId: string, amount: number, over: Partial<OrderChargeView> = {}) =>
  ({ chargeId, kind: 'charge', label: chargeId, basis: 'percent', percentBp: 1000, unitAmountMinor: null, amountMinor: amount, removed: false, ...over }) as OrderChargeView;
type Parts = Pick<OrderView, 'items' | 'discounts' | 'charges'>;

describe("the guest's rows", () => {
  it('come to the order total the master works out', () => {
    // Each total as the master has it: live lines less their discounts and the order's, less
    // discount-kind charges, plus the charges.
    const cases: [string, Parts, number][] = [
      ['lines only', { items: [line('a', 1000), line('b', 800)], discounts: [], charges: [] }, 1800],
      ['a voided line is not shown', { items: [line('a', 1000), line('b', 800, { status: 'voided' })], discounts: [], charges: [] }, 1000],
      ['a comped line is taken back off', { items: [line('a', 1000), line('b', 800, { status: 'comped' })], discounts: [], charges: [] }, 1000],
      ['a 10 % order discount', { items: [line('a', 1000), line('b', 800)], discounts: [off('o', 180)], charges: [] }, 1620],
      ['a line discount', { items: [line('a', 1000)], discounts: [off('l', 250, 'a')], charges: [] }, 750],
      ['a discount on a comped line counts for nothing', { items: [line('a', 1000), line('b', 800, { status: 'comped' })], discounts: [off('l', 300, 'b')], charges: [] }, 1000],
      ['service on the rest, a removed charge left out', {
        items: [line('a', 1000), line('b', 800, { status: 'comped' })],
        discounts: [off('o', 100)],
        charges: [charge('svc', 90), charge('gone', 50, { removed: true })],
      }, 990],
      ['a discount-kind charge takes off', { items: [line('a', 1000)], discounts: [], charges: [charge('hh', 200, { kind: 'discount', basis: 'fixed_per_order' })] }, 800],
      ['a share split over two tax groups', {
        items: [line('s1', 250, { source: 'share', status: 'no_kitchen' }), line('s2', 167, { source: 'share', status: 'no_kitchen' })],
        discounts: [],
        charges: [],
      }, 417],
    ];
    for (const [what, order, total] of cases) expect(guestSum(guestRows(order)), what).toBe(total);
  });

  it('put the shares of a split bill in one row', () => {
    const rows = guestRows({
      items: [line('s1', 250, { source: 'share', name: 'Share of #201' }), line('s2', 167, { source: 'share', name: 'Share of #201' })],
      discounts: [],
      charges: [],
    });
    expect(rows.lines).toEqual([{ kind: 'share', id: 's1', name: 'Share of #201', amountMinor: 417 }]);
  });
});
