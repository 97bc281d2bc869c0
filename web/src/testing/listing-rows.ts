// A Wolt restaurant listing of bridge venue "v1", connected and switched on, and the rows the
// listings views judge it into, on the clock of Tallinn unless told otherwise.
import type { IntakeBoard, VenueAlert } from '../intake/board';
import type { Listing } from '../intake/records';
import { listingRows, type ListingContext } from '../listings/openness';

export const LISTING_ZONE = 'Europe/Tallinn';

export function listingRecord(extra: Record<string, unknown> = {}): Listing {
  return {
    platform: 'wolt', venueName: 'Old Town', venueType: 'restaurant', enabled: true, catalogCapabilities: {},
    capabilities: { canReject: true, canCancelAfterAccept: true, hasAcceptTimeout: true, supportsAutoAccept: true, supportsScheduledOrders: true },
    connection: { state: 'connected' },
    ...extra,
  } as Listing;
}

type Given = { alerts?: VenueAlert[]; live?: boolean; venueHours?: unknown } & Partial<Pick<ListingContext, 'sentHours' | 'listingZones' | 'venueTimeZone'>>;

export function listingRowsOf(l: Listing, now: number, { alerts = [], live = true, venueHours = null, ...ctx }: Given = {}) {
  const board: Pick<IntakeBoard, 'listings' | 'alerts' | 'streams' | 'credentialRejected'> = {
    listings: { v1: { platforms: [l], fetchedAt: new Date(now).toISOString() } }, alerts, streams: { v1: live ? 'live' : 'reconnecting' }, credentialRejected: false,
  };
  return listingRows(board, {
    venueMap: [{ bridgeVenueId: 'v1', brands: ['house'] }], venueTimeZone: LISTING_ZONE, listingZones: {}, sentHours: null, openingHours: venueHours, ...ctx,
  }, now);
}
