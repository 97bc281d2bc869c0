import { describe, expect, it } from 'vitest';

import type { OrderListRow, OrderView, TenderView } from '../generated/records';
import { translate } from '../i18n/i18n';
import { checkTip, formatDuration, kitchenTimeMs, orderActs } from './detail';
import { ageText, filterRows, moneyNotes, orderNumberText, outsidePeriod, periodDates, reloadsList, rowMeta, rowName, type ListFilters } from './list';

const t = (key: string, values?: Record<string, unknown>) => translate(key, values);

function row(patch: Partial<OrderListRow>): OrderListRow {
  return {
    id: '0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b', parentOrderId: null, orderNumberSuffix: null, businessDate: '2026-12-18',
    orderNumber: 1, receiptNumber: null, receiptSeries: null, orderType: 'take_away', channel: 'takeaway', brand: null,
    tableId: null, tabName: null, status: 'open', source: 'pos', openedAt: '2026-12-18T12:00:00Z', closedAt: null,
    itemCount: 2, totalMinor: 1250, paidMinor: 0, compMinor: 0, refundedMinor: 0, fiscalExpected: 0, fiscalMissing: 0,
    guestCount: null, servedByStaffId: 'ana', platform: null, customerDisplayName: null, vatExempt: false, bridgeVenueId: null, arrivingFrom: null,
    ...patch,
  };
}

describe('the local filter', () => {
  const rows = [
    row({ id: 'a', orderNumber: 12 }),
    row({ id: 'b', orderNumber: 112, status: 'closed', servedByStaffId: 'bo' }),
    row({ id: 'c', orderNumber: 120, receiptSeries: 'R', receiptNumber: 7 }),
    row({ id: 'zz9', orderNumber: 21, tableId: 't-4' }),
    row({ id: 'e', orderNumber: 3, tabName: 'Window Party', receiptSeries: 'B', receiptNumber: 120 }),
  ];
  const none: ListFilters = { openOnly: false, onTheRoad: null, toSend: null, server: null, search: '', searchedByBackend: false };
  const cases: [string, Partial<ListFilters>, string[]][] = [
    ['"#12" finds 12, 112 and 120 and the receipt number 120', { search: '#12' }, ['a', 'b', 'c', 'e']],
    ['a receipt is found by series and number', { search: 'r7' }, ['c']],
    ['a tab name ignores case', { search: 'window' }, ['e']],
    ['a table id', { search: 'T-4' }, ['zz9']],
    ['an order id', { search: 'ZZ9' }, ['zz9']],
    ['open only drops the closed order', { search: '#12', openOnly: true }, ['a', 'c', 'e']],
    ['the server filter keeps that person’s orders', { server: 'bo' }, ['b']],
    ['to send keeps only its ids', { toSend: new Set(['c', 'x']) }, ['c']],
    ['on the road keeps only its ids', { onTheRoad: new Set(['zz9']) }, ['zz9']],
    ['a text the back end searched is not searched again', { search: 'nothing like it', searchedByBackend: true }, ['a', 'b', 'c', 'zz9', 'e']],
  ];
  it.each(cases)('%s', (_, filters, ids) => {
    expect(filterRows(rows, { ...none, ...filters }).map((r) => r.id)).toEqual(ids);
  });
});

