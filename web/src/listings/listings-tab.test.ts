import { describe, expect, it } from 'vitest';

import { externalOrderRow } from '../testing/external-order';
import { foreignCurrency, listingInbox, weekHours } from './ListingsTab';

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
