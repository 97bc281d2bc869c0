import { describe, expect, it } from 'vitest';

import type { OrderView, PreOrderLine, PreOrderRow } from '../generated/records';
import { daypartAt, preOrderList } from '../order/catalog/dayparts';
import { pricedLine, withQty, type MenuPrice } from './pricing';
import {
  cameFromPreOrder, collectionResult, depositsAreMoney, editorLine, groupPreOrders, lineInput, listedPreOrders, pickupInstant, preOrderFields, sameRowShown,
  type HeaderDraft,
} from './rules';

const pre = (id: string, pickupAt: string, status = 'open'): PreOrderRow => ({
  preOrderId: id, number: 1, customerName: id, pickupAt, totalMinor: 0, heldMinor: 0, status, firstLines: [], lineCount: 0,
});

describe('the pickup instant in the venue\'s clock', () => {
  it.each([
    ['2025-03-14', '18:30', 'Asia/Dubai', '2025-03-14T14:30:00.000Z'],
    ['2025-03-30', '12:00', 'Europe/Ljubljana', '2025-03-30T10:00:00.000Z'],
    ['2025-03-29', '12:00', 'Europe/Ljubljana', '2025-03-29T11:00:00.000Z'],
    ['2025-03-14', '00:15', 'America/New_York', '2025-03-14T04:15:00.000Z'],
    ['2025-03-14', '24:00', 'UTC', null],
    ['14.3.2025', '18:30', 'UTC', null],
  ])('%s %s in %s is %s', (date, time, zone, instant) => expect(pickupInstant(date, time, zone)).toBe(instant));
});

describe('the list', () => {
  const now = new Date('2025-03-14T12:00:00Z');
  it('groups by the venue\'s day, overdue first and the finished last, latest first', () => {
    const rows = [
      pre('later', '2025-03-20T09:00:00Z'), pre('done-a', '2025-03-10T09:00:00Z', 'collected'), pre('tomorrow', '2025-03-14T21:30:00Z'),
      pre('today', '2025-03-14T15:00:00Z'), pre('overdue', '2025-03-14T11:00:00Z'), pre('done-b', '2025-03-12T09:00:00Z', 'cancelled'),
    ];
    // In UTC+4 21:30Z is already the 15th.
    expect(groupPreOrders(rows, now, 'Asia/Dubai').map((g) => [g.key, g.date ?? null, g.rows.map((r) => r.preOrderId)])).toEqual([
      ['overdue', null, ['overdue']], ['today', null, ['today']], ['tomorrow', null, ['tomorrow']], ['later', '2025-03-20', ['later']], ['done', null, ['done-b', 'done-a']],
    ]);
    expect(groupPreOrders([pre('t', '2025-03-14T21:30:00Z')], now, 'UTC').map((g) => g.key)).toEqual(['today']);
  });

  it('splits a day a minute either side of a quarter-hour midnight, many on one day kept in order', () => {
    // Kathmandu is UTC+5:45: 18:14Z is 23:59 on the 20th, 18:15Z midnight of the 21st.
    const rows = [pre('a', '2025-03-20T18:14:00Z'), pre('b', '2025-03-20T18:15:00Z'), pre('c', '2025-03-20T18:14:30Z'), pre('d', '2025-03-20T18:29:00Z')];
    expect(groupPreOrders(rows, now, 'Asia/Kathmandu').map((g) => [g.date, g.rows.map((r) => r.preOrderId)])).toEqual([
      ['2025-03-20', ['a', 'c']], ['2025-03-21', ['b', 'd']],
    ]);
  });

  // A reload answers every pre-order anew: only a row whose drawing changed may draw again.
  const base: PreOrderRow = { ...pre('p1', '2025-03-15T09:00:00Z'), heldMinor: 500, totalMinor: 2400, firstLines: [{ qty: 1, name: 'Cake' }, { qty: 2, name: 'Tart' }], lineCount: 3 };
  it.each([
    ['the same pre-order answered again', true, { ...base, firstLines: base.firstLines.map((line) => ({ ...line })) }],
    ['another pre-order', false, { ...base, preOrderId: 'p2' }],
    ['a status change', false, { ...base, status: 'cancelled' }],
    ['a new pickup', false, { ...base, pickupAt: '2025-03-15T10:00:00Z' }],
    ['a deposit taken or returned', false, { ...base, heldMinor: 0 }],
    ['a deposit recorded', false, { ...base, depositNoteMinor: 500 }],
    ['its guest erased', false, { ...base, customerName: '\u2205' }],
    ['a new total', false, { ...base, totalMinor: 2500 }],
    ['its second line changed', false, { ...base, firstLines: [base.firstLines[0]!, { qty: 3, name: 'Tart' }] }],
    ['a line added beyond the two shown', false, { ...base, lineCount: 4 }],
  ])('a row is drawn as before after %s: %s', (_, same, next: PreOrderRow) => expect(sameRowShown(base, next)).toBe(same));

  it('lists finished ones of the last 30 days only while asked', () => {
    const open = [pre('o', '2025-03-15T09:00:00Z')];
    const recent = [pre('29', '2025-02-13T13:00:00Z', 'collected'), pre('31', '2025-02-11T11:00:00Z', 'collected'), pre('o', '2025-03-15T09:00:00Z')];
    expect(listedPreOrders(open, recent, now).map((r) => r.preOrderId)).toEqual(['o', '29']);
    expect(listedPreOrders(open, null, now).map((r) => r.preOrderId)).toEqual(['o']);
  });
});

