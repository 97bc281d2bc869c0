import { describe, expect, it } from 'vitest';

import type { BridgeOrder } from '../../intake/records';
import { markedReviewed, readDeductions, readReviewed, totalsByCurrency, unreviewedCount, withReviewed } from './deductions';
import { brandBadge, dayAnchor, endReason, filterOrders, groupByDay, rangeDays, readVenueOrders, reviewText, tillLink } from './orders';

const received = (...times: string[]) => times.map((receivedAt) => ({ receivedAt }));

describe('deductions not yet reviewed', () => {
  it('count 2 at 10:00 and 12:00, marking stores 12:00, and a later 11:00 arrival counts 0', () => {
    const first = received('2026-03-14T10:00:00Z', '2026-03-14T12:00:00Z');
    expect(unreviewedCount(first, undefined)).toBe(2);
    const mark = markedReviewed(first, undefined);
    expect(mark).toBe('2026-03-14T12:00:00Z');
    expect(unreviewedCount([...first, ...received('2026-03-14T11:00:00Z')], mark)).toBe(0);
  });

  it.each([
    // As text "…10:00+02:00" sorts after "…09:30Z", yet it is the earlier instant.
    ['an offset time before the mark', '2026-03-14T10:00:00+02:00', '2026-03-14T09:30:00Z', 0],
    ['a UTC time after an offset mark', '2026-03-14T08:30:00Z', '2026-03-14T10:00:00+02:00', 1],
    ['the mark itself', '2026-03-14T09:30:00Z', '2026-03-14T09:30:00.000Z', 0],
    ['an unreadable receipt', 'soon', '2026-03-14T09:30:00Z', 1],
  ])('%s', (_name, at, mark, count) => {
    expect(unreviewedCount(received(at), mark)).toBe(count);
  });

  it('keeps a later mark than anything listed, and ignores unreadable marks', () => {
    expect(markedReviewed(received('2026-03-14T10:00:00+02:00'), '2026-03-14T09:00:00Z')).toBe('2026-03-14T09:00:00Z');
    expect(readReviewed({ a: '2026-03-14T09:00:00Z', b: 'never', c: 7 })).toEqual({ a: '2026-03-14T09:00:00Z' });
    // Marking one listing leaves the other listings' entries as stored, readable or not.
    expect(withReviewed({ a: '2026-03-14T09:00:00Z', b: 'never', c: 7 }, 'b', '2026-03-14T12:00:00Z'))
      .toEqual({ a: '2026-03-14T09:00:00Z', b: '2026-03-14T12:00:00Z', c: 7 });
    expect(withReviewed(null, 'a', '2026-03-14T12:00:00Z')).toEqual({ a: '2026-03-14T12:00:00Z' });
  });

  it('totals per upper-cased currency, most deductions first', () => {
    expect(totalsByCurrency([
      { currency: 'EUR', amountMinor: -500 }, { currency: 'eur', amountMinor: -250 }, { currency: 'PLN', amountMinor: -100 }, { currency: 'CZK', amountMinor: -1 },
    ])).toEqual([{ currency: 'EUR', count: 2, totalMinor: -750 }, { currency: 'CZK', count: 1, totalMinor: -1 }, { currency: 'PLN', count: 1, totalMinor: -100 }]);
  });

  it('reads the bridge answer in its order, leaving out entries without id or amount', () => {
    const read = readDeductions({ asOf: '2026-03-14T12:00:00Z', adjustments: [
      { id: 'b', amountMinor: -1, currency: 'EUR', receivedAt: 'x', reasons: [{ key: 'k', description: 'Missing item' }], orderId: 'o' },
      { id: 'a', amountMinor: 1.5 }, { amountMinor: 1 }, { id: 'c', amountMinor: 2 },
    ] });
    expect(read.adjustments.map((d) => [d.id, d.orderId, d.reasons.length])).toEqual([['b', 'o', 1], ['c', undefined, 0]]);
    expect(read.asOf).toBe('2026-03-14T12:00:00Z');
  });
});

describe('which order each bridge order became here', () => {
  const row = { id: 'x', status: 'accepted', localOrderId: null, localOrderNumber: null };
  it.each([
    ['with a number', { localOrderId: 'o17', localOrderNumber: '17' }, { kind: 'number', number: '17', orderId: 'o17' }],
    ['without a number', { localOrderId: 'o17' }, { kind: 'opened', orderId: 'o17' }],
    ['accepted without an order', {}, { kind: 'accepted_without_order' }],
    ['refused', { status: 'rejected' }, { kind: 'not_accepted' }],
  ])('%s', (_name, over, link) => {
    expect(tillLink({ ...row, ...over })).toEqual(link);
  });

  it('shows nothing for an order the terminal never recorded; a brand shows its name, else its key', () => {
    expect(tillLink(undefined)).toBeNull();
    expect([brandBadge({ key: 'TB-1', name: 'talabat' }), brandBadge({ key: 'FP-2', name: ' ' }), brandBadge(null)]).toEqual(['talabat', 'FP-2', null]);
  });
});

