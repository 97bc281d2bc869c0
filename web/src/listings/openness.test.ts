import { describe, expect, it } from 'vitest';

import { changeLanguage, translate } from '../i18n/i18n';
import type { VenueAlert } from '../intake/board';
import type { Listing } from '../intake/records';
import { LISTING_ZONE, listingRecord, listingRowsOf } from '../testing/listing-rows';
import { badgeLine, headline, headlineFacts, listingKey, nextOpening, openCheckItems, readRanges, severity, splitListingId, undescribedVenues, type ListingState } from './openness';
import { clockIn, validZone, wallToInstant } from './zone';

const ZONE = LISTING_ZONE;
// Saturday 14 March 2026, 09:30 in Tallinn (UTC+2).
const AT_0930 = Date.parse('2026-03-14T07:30:00Z');
const H = 3_600_000;
const iso = (ms: number) => new Date(ms).toISOString();
const week = (open: string, close: string) => [0, 1, 2, 3, 4, 5, 6].map((day) => ({ day, open, close }));
const platformWeek = (open: string, close: string) => ['MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY', 'FRIDAY', 'SATURDAY', 'SUNDAY']
  .map((d) => ({ openingDay: d, openingTime: open, closingDay: d, closingTime: close }));

const listing = listingRecord;
const rowsOf = listingRowsOf;

const offline = (status: 'triggered' | 'recovered', at: number): VenueAlert => ({ venueId: 'v1', platform: 'wolt', kind: 'venue_offline', status, detectedAt: iso(at) });

describe('a listing’s state', () => {
  const cases: { name: string; listing: Listing; now?: number; alerts?: VenueAlert[]; live?: boolean; state: ListingState; source?: string }[] = [
    { name: 'read open an hour ago', listing: listing({ status: { isOpen: true, fetchedAt: iso(AT_0930 - H) } }), state: 'open', source: 'queried' },
    { name: 'read open 25 h ago', listing: listing({ status: { isOpen: true, fetchedAt: iso(AT_0930 - 25 * H) } }), state: 'stale' },
    { name: 'read open while the stream is down', listing: listing({ status: { isOpen: true, fetchedAt: iso(AT_0930 - H) } }), live: false, state: 'stale' },
    { name: 'an offline alert newer than the read', listing: listing({ status: { isOpen: true, fetchedAt: iso(AT_0930 - 2 * H) } }), alerts: [offline('triggered', AT_0930 - H)], state: 'closed', source: 'push' },
    { name: 'an offline alert older than the read', listing: listing({ status: { isOpen: true, fetchedAt: iso(AT_0930 - H) } }), alerts: [offline('triggered', AT_0930 - 2 * H)], state: 'open', source: 'queried' },
    { name: 'a recovered alert after a closed read', listing: listing({ status: { isOpen: false, fetchedAt: iso(AT_0930 - 2 * H) } }), alerts: [offline('recovered', AT_0930 - H)], state: 'open', source: 'push' },
    { name: 'read, but nothing recorded', listing: listing({ status: { fetchedAt: iso(AT_0930 - H) } }), state: 'unknown', source: 'answered_nothing' },
    { name: 'never read', listing: listing(), state: 'unknown', source: 'none' },
    { name: 'switched off', listing: listing({ enabled: false, status: { isOpen: true, fetchedAt: iso(AT_0930) } }), state: 'disabled' },
    { name: 'not connected', listing: listing({ connection: { state: 'error' }, status: { isOpen: true, fetchedAt: iso(AT_0930) } }), state: 'disconnected' },
    { name: 'said offline', listing: listing({ status: { isOpen: true, isOnline: false, fetchedAt: iso(AT_0930) } }), state: 'offline' },
    { name: 'open on the platform outside its hours', listing: listing({ status: { isOpen: true, fetchedAt: iso(AT_0930), openingTimes: platformWeek('10:00', '22:00') } }), state: 'closed', source: 'hours' },
  ];
  it.each(cases)('$name: $state', ({ listing: l, alerts, live, state, source }) => {
    const [row] = rowsOf(l, AT_0930, { alerts, live });
    expect(row!.state).toBe(state);
    if (source) expect(row!.verdict.source).toBe(source);
  });

  it('says when a listing closed by its hours opens next, on the listing’s clock', () => {
    const [row] = rowsOf(listing({ status: { isOpen: true, fetchedAt: iso(AT_0930), openingTimes: platformWeek('10:00', '22:00') } }), AT_0930);
    expect(row!.verdict.nextOpen).toBe(Date.parse('2026-03-14T08:00:00Z'));
  });
});

