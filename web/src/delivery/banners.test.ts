import { describe, expect, it } from 'vitest';

import type { VenueAlert, VenueListings } from '../intake/board';
import { externalOrderRow as externalRow } from '../testing/external-order';
import { offersReopen, stateSince, unacceptedCancels } from './banners';

const cancel = { venueId: 'v', platform: 'bolt', at: '2026-03-14T12:00:00Z' };
const alert = (status: string, detectedAt: string, over: Partial<VenueAlert> = {}): VenueAlert =>
  ({ venueId: 'v', platform: 'bolt', kind: 'venue_offline', status, detectedAt, ...over });
const listing = (isOpen: boolean, fetchedAt: string): Record<string, VenueListings> => ({
  v: { fetchedAt, platforms: [{ platform: 'bolt', venueType: 'restaurant', enabled: true, capabilities: {}, catalogCapabilities: {}, status: { isOpen, fetchedAt } }] },
} as unknown as Record<string, VenueListings>);

describe('what is known of a listing since an unaccepted cancel', () => {
  it.each([
    ['nothing heard', [], {}, 'unknown'],
    ['a closed alert after it', [alert('triggered', '2026-03-14T12:01:00Z')], {}, 'closed'],
    ['a recovered alert after it', [alert('recovered', '2026-03-14T12:05:00Z')], {}, 'open'],
    ['a recovered alert before it', [alert('recovered', '2026-03-14T11:59:00Z')], {}, 'unknown'],
    ['an info alert', [alert('info', '2026-03-14T12:05:00Z')], {}, 'unknown'],
    ['another platform\'s alert', [alert('recovered', '2026-03-14T12:05:00Z', { platform: 'wolt' })], {}, 'unknown'],
    ['a newer open status over an older closed alert', [alert('triggered', '2026-03-14T12:01:00Z')], listing(true, '2026-03-14T12:02:00Z'), 'open'],
    ['a newer recovered alert over an older closed status', [alert('recovered', '2026-03-14T12:03:00Z')], listing(false, '2026-03-14T12:02:00Z'), 'open'],
    ['a closed status newer than a recovered alert', [alert('recovered', '2026-03-14T12:01:00Z')], listing(false, '2026-03-14T12:02:00Z'), 'closed'],
    ['an open status read before it', [], listing(true, '2026-03-14T11:00:00Z'), 'unknown'],
  ])('%s: %s', (_case, alerts, listings, since) => {
    expect(stateSince(cancel, alerts, listings)).toBe(since);
  });

  it.each([['bolt', 'unknown', true], ['wolt', 'unknown', false], ['wolt', 'closed', true]] as const)(
    '%s, %s: reopen offered %s', (platform, since, offered) => expect(offersReopen(platform, since)).toBe(offered));
});

describe('which unaccepted cancels stand over the board', () => {
  it('keeps the newest of the last day for each listing', () => {
    const cancelled = (id: string, platform: string, at: string, endReason = 'unaccepted') =>
      externalRow({ id, platform, status: 'cancelled', endReason, updatedAt: at, stateHistory: [{ state: 'cancelled', at }] });
    const rows = [
      cancelled('old', 'bolt', '2026-03-14T09:00:00Z'),
      cancelled('new', 'bolt', '2026-03-14T11:00:00Z'),
      cancelled('wolt', 'wolt', '2026-03-14T10:00:00Z'),
      cancelled('other', 'wolt', '2026-03-14T11:30:00Z', 'platform cancelled'),
      cancelled('stale', 'glovo', '2026-03-13T10:00:00Z'),
    ];
    expect(unacceptedCancels(rows, Date.parse('2026-03-14T12:00:00Z')).map((c) => c.id)).toEqual(['new', 'wolt']);
  });
});
