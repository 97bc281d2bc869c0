import { describe, expect, it } from 'vitest';

import type { OrderItemView, OrderView, PrintOp } from '../generated/records';
import { changeTicketOps, kitchenTicketOps, rushTicketOps } from './kitchen';

const line = (id: string, name: string, over: Partial<OrderItemView> = {}): OrderItemView => ({
  id, orderId: 'o1', catalogItemId: id, brand: 'corvanto', name, nameI18n: null, qty: 2, qtyMilli: 2000, measure: null, priceBasis: 1,
  unitPriceMinor: 700, lineTotalMinor: 1400, course: null, seat: null, status: 'fired', note: null, movesStock: false, returnedMilli: 0,
  firedAt: '2026-12-19T18:40:00Z', kitchenState: 'new', ticketPrintFailed: false, toGo: false, source: null, vatBp: null, vatRemovedMinor: 0, modifiers: [], ...over,
});
const order = (over: Partial<OrderView> = {}): OrderView => ({
  id: '0193f0aa-0000-7000-8000-9d41b2c7a3f8', parentOrderId: null, orderNumberSuffix: null, businessDate: '2026-12-19', orderNumber: 57, receiptNumber: null,
  receiptSeries: null, orderType: 'dine_in', channel: 'dine_in', brand: null, tableId: '12', tabName: null, status: 'open', source: 'pos', platform: null,
  platformVenueId: null, externalRef: null, openedByStaffId: 's', servedByStaffId: 's', closedByStaffId: null, openedAt: '2026-12-19T18:00:00Z',
  closedAt: null, guestCount: null, note: 'allergy', customerNote: null, ageVerifiedAt: null, ageVerifiedMethod: null, ageVerifiedMin: null,
  ageVerifiedByStaffId: null, customerId: null, customerDisplayName: null, vatExempt: false, rushAt: null, totalMinor: 0, paidMinor: 0, cashDueMinor: 0,
  items: [
    line('b', 'Burger', { modifiers: [{ id: 'm1', groupId: 'g', modifierId: 'onion', name: 'Onion', priceDeltaMinor: 0, kind: 'remove' }, { id: 'm2', groupId: 'g', modifierId: 'bacon', name: 'Bacon', priceDeltaMinor: 100, kind: 'add' }], note: 'well done', seat: 2 }),
    line('f', 'Fries', { kitchenState: 'served' }),
    line('s', 'Salad', { firedAt: null }),
  ],
  discounts: [], charges: [], tenders: [], currency: null, currencyDigits: null, ...over,
});
const texts = (ops: PrintOp[]) => ops.flatMap((o) => (o.op === 'text' ? [[o.text.trim(), o.bold ?? false, o.size ?? null]] : []));

describe('kitchen tickets', () => {
  it('shows the table large, the order below, each line with its modifiers, note, seat and start time', () => {
    const ops = kitchenTicketOps({ stationName: 'Grill', order: order(), lineIds: ['b'], course: 2, courseName: 'Mains', holds: new Map([['b', 15]]), firedAt: '2026-12-19T18:40:00Z', zone: 'UTC' });
    expect(texts(ops)).toEqual([
      ['Grill', true, null],
      ['-'.repeat(48), false, null],
      ['12', true, [2, 2]],
      ['57  dine_in  18:40', false, null],
      ['>> COURSE 2 - Mains', true, [1, 2]],
      ['!! ALLERGY', true, [1, 2]],
      ['-'.repeat(48), false, null],
      ['2 x Burger', true, [1, 2]],
      ['NO ONION', true, [1, 2]],
      ['+ Bacon', false, [1, 2]],
      ['** well done', true, [1, 2]],
      ['seat 2', false, null],
      ['START 18:55', true, [1, 2]],
    ]);
    expect(ops.slice(-2)).toEqual([{ op: 'feed', lines: 4 }, { op: 'cut' }]);
  });

  it('shows a counter order by its label, once, and folds for the head', () => {
    const ops = kitchenTicketOps({ stationName: 'Grïll', order: order({ tableId: null, note: null, orderNumber: null }), lineIds: ['b'], course: null, courseName: null, holds: new Map(), firedAt: '2026-12-19T18:40:00Z', zone: 'UTC', encoding: 'ascii', buzzer: true });
    expect(ops[0]).toEqual({ op: 'raw', bytes: [27, 66, 2, 2] });
    const lines = texts(ops).map(([text]) => text);
    expect(lines.slice(0, 4)).toEqual(['Grill', '-'.repeat(48), '#C7A3F8', 'dine_in  18:40']);
  });

  it('tells a change and a rush apart from a new order', () => {
    const change = texts(changeTicketOps({ order: order(), stationName: 'Grill', at: '2026-12-19T18:50:00Z', from: 'take_away', to: 'dine_in', zone: 'UTC' })).map(([t]) => t);
    expect(change).toEqual(expect.arrayContaining(['CHANGE - NOT A NEW ORDER', '57', 'TAKE-AWAY -> DINE-IN', 'Grill  18:50', 'PLATE THESE', '2 x Burger', '2 x Fries']));
    expect(change).not.toContain('2 x Salad');
    const nothingFired = order({ items: [line('s', 'Salad', { firedAt: null })] });
    expect(texts(changeTicketOps({ order: nothingFired, stationName: 'Grill', at: '2026-12-19T18:50:00Z', from: 'dine_in', to: 'take_away', zone: 'UTC' })).map(([t]) => t)).not.toContain('PACK THESE');
    const rush = texts(rushTicketOps({ order: order(), stationName: 'Grill', at: '2026-12-19T18:50:00Z', zone: 'UTC' })).map(([t]) => t);
    expect(rush).toEqual(expect.arrayContaining(['RUSH - NOT A NEW ORDER', 'DO THESE NEXT', '2 x Burger']));
    expect(rush).not.toContain('2 x Fries');
  });
});