describe('hours on a listing’s clock', () => {
  it('turns a wall-clock time into the right instant on both sides of a change of the clocks', () => {
    // Tallinn moves from UTC+2 to UTC+3 at 03:00 on Sunday 29 March 2026.
    expect(wallToInstant(2026, 3, 28, 10 * 60, ZONE)).toBe(Date.parse('2026-03-28T08:00:00Z'));
    expect(wallToInstant(2026, 3, 29, 10 * 60, ZONE)).toBe(Date.parse('2026-03-29T07:00:00Z'));
    expect(wallToInstant(2026, 10, 25, 10 * 60, ZONE)).toBe(Date.parse('2026-10-25T08:00:00Z'));
    expect(wallToInstant(2026, 3, 29, 10 * 60, 'UTC')).toBe(Date.parse('2026-03-29T10:00:00Z'));
  });

  it('takes the first of a time the clocks pass twice, and puts a skipped one after the gap', () => {
    // Tallinn goes back from 04:00 to 03:00 on 25 October 2026, and skips 03:00–04:00 on 29 March.
    expect(wallToInstant(2026, 10, 25, 3 * 60 + 30, ZONE)).toBe(Date.parse('2026-10-25T00:30:00Z'));
    expect(wallToInstant(2026, 10, 25, 4 * 60 + 30, ZONE)).toBe(Date.parse('2026-10-25T02:30:00Z'));
    expect(wallToInstant(2026, 3, 29, 3 * 60 + 30, ZONE)).toBe(Date.parse('2026-03-29T01:30:00Z'));
  });

  it('finds the next opening across the change, and across midnight', () => {
    const saturdayNight = clockIn(Date.parse('2026-03-28T21:30:00Z'), ZONE); // 23:30 local, Saturday
    expect(nextOpening(readRanges(week('10:00', '22:00'))!, saturdayNight)).toBe(Date.parse('2026-03-29T07:00:00Z'));
    const sundayOnly = readRanges([{ day: 6, open: '12:00', close: '02:00' }])!;
    expect(nextOpening(sundayOnly, clockIn(Date.parse('2026-03-30T08:00:00Z'), ZONE))).toBe(Date.parse('2026-04-05T09:00:00Z'));
  });

  it('reads a clock in the zone, and refuses a zone the web view does not know', () => {
    expect(clockIn(AT_0930, ZONE)).toMatchObject({ weekday: 5, minuteOfDay: 9 * 60 + 30 });
    expect(validZone('Mars/Olympus')).toBeNull();
    expect(validZone('Asia/Kolkata')).toBe('Asia/Kolkata');
  });
});

describe('the open check', () => {
  const AT_2330 = Date.parse('2026-03-14T21:30:00Z');
  const cases: { name: string; listing: Listing; now: number; venueHours?: unknown; reason: string | null }[] = [
    { name: 'open at 23:30, hours to 23:00', listing: listing({ status: { isOpen: true, fetchedAt: iso(AT_2330 - 60_000), openingTimes: platformWeek('09:00', '23:00') } }), now: AT_2330, reason: 'past_close' },
    { name: 'said open at 08:00, hours from 09:00, at 09:30', listing: listing({ status: { isOpen: true, fetchedAt: iso(AT_0930 - 90 * 60_000), openingTimes: platformWeek('09:00', '23:00') } }), now: AT_0930, reason: 'unconfirmed' },
    { name: 'said open at 09:10 within the opening', listing: listing({ status: { isOpen: true, fetchedAt: iso(AT_0930 - 20 * 60_000), openingTimes: platformWeek('09:00', '23:00') } }), now: AT_0930, reason: null },
    { name: 'said closed while due open', listing: listing({ status: { isOpen: false, fetchedAt: iso(AT_0930 - 60_000), openingTimes: platformWeek('09:00', '23:00') } }), now: AT_0930, reason: 'closed' },
    { name: 'never said, due open by the venue’s hours', listing: listing(), now: AT_0930, venueHours: week('09:00', '23:00'), reason: 'unknown' },
    { name: 'closed outside hours', listing: listing({ status: { isOpen: false, fetchedAt: iso(AT_2330 - 60_000), openingTimes: platformWeek('09:00', '23:00') } }), now: AT_2330, reason: null },
    { name: 'no hours at all, said closed', listing: listing({ status: { isOpen: false, fetchedAt: iso(AT_2330 - 60_000) } }), now: AT_2330, reason: 'closed' },
    { name: 'switched off', listing: listing({ enabled: false }), now: AT_0930, reason: null },
  ];
  it.each(cases)('$name: $reason', ({ listing: l, now, venueHours, reason }) => {
    const items = openCheckItems(rowsOf(l, now, { venueHours }), {}, '2026-03-14');
    expect(items.map((i) => i.reason)).toEqual(reason ? [reason] : []);
  });

  it('leaves out a listing dismissed for today, and only for today', () => {
    const rows = rowsOf(listing({ status: { isOpen: false, fetchedAt: iso(AT_0930) } }), AT_0930);
    expect(openCheckItems(rows, { 'v1::wolt': '2026-03-14' }, '2026-03-14')).toEqual([]);
    expect(openCheckItems(rows, { 'v1::wolt': '2026-03-13' }, '2026-03-14')).toHaveLength(1);
  });
});

