import { describe, expect, it } from 'vitest';

import { externalOrderRow } from '../testing/external-order';
import { foreignCurrency, listingInbox, todaysFigures, weekHours } from './ListingsTab';

describe('a listing card', () => {
  it('counts the listing’s own orders waiting and with the kitchen, and no other listing’s', () => {
    const rows = [
      externalOrderRow({ id: 'a' }), externalOrderRow({ id: 'b', status: 'accepted', lastSyncedState: 'in_preparation' }),
      externalOrderRow({ id: 'c', status: 'accepted', lastSyncedState: null }), externalOrderRow({ id: 'd', status: 'accepted', lastSyncedState: 'ready' }),
      externalOrderRow({ id: 'e', platform: 'bolt' }), externalOrderRow({ id: 'f', bridgeVenueId: 'other' }), externalOrderRow({ id: 'g', status: 'rejected' }),
    ];
    expect(listingInbox(rows, { platform: 'wolt', bridgeVenueId: 'v' })).toEqual({ pending: 1, inProgress: 2 });
  });

  it.each([
    [{ currency: 'sek' }, 'EUR', 'SEK'],
    [{ currency: 'eur ' }, 'EUR', null],
    [{}, 'EUR', null],
    [{ currency: 'SEK' }, null, null],
  ])('warns of %j against the venue’s %s: %s', (listing, venue, warned) => expect(foreignCurrency(listing, venue)).toBe(warned));

  it('lays the week out from the venue’s first weekday, a closed day empty and a split day whole', () => {
    const ranges = [{ day: 0, open: '09:00', close: '14:00' }, { day: 0, open: '17:00', close: '22:00' }, { day: 5, open: '10:00', close: '01:00' }];
    expect(weekHours(ranges, 'sat')).toEqual([
      { day: 5, hours: '10:00–01:00' }, { day: 6, hours: '' }, { day: 0, hours: '09:00–14:00, 17:00–22:00' },
      { day: 1, hours: '' }, { day: 2, hours: '' }, { day: 3, hours: '' }, { day: 4, hours: '' },
    ]);
  });
});

describe('a listing’s figures for today', () => {
  const order = (over: object) => ({ platform: 'wolt', bridgeVenueId: 'v', brand: 'main', status: 'closed', totalMinor: 500, openedAt: '2026-03-14T11:00:00Z', ...over });
  const offers = (over: object) => ({ platform: 'wolt', brand: 'main', bridgeVenueId: 'v', rejected: 1, cancelled: 2, ...over });
  const listing = { platform: 'wolt', bridgeVenueId: 'v', brands: ['main'] };

  it('counts the listing’s orders and sales, and its latest order, leaving out voided ones and other listings', () => {
    const orders = [
      order({ totalMinor: 700, openedAt: '2026-03-14T12:30:00Z' }), order({ status: 'open' }),
      order({ status: 'voided', totalMinor: 9000, openedAt: '2026-03-14T13:00:00Z' }), order({ status: 'written_off' }),
      order({ platform: 'bolt' }), order({ bridgeVenueId: 'other' }), order({ platform: null, bridgeVenueId: null }),
    ];
    expect(todaysFigures(orders, [], listing)).toEqual({ orders: 2, salesMinor: 1200, lastAt: '2026-03-14T12:30:00Z', rejected: 0, cancelled: 0 });
  });

  it.each([
    ['an order without bridge venue counts by the venue’s brands', { bridgeVenueId: null }, 1],
    ['of another brand it does not', { bridgeVenueId: null, brand: 'cafe' }, 0],
    ['nor without a brand', { bridgeVenueId: null, brand: null }, 0],
  ])('%s', (_case, over, counted) => {
    expect(todaysFigures([order(over)], [], listing).orders).toBe(counted);
    expect(todaysFigures([], [offers(over)], listing).rejected).toBe(counted);
  });

  it('adds the offers refused and cancelled across the listing’s brands', () => {
    const counts = [offers({}), offers({ brand: 'cafe', rejected: 3, cancelled: 0 }), offers({ platform: 'bolt', rejected: 5 })];
    expect(todaysFigures([], counts, listing)).toEqual({ orders: 0, salesMinor: 0, lastAt: null, rejected: 4, cancelled: 2 });
  });
});