describe('the history list', () => {
  const order = (id: string, placedAt: string, over: Partial<BridgeOrder> = {}) => ({
    id, platform: 'wolt', externalId: `ext-${id}`, venueId: 'v', state: 'completed', placedAt, isPreOrder: false, paymentType: 'prepaid',
    customer: { name: 'Ana Novak', phone: '+386 40 111' }, items: [], totals: { itemsTotal: 0, grandTotal: 0, currency: 'EUR' }, raw: {}, ...over,
  } satisfies BridgeOrder);
  const local = (date: string, h: number) => new Date(Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8)), h).toISOString();
  const orders = [
    order('a', local('2026-03-14', 9)), order('b', local('2026-03-13', 23), { displayCode: 'K7' }), order('c', local('2026-03-12', 0), { platform: 'bolt', state: 'rejected' }),
    order('d', local('2026-03-15', 0)),
  ];

  it.each([
    ['the range runs from midnight to the end of the last day, newest first', { state: 'all', search: '', from: '2026-03-12', to: '2026-03-14' }, ['a', 'b', 'c']],
    ['a platform and state', { platform: 'bolt', state: 'rejected', search: '' }, ['c']],
    ['a display code, any case', { state: 'all', search: 'k7' }, ['b']],
    ['a phone part', { state: 'all', search: '40 111' }, ['d', 'a', 'b', 'c']],
    ['a platform order id', { state: 'all', search: 'EXT-C' }, ['c']],
  ] as const)('%s', (_name, filter, ids) => {
    expect(filterOrders(orders, filter).map((o) => o.id)).toEqual(ids);
  });

  it('groups by local day under today, yesterday or the date', () => {
    const groups = groupByDay(filterOrders(orders, { state: 'all', search: '' }), new Date(2026, 2, 15, 12).getTime());
    expect(groups.map((g) => [g.date, g.when, g.orders.length])).toEqual([
      ['2026-03-15', 'today', 1], ['2026-03-14', 'yesterday', 1], ['2026-03-13', 'other', 1], ['2026-03-12', 'other', 1],
    ]);
  });

  it.each([
    [{ rating: 2, maxRating: 5 }, '★ 2/5 LOW'], [{ rating: 3, maxRating: 5, comment: 'ok' }, '★ 3/5 💬'], [{ rating: 4 }, '★ 4'], [{ comment: 'x' }, null],
  ])('review %j reads %s', (review, text) => {
    expect(reviewText(review)).toBe(text);
  });

  it.each([
    ['a rejected order', { state: 'rejected', stateReason: 'Too busy' }, { byVenue: true, reason: 'Too busy' }],
    ['a cancelled one', { state: 'cancelled', stateReason: ' Customer left ' }, { byVenue: false, reason: 'Customer left' }],
    ['a completed one keeps no reason', { state: 'completed', stateReason: 'done' }, null],
    ['an ended one without a reason', { state: 'failed', stateReason: '' }, null],
  ] as const)('the end reason of %s', (_name, o, reason) => expect(endReason(o)).toEqual(reason));

  it('counts ranges back from the business date, whatever the clock says', () => {
    expect(new Date(dayAnchor('2026-03-15')!).getDate()).toBe(15);
    expect(dayAnchor('15.03.2026')).toBeNull();
    const anchored = filterOrders(orders, { state: 'all', search: '', from: '2026-03-14', to: '2026-03-14' });
    expect(groupByDay(anchored, dayAnchor('2026-03-14')!).map((g) => g.when)).toEqual(['today']);
  });
});

describe('reading several venues', () => {
  const one = (id: string) => ({ id } as unknown as BridgeOrder);
  const reads: Record<string, () => Promise<BridgeOrder[]>> = {
    north: async () => [one('n1'), one('n2')],
    south: async () => { throw new Error('401 unauthorized'); },
    east: async () => { throw new Error('timed out'); },
    west: async () => [one('w1')],
  };
  const read = (venue: string) => reads[venue]!();

  it.each([
    ['joins every venue in list order', ['west', 'north'], ['w1', 'n1', 'n2'], null],
    ['fails on the first failing venue in list order, named', ['north', 'east', 'south'], null, 'east: timed out'],
    ['names no venue when there is only one', ['south'], null, '401 unauthorized'],
  ])('%s', async (_name, venues, ids, error) => {
    const answer = readVenueOrders(venues, read);
    if (error) await expect(answer).rejects.toThrow(new RegExp(`^${error}$`));
    else expect((await answer).map((o) => o.id)).toEqual(ids);
  });
});

describe('the range of the history', () => {
  const now = new Date(2026, 2, 15, 12).getTime();
  const custom = (from: string, to: string) => ({ from, to });
  it.each([
    ['last 7 days run on from six days back', 'last7', custom('', ''), { from: '2026-03-09' }],
    ['this month starts on the 1st', 'month', custom('', ''), { from: '2026-03-01' }],
    ['yesterday is one whole day', 'yesterday', custom('', ''), { from: '2026-03-14', to: '2026-03-14' }],
    ['all has no bounds', 'all', custom('', ''), {}],
    ['a custom range is taken as typed', 'custom', custom('2026-02-01', '2026-02-03'), { from: '2026-02-01', to: '2026-02-03' }],
    ['a custom range of one day', 'custom', custom('2026-02-01', '2026-02-01'), { from: '2026-02-01', to: '2026-02-01' }],
    ['a custom range backwards is not a range', 'custom', custom('2026-02-03', '2026-02-01'), null],
    ['a custom range without its last day is not one yet', 'custom', custom('2026-02-03', ''), null],
  ] as const)('%s', (_name, preset, typed, days) => {
    expect(rangeDays(preset, now, typed)).toEqual(days);
  });
});
