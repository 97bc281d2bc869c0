// The banners of orders a platform cancelled because nobody accepted them in time, and what is
// known of the listing since: open (the banner goes), closed, or nothing heard after the cancel.
import type { ExternalOrderView } from '../generated/records';
import type { VenueAlert, VenueListings } from '../intake/board';
import { isObject, member } from '../platform/guards';
import { cardState } from './lanes';

const DAY = 24 * 60 * 60_000;

export type Unaccepted = { id: string; venueId: string | null; platform: string; displayCode: string | null; at: string; platformBrand: ExternalOrderView['platformBrand'] };
export type Since = 'open' | 'closed' | 'unknown';

/**
 * The cancels nobody accepted of the last day, newest first, one a listing: what matters is whether
 * that listing is open again, and the newest cancel says when it may have closed.
 */
export function unacceptedCancels(rows: readonly ExternalOrderView[], now: number): Unaccepted[] {
  const seen = new Set<string>();
  return rows
    .filter((r) => r.endReason === 'unaccepted' && cardState(r) === 'cancelled')
    .map((r) => ({
      id: r.id, venueId: r.bridgeVenueId, platform: r.platform, displayCode: r.displayCode, platformBrand: r.platformBrand,
      at: [...r.stateHistory].reverse().find((s) => s.state === 'cancelled')?.at ?? r.updatedAt,
    }))
    .filter((c) => now - Date.parse(c.at) < DAY)
    .sort((a, b) => Date.parse(b.at) - Date.parse(a.at))
    .filter((c) => {
      const listing = `${c.venueId ?? ''}/${c.platform}`;
      if (seen.has(listing)) return false;
      seen.add(listing);
      return true;
    });
}

/**
 * The listing's state since the cancel: the newer of its last open-or-closed alert (a "recovered"
 * one meaning open) and its status as last read, each only when newer than the cancel.
 */
export function stateSince(cancel: Pick<Unaccepted, 'venueId' | 'platform' | 'at'>, alerts: readonly VenueAlert[],
  listings: Readonly<Record<string, VenueListings>>): Since {
  const after = Date.parse(cancel.at);
  const heard: { at: number; open: boolean }[] = [];
  for (const a of alerts) {
    if (a.platform !== cancel.platform || (cancel.venueId !== null && a.venueId !== cancel.venueId) || a.status === 'info') continue;
    if (a.kind !== 'venue_offline' && a.kind !== 'venue_online') continue;
    heard.push({ at: Date.parse(a.detectedAt), open: a.status === 'recovered' });
  }
  const read = cancel.venueId ? listings[cancel.venueId] : undefined;
  const listing = read && 'platforms' in read ? read.platforms.find((l) => l.platform === cancel.platform) : undefined;
  const status = member(listing, 'status');
  if (isObject(status) && typeof status.isOpen === 'boolean') {
    const fetched = typeof status.fetchedAt === 'string' ? status.fetchedAt : read && 'fetchedAt' in read ? read.fetchedAt : null;
    if (fetched) heard.push({ at: Date.parse(fetched), open: status.isOpen });
  }
  const newest = heard.filter((h) => h.at > after).sort((a, b) => b.at - a.at)[0];
  return newest ? (newest.open ? 'open' : 'closed') : 'unknown';
}

/** Bolt closes the store after an unaccepted order; elsewhere reopening is offered once it is reported closed. */
export function offersReopen(platform: string, since: Since): boolean {
  return platform === 'bolt' || since === 'closed';
}
