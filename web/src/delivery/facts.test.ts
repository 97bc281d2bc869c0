import { describe, expect, it } from 'vitest';

import { addressLine, answerDeadline, cardFacts, priceDifferences, readyBy, ticketsByOrder, timeline } from './facts';
import { externalOrderRow as externalRow } from '../testing/external-order';

const at = (hhmm: string) => Date.parse(`2026-03-14T${hhmm}:00Z`);
// Every row of the table was received at 11:00.
const AGE5 = { key: 'corvanto.orders.age_minutes', values: { count: 5 } };
const COURIER = { key: 'corvanto.delivery_page.fulfillment_courier' };
const WAITING = { key: 'corvanto.delivery_page.courier_waiting' };

describe('a card\'s facts', () => {
  it.each([
    ['a pending courier order with its deadline ahead', externalRow(), at('11:07'), at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_courier' }, AGE5, { key: 'corvanto.kds.min_left', values: { minutes: 2 } }]],
    ['a pending pickup past its deadline', externalRow({ orderType: 'take_away' }), at('11:04'), at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_pickup' }, AGE5, { key: 'corvanto.kds.min_over', values: { minutes: 1 }, late: true }]],
    ['a pending order of a platform without a deadline', externalRow({ deliveredBy: 'venue' }), null, at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_own' }, AGE5]],
    ['a cooking order counting to its prep time', externalRow({ status: 'accepted', acceptedAt: '2026-03-14T11:00:00Z', prepTimeMinutes: 20 }), null, at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_courier' }, AGE5, { key: 'corvanto.kds.min_left', values: { minutes: 15 } }]],
    ['a cooking pre-order counting to its wanted time', externalRow({ status: 'accepted', acceptedAt: '2026-03-14T11:00:00Z', prepTimeMinutes: 20, scheduledFor: '2026-03-14T12:00:00Z' }), null, at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_courier' }, AGE5, { key: 'corvanto.kds.min_left', values: { minutes: 55 } }]],
    ['a ready order just in, no courier yet', externalRow({ status: 'accepted', lastSyncedState: 'ready' }), null, at('11:00'),
      [COURIER, { key: 'corvanto.orders.age_just_now' }, WAITING]],
    ['a ready order with its courier due', externalRow({ status: 'accepted', lastSyncedState: 'ready', courierEtaAt: '2026-03-14T11:12:00Z' }), null, at('11:05'),
      [COURIER, AGE5, { key: 'corvanto.delivery_page.courier_arriving', values: { time: expect.stringMatching(/\d/) } }]],
    ['a ready order whose courier is past due', externalRow({ status: 'accepted', lastSyncedState: 'ready', courierName: 'Mo', courierEtaAt: '2026-03-14T11:02:00Z' }), null, at('11:05'),
      [COURIER, AGE5, { key: 'corvanto.delivery_page.courier_on_way' }]],
    ['a ready pickup, which no courier takes', externalRow({ status: 'accepted', lastSyncedState: 'ready', orderType: 'take_away' }), null, at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_pickup' }, AGE5]],
    ['a remake the platform pays for', externalRow({ status: 'accepted', lastSyncedState: 'ready', remake: { originalExternalId: 'x', fault: 'courier' } }), null, at('11:05'),
      [COURIER, AGE5, WAITING, { key: 'corvanto.delivery_page.remake' }]],
    ['a remake at the venue’s cost', externalRow({ status: 'accepted', lastSyncedState: 'ready', remake: { originalExternalId: 'x', fault: 'venue' } }), null, at('11:05'),
      [COURIER, AGE5, WAITING, { key: 'corvanto.delivery_page.remake_at_cost', values: { platform: 'Wolt' } }]],
    ['a basket packed short', externalRow({ status: 'accepted', lastSyncedState: 'ready', pickedDeltaMinor: -150, totalMinor: 350 }), null, at('11:05'),
      [COURIER, AGE5, WAITING, { key: 'corvanto.delivery_page.picked_refund', values: { amount: expect.stringMatching(/1[.,]50/), bag: expect.stringMatching(/3[.,]50/) } }]],
  ])('%s', (_case, row, deadline, now, facts) => {
    expect(cardFacts(row, now, deadline)).toEqual(facts);
  });

  it('says a store order is one only where the venue also cooks', () => {
    const ready = externalRow({ status: 'accepted', lastSyncedState: 'ready' });
    expect(cardFacts(ready, at('11:05'), null, true)).toContainEqual({ key: 'corvanto.delivery_page.store_order' });
    expect(cardFacts(ready, at('11:05'), null, false)).not.toContainEqual({ key: 'corvanto.delivery_page.store_order' });
  });

  it.each([
    [null, null],
    [{ formatted: ' Main St 1, Tallinn ', street: 'ignored' }, 'Main St 1, Tallinn'],
    [{ street: 'Main St 1', apartment: '4', postcode: '10111', city: 'Tallinn' }, 'Main St 1, 4, 10111, Tallinn'],
    [{ formatted: ' ', city: '' }, null],
  ])('writes the address %j as %s', (address, line) => expect(addressLine(address)).toBe(line));

  it.each([
    [{ acceptedAt: '2026-03-14T11:00:00Z', prepTimeMinutes: 10, readyBy: '2026-03-14T12:00:00Z' }, at('11:10')],
    [{ acceptedAt: '2026-03-14T11:00:00Z', prepTimeMinutes: 0, readyBy: '2026-03-14T12:00:00Z' }, at('12:00')],
    [{ acceptedAt: null, prepTimeMinutes: 10, readyBy: null }, null],
  ])('ready by %j is %s', (row, expected) => expect(readyBy(row)).toBe(expected));
});

describe('when a pending order must be answered', () => {
  const windows = { byPlatform: { bolt: 3 }, minutes: 8 };
  it.each([
    ['the platform’s own deadline', externalRow({ acceptDeadline: '2026-03-14T11:02:00Z' }), at('11:02')],
    ['the venue’s window from its receipt', externalRow(), at('11:08')],
    ['the window set for its platform', externalRow({ platform: 'bolt' }), at('11:03')],
    ['no window counted', externalRow({ platform: 'bolt' }), null, { byPlatform: { bolt: 0 }, minutes: 8 }],
    ['Glovo, which never times an order out', externalRow({ platform: 'glovo', acceptDeadline: '2026-03-14T11:02:00Z' }), null],
    ['a direct order', externalRow({ platform: 'direct' }), null],
  ])('%s', (_case, row, deadline, own = windows) => expect(answerDeadline(row, own)).toBe(deadline));
});

describe('the kitchen’s tickets', () => {
  it('group by their local order, keeping the kitchen’s order', () => {
    const ticket = (id: string, orderId: string) => ({ id, orderId }) as never;
    const grouped = ticketsByOrder([ticket('t1', 'o1'), ticket('t2', 'o2'), ticket('t3', 'o1')]);
    expect([...grouped.entries()].map(([o, ts]) => [o, ts.map((x: { id: string }) => x.id)])).toEqual([['o1', ['t1', 't3']], ['o2', ['t2']]]);
  });
});

describe('a card’s timeline', () => {
  const history = [{ state: 'pending', at: '2026-03-14T10:58:00Z' }, { state: 'accepted', at: '2026-03-14T11:01:00Z' }];
  it.each([
    ['the platform’s own history, as it came', { stateHistory: history, acceptedAt: '2026-03-14T11:02:00Z' }, history],
    ['a state reported twice running, once at its first time', { stateHistory: [...history, { state: 'accepted', at: '2026-03-14T11:02:00Z' }, { state: 'ready', at: '2026-03-14T11:20:00Z' }] },
      [...history, { state: 'ready', at: '2026-03-14T11:20:00Z' }]],
    ['a pending order without history: received', {}, [{ state: 'pending', at: '2026-03-14T11:00:00Z' }]],
    ['an accepted one: received, then accepted', { status: 'accepted', acceptedAt: '2026-03-14T11:03:00Z', updatedAt: '2026-03-14T11:04:00Z' },
      [{ state: 'pending', at: '2026-03-14T11:00:00Z' }, { state: 'in_preparation', at: '2026-03-14T11:03:00Z' }]],
    ['a ready one: and ready at its last change', { status: 'accepted', lastSyncedState: 'ready', acceptedAt: '2026-03-14T11:03:00Z', updatedAt: '2026-03-14T11:20:00Z' },
      [{ state: 'pending', at: '2026-03-14T11:00:00Z' }, { state: 'in_preparation', at: '2026-03-14T11:03:00Z' }, { state: 'ready', at: '2026-03-14T11:20:00Z' }]],
    ['a rejected one: received, then rejected', { status: 'rejected', updatedAt: '2026-03-14T11:02:00Z' },
      [{ state: 'pending', at: '2026-03-14T11:00:00Z' }, { state: 'rejected', at: '2026-03-14T11:02:00Z' }]],
  ])('%s', (_case, over, steps) => expect(timeline(externalRow(over))).toEqual(steps));
});

describe('a card’s price differences', () => {
  const line = (over: object) => ({ name: 'Soup', unitPriceMinor: 550, modifiers: [], ...over });
  it.each([
    ['a line without a catalog price agrees', [line({})], []],
    ['a line the catalog prices the same agrees', [line({ unitPriceExpectedMinor: 550 })], []],
    ['a line charged above the catalog', [line({ unitPriceExpectedMinor: 500 })], [{ name: 'Soup', charged: 550, expected: 500 }]],
    ['an option charged otherwise counts with its line', [line({ modifiers: [{ name: 'Bread', priceDeltaMinor: 100, priceDeltaExpectedMinor: 50 }] })],
      [{ name: 'Soup', charged: 650, expected: 600 }]],
    ['a line cheaper while its option dearer can agree', [line({ unitPriceExpectedMinor: 600, modifiers: [{ name: 'Bread', priceDeltaMinor: 100, priceDeltaExpectedMinor: 50 }] })], []],
    ['only the differing lines, in their order', [line({ name: 'Tea', unitPriceExpectedMinor: 300 }), line({}), line({ name: 'Pie', unitPriceMinor: 200, unitPriceExpectedMinor: 250 })],
      [{ name: 'Tea', charged: 550, expected: 300 }, { name: 'Pie', charged: 200, expected: 250 }]],
  ])('%s', (_case, items, differences) => expect(priceDifferences(items)).toEqual(differences));
});