describe('row texts', () => {
  it.each([
    ['a numbered order', row({ orderNumber: 12 }), '#12'],
    ['a part of a split order', row({ orderNumber: 12, orderNumberSuffix: 2 }), '#12-2'],
    ['an order without a number by the tail of its id', row({ orderNumber: null }), '#3F4A5B'],
  ])('%s reads %s', (_, r, text) => expect(orderNumberText(r)).toBe(text));

  it.each([
    ['a table', row({ tableId: 't-4', tabName: 'Anna' }), 'Table t-4'],
    ['a tab without a table', row({ tabName: 'Anna' }), 'Anna'],
    ['else the order type', row({}), 'Take-away'],
    ['a platform tab without the platform’s name', row({ platform: 'Wolt', tabName: 'Wolt · ABC12' }), 'ABC12'],
  ])('the name of %s', (_, r, text) => expect(rowName(r, t)).toBe(text));

  it('describes an open order with its guests, customer and server, a closed one without the server', () => {
    const server = (id: string) => (id === 'ana' ? t('corvanto.orders.yours') : id);
    expect(rowMeta(row({ channel: 'dine_in', itemCount: 3, guestCount: 2, customerDisplayName: 'Ida' }), t, server)).toBe('Dine in · 3 items · 2 guests · Ida · yours');
    expect(rowMeta(row({ itemCount: 1, status: 'closed' }), t, server)).toBe('Take-away · 1 item');
  });

  it.each([
    [30_000, 'just now'],
    [60_000, '1 minute ago'],
    [59 * 60_000, '59 minutes ago'],
    [60 * 60_000, '1 hour ago'],
    [719 * 60_000, '11 hours ago'],
    [720 * 60_000, 'clock'],
  ])('an order opened %i ms ago reads "%s"', (ago, text) => {
    const opened = '2026-12-18T08:00:00Z';
    expect(ageText(opened, Date.parse(opened) + ago, t, () => 'clock')).toBe(text);
  });

  it('notes what is due on a part-paid open order, comps and refunds', () => {
    const money = (minor: number) => (minor / 100).toFixed(2);
    expect(moneyNotes(row({ totalMinor: 1000, paidMinor: 400, compMinor: 250 }), t, money)).toBe('due 6.00 · comp −2.50');
    expect(moneyNotes(row({ status: 'closed', totalMinor: 1000, paidMinor: 1000, refundedMinor: 100 }), t, money)).toBe('refunded 1.00');
    expect(moneyNotes(row({ totalMinor: 1000 }), t, money)).toBeNull();
    expect(moneyNotes(row({ totalMinor: 1000, paidMinor: 1000 }), t, money)).toBeNull();
  });
});

describe('list reloads and periods', () => {
  it.each([
    ['order.reopened', true],
    ['tender.tip_set', true],
    ['return.applied', true],
    ['customer.erased', true],
    ['customer.updated', false],
    ['register.opened', false],
    ['config.updated', false],
  ])('%s reloads the list: %s', (type, reloads) => expect(reloadsList(type)).toBe(reloads));

  const addDays = (date: string, days: number) => new Date(Date.parse(`${date}T12:00:00Z`) + days * 86_400_000).toISOString().slice(0, 10);
  it.each([
    ['today', { from: '2026-03-01', to: '2026-03-01' }],
    ['yesterday', { from: '2026-02-28', to: '2026-02-28' }],
    ['last7', { from: '2026-02-23', to: '2026-03-01' }],
    ['last30', { from: '2026-01-31', to: '2026-03-01' }],
    ['month', { from: '2026-03-01', to: '2026-03-01' }],
    ['all', null],
  ] as const)('%s from 1 March', (period, dates) => expect(periodDates(period, '2026-03-01', addDays)).toEqual(dates));
});

function order(patch: Partial<OrderView>): OrderView {
  return { id: 'o1', status: 'closed', platform: null, source: 'pos', items: [], tenders: [], totalMinor: 1000, paidMinor: 1000, ...patch } as OrderView;
}
const line = (patch: object) => ({ id: 'l1', status: 'fired', qtyMilli: 1000, returnedMilli: 0, ...patch }) as OrderView['items'][number];
const tender = (patch: Partial<TenderView>) => ({ method: 'cash', amountMinor: 1000, changeMinor: 0, refundedMinor: 0, ...patch }) as TenderView;