describe('the headline and severity', () => {
  const cases: { states: ListingState[]; key: string; values: Record<string, number>; severity: string }[] = [
    { states: ['open', 'closed'], key: 'headline_all', values: { open: 1, total: 2 }, severity: 'ok' },
    { states: ['stale', 'stale'], key: 'headline_unconfirmed', values: { count: 2 }, severity: 'warn' },
    { states: ['unknown'], key: 'headline_unreported', values: { count: 1 }, severity: 'warn' },
    { states: ['open', 'unknown', 'offline'], key: 'headline_reported', values: { open: 1, reported: 2 }, severity: 'danger' },
  ];
  it.each(cases)('$states', ({ states, key, values, severity: tone }) => {
    expect(headline(states)).toEqual({ key: `corvanto.listings.${key}`, values });
    expect(severity(states)).toBe(tone);
  });
});

describe('the facts under the headline', () => {
  it('count each kind of listing that is not plainly open, in a fixed order, and leave out kinds none is', () => {
    const states: ListingState[] = ['unknown', 'open', 'stale', 'closed', 'disabled', 'closed', 'disconnected', 'offline', 'unknown', 'unknown'];
    expect(headlineFacts(states).map((f) => [f.key.replace('corvanto.listings.', ''), f.values.count])).toEqual([
      ['fact_closed', 2], ['fact_offline', 1], ['fact_disconnected', 1], ['fact_disabled', 1], ['fact_stale', 1], ['fact_unknown', 3],
    ]);
    expect(headlineFacts(['open', 'open'])).toEqual([]);
  });

  it.each([
    [1, '1 listing — the platform has not reported yet whether it is open'],
    [3, '3 listings — the platform has not reported yet whether they are open'],
  ])('says %i never-reported listings in the right plural form', async (count, text) => {
    await changeLanguage('en');
    const head = headline(Array.from({ length: count }, () => 'unknown' as const));
    expect(translate(head.key, head.values)).toBe(text);
  });

  it('names the bridge venues read without a single listing, and not those that failed to read', () => {
    const board = { listings: { v1: { platforms: [], fetchedAt: iso(AT_0930) }, v2: { platforms: [listing()], fetchedAt: iso(AT_0930) }, v3: { error: 'down', fetchedAt: iso(AT_0930) } } };
    expect(undescribedVenues(board)).toEqual(['v1']);
  });
});

describe('the header badge', () => {
  it.each([
    ['every listing confirmed', ['open', 'closed', 'offline'], 'badge_tip', { open: 1, total: 3, reported: 3 }, 0],
    ['some reported', ['open', 'stale', 'unknown'], 'badge_tip_reported', { open: 1, total: 3, reported: 1 }, 2],
    ['none reported', ['unknown', 'stale'], 'badge_tip_none', { open: 0, total: 2, reported: 0 }, 2],
  ] as [string, ListingState[], string, object, number][])('with %s', (_name, states, key, values, unreported) => {
    expect(badgeLine('wolt', states)).toEqual({ platform: 'wolt', key: `corvanto.listings.${key}`, values, unreported });
  });
});

describe('hours a listing was sent', () => {
  const windows = [{ openingDay: 'MONDAY', openingTime: '09:00', closingDay: 'MONDAY', closingTime: '17:00' }];
  it.each([
    ['the bridge’s record', { sentOpeningTimes: { windows, sentAt: '2026-03-10T08:00:00Z' } }, null, { source: 'sent', sentAt: Date.parse('2026-03-10T08:00:00Z') }],
    ['this terminal’s record', {}, { 'v1::wolt': { ranges: [{ day: 0, open: '09:00', close: '17:00' }], sentAt: 1_700_000_000_000 } }, { source: 'sent', sentAt: 1_700_000_000_000 }],
    ['this terminal’s record without a time', {}, { 'v1::wolt': { ranges: [{ day: 0, open: '09:00', close: '17:00' }] } }, null],
    ['the platform’s own', { status: { fetchedAt: iso(AT_0930), openingTimes: windows }, sentOpeningTimes: { windows: [], sentAt: '2026-03-10T08:00:00Z' } }, null, { source: 'platform' }],
  ])('come from %s', (_name, extra, sentHours, expected) => {
    const [row] = rowsOf(listing(extra), AT_0930, { sentHours });
    if (expected === null) expect(row!.hours).toBeNull();
    else expect(row!.hours).toMatchObject(expected);
  });
});

describe('a listing id', () => {
  it.each([
    ['v1', 'wolt'], ['site::v1', 'bolt'], ['', 'glovo'],
  ])('of venue %j and platform %j comes apart as it was put together', (venue, platform) => {
    expect(splitListingId(listingKey(venue, platform))).toEqual({ bridgeVenueId: venue, platform });
  });

  it('without its mark is a venue alone', () => expect(splitListingId('v1')).toEqual({ bridgeVenueId: 'v1', platform: '' }));
});
