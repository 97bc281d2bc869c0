// The platform listings that still take orders, as the master's intake last read them: what the
// register close warns of, since closing the drawer closes nothing on the platforms.
import { useSyncExternalStore } from 'react';

import { intakeBoard, subscribeIntakeBoard } from '../intake/board';
import { platformLabel } from '../platform/platforms';
import { listingKey, type ListingRow } from './openness';
import { useMasterListings } from './relay';
import { useListingRows } from './useListingRows';

export type OpenListing = { key: string; platform: string; name: string };

/** The rows the platform, its hours and a live stream together say are open. */
export function listingsTakingOrders(rows: readonly ListingRow[]): OpenListing[] {
  return rows.filter((row) => row.state === 'open').map((row) => ({
    key: listingKey(row.bridgeVenueId, row.platform), platform: platformLabel(row.platform), name: row.name,
  }));
}

/**
 * Those listings as this device knows them: the board of the intake it runs (the master's), else
 * the board its master published, asked for at once and every minute.
 */
export function useListingsTakingOrders(enabled: boolean): OpenListing[] {
  const own = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const published = useMasterListings(enabled);
  const { rows } = useListingRows(Object.keys(own.listings).length > 0 ? own : published);
  return enabled ? listingsTakingOrders(rows) : [];
}