describe('what a save sends', () => {
  const draft: HeaderDraft = { customerId: null, customerName: ' Zoë ', customerPhone: ' ', pickupAt: '2025-03-14T14:30:00.000Z', note: '', recordedMinor: 500, recordedNote: ' transfer ' };
  it('leaves blanks out and the recorded deposit out while deposits are money', () => {
    expect(preOrderFields(draft, true)).toEqual({ customerName: 'Zoë', pickupAt: '2025-03-14T14:30:00.000Z' });
    expect(preOrderFields(draft, false)).toEqual({ customerName: 'Zoë', pickupAt: '2025-03-14T14:30:00.000Z', depositNoteMinor: 500, depositNote: 'transfer' });
  });

  const stored: PreOrderLine = { brand: 'b', catalogItemId: 'cake', name: 'Cake', qty: 2, unitPriceMinor: 450, modifiers: [{ groupId: 'g', modifierId: 'cream', name: 'Cream', priceDeltaMinor: 50 }], lineTotalMinor: 1000 };
  const menu = (_brand: string, id: string): MenuPrice | null => (id === 'cake' ? { priceMinor: 500, deltas: new Map([['g/cream', 60]]) } : null);

  it('keeps a stored line raised and lowered back as it was stored', () => {
    const back = withQty(withQty(editorLine(stored, 'k'), 3), 2);
    expect(lineInput(pricedLine(back, menu, null))).toEqual({ ...stored, name: undefined, modifiers: [{ ...stored.modifiers![0], kind: 'add' }] });
  });

  it('prices a stored line left changed at today\'s price under today\'s list', () => {
    const raised = withQty(editorLine(stored, 'k'), 3);
    const list = { id: 'l', name: 'l', prices: {}, adjustBp: 1000 };
    const sent = lineInput(pricedLine(raised, (_b, id) => (id === 'cake' ? { priceMinor: 450, deltas: new Map([['g/cream', 50]]) } : null), list));
    expect(sent).toMatchObject({ qty: 3, unitPriceMinor: 495, lineTotalMinor: (495 + 55) * 3, modifiers: [{ priceDeltaMinor: 55, kind: 'add' }] });
  });
});

