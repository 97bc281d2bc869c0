// Item labels: a sticker a piece, numbered across the ticket, forty at most.
import { describe, expect, it } from 'vitest';

import type { OrderItemView, OrderView } from '../../generated/records';
import { itemLabelSpecs } from './item-labels';

const line = (id: string, qty: number, over: Partial<OrderItemView> = {}): OrderItemView => ({
  id, orderId: 'o1', catalogItemId: id, brand: 'main', name: 'Flat white', nameI18n: JSON.stringify({ he: 'פלאט וייט' }), qty, qtyMilli: qty * 1000, measure: null,
  priceBasis: 1, unitPriceMinor: 350, lineTotalMinor: qty * 350, course: null, seat: null, status: 'fired', note: null, movesStock: false, returnedMilli: 0,
  firedAt: '2026-12-19T08:10:00Z', kitchenState: 'new', ticketPrintFailed: false, toGo: false, source: null, vatBp: null, vatRemovedMinor: 0, modifiers: [], ...over,
});
const order = (items: OrderItemView[]): OrderView => ({
  id: 'o1', parentOrderId: null, orderNumberSuffix: null, businessDate: '2026-12-19', orderNumber: 31, receiptNumber: null, receiptSeries: null,
  orderType: 'take_away', channel: 'pos', brand: null, tableId: null, tabName: null, status: 'open', source: 'pos', platform: null, platformVenueId: null,
  externalRef: null, openedByStaffId: 's', servedByStaffId: 's', closedByStaffId: null, openedAt: '2026-12-19T08:00:00Z', closedAt: null, guestCount: null,
  note: null, customerNote: null, ageVerifiedAt: null, ageVerifiedMethod: null, ageVerifiedMin: null, ageVerifiedByStaffId: null, customerId: null,
  customerDisplayName: null, vatExempt: false, rushAt: null, totalMinor: 0, paidMinor: 0, cashDueMinor: 0, items, discounts: [], charges: [], tenders: [],
  currency: null, currencyDigits: null,
});

describe('item labels', () => {
  it('seven coffees on one line are seven labels, 1/7 to 7/7, with the line\'s modifiers and note', () => {
    const coffees = line('c', 7, { note: ' extra hot ', modifiers: [
      { id: 'm1', groupId: 'g', modifierId: 'sugar', name: 'Sugar', priceDeltaMinor: 0, kind: 'remove' },
      { id: 'm2', groupId: 'g', modifierId: 'oat', name: 'Oat milk', priceDeltaMinor: 50, kind: 'add' },
    ] });
    const specs = itemLabelSpecs({ zone: 'UTC' }, order([coffees]), ['c'], '2026-12-19T08:10:00Z');
    expect(specs.map((s) => `${s.n}/${s.m}`)).toEqual(['1/7', '2/7', '3/7', '4/7', '5/7', '6/7', '7/7']);
    expect(specs[0]).toEqual({ orderLabel: '31', dish: 'Flat white', modifiers: [{ text: 'NO SUGAR', emphasised: true }, { text: '+ Oat milk', emphasised: false }], note: 'extra hot', n: 1, m: 7, time: '08:10', direction: 'ltr' });
  });
  it.each([
    ['a ticket of 50 pieces gives 40 labels', [line('a', 30), line('b', 20)], 40],
    ['a line sold by measure is one label, a voided line none', [line('a', 2.5, { measure: 'kg' }), line('b', 3, { status: 'voided' })], 1],
    ['a line not on the ticket gives none', [line('a', 2), line('x', 4)], 2],
  ])('%s', (_case, items, count) => {
    const specs = itemLabelSpecs({}, order(items), ['a', 'b'], '2026-12-19T08:10:00Z');
    expect(specs).toHaveLength(count);
    expect(specs.every((s) => s.m === count)).toBe(true);
  });
  it('names the dish in the ticket language and runs a Hebrew label right to left', () => {
    const [spec] = itemLabelSpecs({ language: 'he', timeFormat: '12h', zone: 'UTC' }, order([line('a', 1)]), ['a'], '2026-12-19T20:05:00Z');
    expect([spec!.dish, spec!.direction, spec!.m]).toEqual(['פלאט וייט', 'rtl', 1]);
    expect(spec!.time).toMatch(/8:05/);
  });
});
