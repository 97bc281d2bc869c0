import { describe, expect, it } from 'vitest';

import { externalOrderRow } from '../testing/external-order';
import { foreignCurrency, listingInbox } from './ListingsTab';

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
});