describe('what an order offers', () => {
  const cases: [string, OrderView, Partial<ReturnType<typeof orderActs>>][] = [
    ['a closed, paid order: receipt, return and reopen', order({ items: [line({})], tenders: [tender({})] }), { receipt: true, returnItems: true, reopen: true, openInTill: false, writeOff: false }],
    ['after a return no reopen', order({ items: [line({ returnedMilli: 500 })], tenders: [tender({ refundedMinor: 500 })] }), { reopen: false, returnItems: true }],
    ['everything returned and refunded: nothing to return', order({ items: [line({ returnedMilli: 1000 })], tenders: [tender({ refundedMinor: 1000 })] }), { returnItems: false, reopen: false }],
    ['only comped lines: nothing to return', order({ items: [line({ status: 'comped' })], tenders: [tender({})] }), { returnItems: false }],
    ['the change given back is not refundable', order({ items: [line({})], tenders: [tender({ amountMinor: 2000, changeMinor: 1000, refundedMinor: 1000 })] }), { returnItems: false }],
    ['an open order with money due: till and write-off', order({ status: 'open', paidMinor: 400 }), { openInTill: true, writeOff: true, receipt: false, reopen: false }],
    ['an open order paid in full: no write-off', order({ status: 'open' }), { openInTill: true, writeOff: false }],
    ['an open platform order: neither', order({ status: 'open', platform: 'wolt', paidMinor: 0 }), { openInTill: false, writeOff: false }],
    ['a written-off order: receipt only', order({ status: 'written_off', items: [line({})], tenders: [tender({})] }), { receipt: true, reopen: false, returnItems: false }],
    ['a closed take-away: its bag slip', order({ orderType: 'take_away' }), { bagSlip: true }],
    ['a closed delivery: its bag slip', order({ orderType: 'delivery' }), { bagSlip: true }],
    ['a closed dine-in order: no bag slip', order({ orderType: 'dine_in' }), { bagSlip: false }],
    ['an open take-away: no bag slip yet', order({ status: 'open', orderType: 'take_away' }), { bagSlip: false }],
  ];
  it.each(cases)('%s', (_, o, acts) => expect(orderActs(o)).toMatchObject(acts));
});

describe('the tip dialog', () => {
  it.each([
    ['lowering 2.00 to 1.00 without a reason', '1.00', 200, '', false],
    ['lowering with only spaces for a reason', '1.00', 200, '  ', false],
    ['lowering with a reason', '1.00', 200, 'typo', true],
    ['raising to 3.00', '3.00', 200, '', true],
    ['the same tip', '2.00', 200, '', false],
    ['0 removes it, with a reason', '0', 200, 'asked', true],
    ['not an amount', '1.2.3', 200, 'x', false],
    ['nothing typed', '', 0, '', false],
    ['a negative tip', '-1', 200, 'x', false],
  ])('%s: %s', (_, typed, current, reason, confirmable) => {
    expect(checkTip(typed, current, reason).confirmable).toBe(confirmable);
  });
});

describe('history durations', () => {
  it.each([
    [59_000, '0:59'],
    [61_000, '1:01'],
    [3_600_000 + 62_000, '1:01:02'],
  ])('%i ms is %s', (ms, text) => expect(formatDuration(ms)).toBe(text));

  it('kitchen time runs from the first fired ticket to the last bump to ready', () => {
    const ev = (eventType: string, createdAt: string, to?: string) => ({ seq: 0, eventType, actorStaffId: 'a', createdAt, payload: JSON.stringify(to ? { to } : {}) });
    const events = [
      ev('ticket.fired', '2026-12-18T12:00:00Z'),
      ev('ticket.fired', '2026-12-18T12:05:00Z'),
      ev('ticket.item_bumped', '2026-12-18T12:07:00Z', 'ready'),
      ev('ticket.bumped', '2026-12-18T12:09:30Z', 'ready'),
      ev('ticket.bumped', '2026-12-18T12:20:00Z', 'served'),
    ];
    expect(kitchenTimeMs(events)).toBe(570_000);
    expect(kitchenTimeMs(events.slice(0, 2))).toBeNull();
  });
});

describe('deliveries from outside the period', () => {
  const rows = [{ id: 'a' }, { id: 'b' }, { id: 'x' }];
  const state = { toSendOn: true, onTheRoadOn: false, toSend: ['a', 'b', 'c'], onTheRoad: ['d', 'a'], searching: false, period: 'today' as const };
  it.each([
    ['to send: one of three outside', state, { kind: 'to_send', count: 1 }],
    ['on the road: one of two outside', { ...state, toSendOn: false, onTheRoadOn: true }, { kind: 'on_the_road', count: 1 }],
    ['every id listed', { ...state, toSend: ['a', 'b'] }, null],
    ['while searching', { ...state, searching: true }, null],
    ['neither toggle on', { ...state, toSendOn: false }, null],
  ])('%s', (_name, s, note) => {
    expect(outsidePeriod(rows, s)).toEqual(note);
  });
});