describe('the price list of a pre-order taken now', () => {
  const lists = { lists: [{ id: 'happy', currency: null, adjustBp: 1000 }, { id: 'usd', currency: 'USD', adjustBp: -500 }, { id: 'eur', currency: 'EUR', adjustBp: 0, prices: { cake: 400 } }], version: null };
  const when = (over: Partial<Record<string, string>>) => ({ customerKind: null, customerGroup: null, orderType: null, channel: null, daypart: null, ...over });
  const at = { daypart: 'night', customerKind: 'company', customerGroup: null };
  it.each([
    ['the first matching rule', [{ priceListId: 'happy', when: when({ daypart: 'night' }) }], 'happy'],
    ['a rule without conditions is skipped', [{ priceListId: 'eur', when: when({}) }, { priceListId: 'happy', when: when({ orderType: 'take_away' }) }], 'happy'],
    ['a dine-in rule never matches', [{ priceListId: 'happy', when: when({ orderType: 'dine_in' }) }], null],
    ['a list in another currency gives the menu prices', [{ priceListId: 'usd', when: when({ channel: 'takeaway' }) }], null],
    ['a list in the venue\'s currency', [{ priceListId: 'eur', when: when({ customerKind: 'company' }) }], 'eur'],
    ['a list the venue no longer has', [{ priceListId: 'gone', when: when({ daypart: 'night' }) }], null],
  ])('%s', (_, rules, id) => expect(preOrderList({ rules }, lists, 'EUR', at)?.id ?? null).toBe(id));

  it.each([
    ['23:30', 'night'],
    ['01:59', 'night'],
    ['02:00', null],
    ['12:00', 'lunch'],
  ])('at %s the daypart is %s', (time, part) =>
    expect(daypartAt([{ id: 'lunch', start: '11:00', end: '15:00' }, { id: 'night', start: '22:00', end: '02:00' }], time)).toBe(part));
});

describe('the shared readings', () => {
  it.each([
    [null, true], ['', true], ['null', true], ['"none"', true], ['""', true], ['"sk-ekasa"', false], ['none ', true],
  ])('fiscal path %j: deposits are money %s', (path, money) => expect(depositsAreMoney(path)).toBe(money));

  it('takes a collection\'s order and whether it closed', () => {
    const events = (types: [string, string | null][]) => ({ events: types.map(([type, orderId]) => ({ type, orderId })) });
    expect(collectionResult(events([['pre_order.collected', null], ['order.opened', 'o1'], ['order.closed', 'o1']]))).toEqual({ orderId: 'o1', closed: true });
    expect(collectionResult(events([['order.opened', 'o2']]))).toEqual({ orderId: 'o2', closed: false });
    expect(collectionResult(events([]))).toBeNull();
    expect(collectionResult(null)).toBeNull();
  });
});

describe('an order that came from a pre-order', () => {
  it.each([
    ['a deposit tender, whatever its lines', 'Novak', [['sent', false]], ['deposit'], true],
    ['a P- tab of four digits with every line to go and out of the kitchen', 'P-0042', [['no_kitchen', true], ['comped', true]], [], true],
    ['a P- tab of five digits', 'P-10000', [['voided', true]], [], true],
    ['a P- tab of three digits', 'P-042', [['no_kitchen', true]], [], false],
    ['a line that went to the kitchen', 'P-0042', [['no_kitchen', true], ['sent', true]], [], false],
    ['a line added to eat in', 'P-0042', [['no_kitchen', true], ['no_kitchen', false]], [], false],
    ['no lines', 'P-0042', [], [], false],
  ] as [string, string, [string, boolean][], string[], boolean][])('tells an order that came from a pre-order: %s', (_, tabName, lines, methods, expected) => {
    const order = {
      tabName, items: lines.map(([status, toGo]) => ({ status, toGo })), tenders: methods.map((method) => ({ method })),
    } as Pick<OrderView, 'tenders' | 'tabName' | 'items'>;
    expect(cameFromPreOrder(order)).toBe(expected);
  });
});
