import { describe, expect, it } from 'vitest';

import type { UnacceptedCancel, VenueAlert, VenueListings } from '../intake/board';
import { offersReopen, stateSince, standingCancels } from './banners';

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
  it('keeps every recorded cancel, two of one listing too, newest first, less those dismissed', () => {
    const recorded = (orderId: string, platform: string, at: string): UnacceptedCancel =>
      ({ orderId, venueId: 'v', platform, displayCode: null, at, platformBrand: null });
    const cancels = [
      recorded('first', 'bolt', '2026-03-14T09:00:00Z'),
      recorded('second', 'bolt', '2026-03-14T11:00:00Z'),
      recorded('wolt', 'wolt', '2026-03-14T10:00:00Z'),
      recorded('gone', 'glovo', '2026-03-14T11:30:00Z'),
    ];
    expect(standingCancels(cancels, new Set(['gone'])).map((c) => c.orderId)).toEqual(['second', 'wolt', 'first']);
  });
});
