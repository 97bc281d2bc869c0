// The banners of orders a platform cancelled because nobody accepted them in time, and what is
// known of the listing since: open (the banner goes), closed, or nothing heard after the cancel.
import type { UnacceptedCancel, VenueAlert, VenueListings } from '../intake/board';
import { isObject, member } from '../platform/guards';

export type Since = 'open' | 'closed' | 'unknown';

/**
 * The cancels the intake recorded and nobody dismissed, newest first: one each, since every one may
 * have closed its listing and says when that happened.
 */
export function standingCancels(recorded: readonly UnacceptedCancel[], dismissed: ReadonlySet<string>): UnacceptedCancel[] {
  return recorded.filter((c) => !dismissed.has(c.orderId)).sort((a, b) => Date.parse(b.at) - Date.parse(a.at));
}

/**
 * The listing's state since the cancel: the newer of its last open-or-closed alert (a "recovered"
 * one meaning open) and its status as last read, each only when newer than the cancel.
 */
export function stateSince(cancel: Pick<UnacceptedCancel, 'venueId' | 'platform' | 'at'>, alerts: readonly VenueAlert[],
  listings: Readonly<Record<string, VenueListings>>): Since {
  const after = Date.parse(cancel.at);
  const heard: { at: number; open: boolean }[] = [];
  for (const a of alerts) {
    if (a.platform !== cancel.platform || a.venueId !== cancel.venueId || a.status === 'info') continue;
    if (a.kind !== 'venue_offline' && a.kind !== 'venue_online') continue;
    heard.push({ at: Date.parse(a.detectedAt), open: a.status === 'recovered' });
  }
  const read = listings[cancel.venueId];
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
