import { describe, expect, it } from 'vitest';

import { cardFacts, readyBy } from './facts';
import { externalOrderRow as externalRow } from '../testing/external-order';

const at = (hhmm: string) => Date.parse(`2026-03-14T${hhmm}:00Z`);

describe('a card\'s facts', () => {
  it.each([
    ['a pending courier order with its deadline ahead', externalRow(), at('11:07'), at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_courier' }, { key: 'corvanto.kds.min_left', values: { minutes: 2 } }]],
    ['a pending pickup past its deadline', externalRow({ orderType: 'take_away' }), at('11:04'), at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_pickup' }, { key: 'corvanto.kds.min_over', values: { minutes: 1 }, late: true }]],
    ['a pending order of a platform without a deadline', externalRow({ deliveredBy: 'venue' }), null, at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_own' }]],
    ['a cooking order counting to its prep time', externalRow({ status: 'accepted', acceptedAt: '2026-03-14T11:00:00Z', prepTimeMinutes: 20 }), null, at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_courier' }, { key: 'corvanto.kds.min_left', values: { minutes: 15 } }]],
    ['a cooking pre-order counting to its wanted time', externalRow({ status: 'accepted', acceptedAt: '2026-03-14T11:00:00Z', prepTimeMinutes: 20, scheduledFor: '2026-03-14T12:00:00Z' }), null, at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_courier' }, { key: 'corvanto.kds.min_left', values: { minutes: 55 } }]],
    ['a ready order', externalRow({ status: 'accepted', lastSyncedState: 'ready' }), null, at('11:05'),
      [{ key: 'corvanto.delivery_page.fulfillment_courier' }]],
  ])('%s', (_case, row, deadline, now, facts) => {
    expect(cardFacts(row, now, deadline)).toEqual(facts);
  });

  it.each([
    [{ acceptedAt: '2026-03-14T11:00:00Z', prepTimeMinutes: 10, readyBy: '2026-03-14T12:00:00Z' }, at('11:10')],
    [{ acceptedAt: '2026-03-14T11:00:00Z', prepTimeMinutes: 0, readyBy: '2026-03-14T12:00:00Z' }, at('12:00')],
    [{ acceptedAt: null, prepTimeMinutes: 10, readyBy: null }, null],
  ])('ready by %j is %s', (row, expected) => expect(readyBy(row)).toBe(expected));
});
