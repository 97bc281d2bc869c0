import { describe, expect, it } from 'vitest';

import { externalOrderRow } from '../testing/external-order';
import { listingRecord, listingRowsOf } from '../testing/listing-rows';
import { beyondVenueDays, closedHoursDays, hoursNotes, hoursSource, scheduledOutsideHours, trustNotes, venueHoursToday } from './card';
import type { DayRange } from './openness';

// Saturday 14 March 2026, 09:30 in Tallinn (UTC+2).
const AT_0930 = Date.parse('2026-03-14T07:30:00Z');
const iso = (ms: number) => new Date(ms).toISOString();
const every = (open: string, close: string): DayRange[] => [0, 1, 2, 3, 4, 5, 6].map((day) => ({ day, open, close }));
const windows = (open: string, close: string) => ['MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY', 'FRIDAY', 'SATURDAY', 'SUNDAY']
  .map((d) => ({ openingDay: d, openingTime: open, closingDay: d, closingTime: close }));
const onPlatform = (open: string, close: string, extra: Record<string, unknown> = {}) =>
  listingRecord({ status: { isOpen: true, fetchedAt: iso(AT_0930), openingTimes: windows(open, close) }, ...extra });

describe('platform hours beyond the venue’s', () => {
  it.each<[string, DayRange[], DayRange[], number[]]>([
    ['the same week', every('09:00', '22:00'), every('09:00', '22:00'), []],
    ['an hour later on Monday only', [...every('09:00', '22:00').slice(1), { day: 0, open: '09:00', close: '23:00' }], every('09:00', '22:00'), [0]],
    ['within a day the venue splits in two', [{ day: 2, open: '10:00', close: '16:00' }], [{ day: 2, open: '09:00', close: '12:00' }, { day: 2, open: '12:00', close: '17:00' }], []],
    ['into the gap of a split day', [{ day: 2, open: '10:00', close: '16:00' }], [{ day: 2, open: '09:00', close: '12:00' }, { day: 2, open: '13:00', close: '17:00' }], [2]],
    ['past midnight beyond the venue’s late close, counted for the day it opens', [{ day: 4, open: '18:00', close: '02:00' }], [{ day: 4, open: '17:00', close: '01:00' }], [4]],
    ['past midnight within the venue’s late close', [{ day: 4, open: '18:00', close: '02:00' }], [{ day: 4, open: '17:00', close: '02:00' }], []],
    ['on a day the venue is closed', [{ day: 6, open: '12:00', close: '13:00' }], [{ day: 5, open: '09:00', close: '22:00' }], [6]],
  ])('%s', (_name, listing, venue, days) => expect(beyondVenueDays(listing, venue)).toEqual(days));

  it('are said only when listing and venue hours exist and are read on the same clock', () => {
    const listing = onPlatform('09:00', '23:00');
    const venueHours = every('10:00', '22:00');
    const [same] = listingRowsOf(listing, AT_0930, { venueHours });
    expect(closedHoursDays(same!)).toEqual([0, 1, 2, 3, 4, 5, 6]);
    const [elsewhere] = listingRowsOf(listing, AT_0930, { venueHours, listingZones: { 'v1::wolt': 'Europe/London' } });
    expect(closedHoursDays(elsewhere!)).toEqual([]);
    const [noVenueHours] = listingRowsOf(listing, AT_0930);
    expect(closedHoursDays(noVenueHours!)).toEqual([]);
  });
});

describe('where a card’s hours come from', () => {
  const sent = { 'v1::wolt': { ranges: every('09:00', '17:00'), sentAt: 1_700_000_000_000 } };
  it.each([
    ['the platform', onPlatform('09:00', '23:00'), null, { key: 'corvanto.listings.source_platform' }, []],
    ['a week sent from here to a platform that serves none back', listingRecord({ venueCapabilities: { canReadOpeningTimes: false }, status: { isOpen: true, fetchedAt: iso(AT_0930) } }), sent,
      { key: 'corvanto.listings.source_sent', values: { sentAt: 1_700_000_000_000 } }, ['hours_not_served']],
    ['a week sent from here to a platform that reported none', listingRecord({ status: { isOpen: true, fetchedAt: iso(AT_0930), openingTimes: [] } }), sent,
      { key: 'corvanto.listings.source_sent', values: { sentAt: 1_700_000_000_000 } }, ['hours_none_reported']],
    ['a platform week with an entry that cannot be read', onPlatform('09:00', '23:00', { status: { fetchedAt: iso(AT_0930), openingTimes: [...windows('09:00', '23:00'), { openingDay: 'FUNDAY', openingTime: '9' }] } }), null,
      { key: 'corvanto.listings.source_platform' }, ['hours_unreadable']],
    ['the platform’s own, though it says it serves none', onPlatform('09:00', '23:00', { venueCapabilities: { canReadOpeningTimes: false } }), null,
      { key: 'corvanto.listings.source_platform' }, []],
    ['nothing, never read', listingRecord(), null, null, []],
  ])('%s', (_name, listing, sentHours, source, notes) => {
    const [row] = listingRowsOf(listing, AT_0930, { sentHours });
    expect(hoursSource(row!)).toEqual(source);
    expect(hoursNotes(row!).map((n) => n.key.replace('corvanto.listings.', ''))).toEqual(notes);
  });
});

describe('why a card’s state is not trusted', () => {
  const open = (hoursAgo: number) => listingRecord({ status: { isOpen: true, fetchedAt: iso(AT_0930 - hoursAgo * 3_600_000) } });
  it.each([
    ['a fresh word on a live stream', open(1), {}, []],
    ['a stream not live', open(1), { live: false }, ['stale_stream']],
    ['a word over a day old', open(25), {}, ['stale_old']],
    ['a listing zone the web view does not know', open(1), { listingZones: { 'v1::wolt': 'Mars/Olympus' } }, ['zone_unreadable']],
    ['an unknown zone and nothing said yet', listingRecord(), { venueTimeZone: 'Mars/Olympus' }, ['zone_unreadable']],
  ])('%s', (_name, listing, given, notes) => {
    const [row] = listingRowsOf(listing, AT_0930, given);
    expect(trustNotes(row!).map((n) => n.key.replace('corvanto.listings.', ''))).toEqual(notes);
  });
});

describe('a card’s other hours', () => {
  it('counts the listing’s live scheduled orders due outside its hours, on the listing’s clock', () => {
    const [row] = listingRowsOf(onPlatform('09:00', '23:00'), AT_0930);
    const order = (id: string, over: object) => externalOrderRow({ id, bridgeVenueId: 'v1', ...over });
    const orders = [
      // 23:30 in Tallinn, though 21:30 by UTC: outside.
      order('late', { scheduledFor: '2026-03-14T21:30:00Z' }),
      order('early', { scheduledFor: '2026-03-15T05:00:00Z' }),
      order('noon', { status: 'accepted', scheduledFor: '2026-03-14T10:00:00Z' }),
      order('refused', { status: 'rejected', scheduledFor: '2026-03-14T21:30:00Z' }),
      order('elsewhere', { bridgeVenueId: 'v2', scheduledFor: '2026-03-14T21:30:00Z' }),
      order('now', { scheduledFor: null }),
    ];
    expect(scheduledOutsideHours(orders, row!)).toBe(2);
  });

  it.each([
    ['other hours today', every('10:00', '20:00'), '10:00–20:00'],
    ['the same hours today', every('09:00', '23:00'), null],
    ['a day the venue is closed, open the next', [{ day: 6, open: '10:00', close: '20:00' }], ''],
  ])('gives the venue’s own hours with %s', (_name, venueHours, shown) => {
    const [row] = listingRowsOf(onPlatform('09:00', '23:00'), AT_0930, { venueHours });
    expect(venueHoursToday(row!)).toBe(shown);
  });

  it('gives the venue’s own hours for a listing without hours, and none without venue hours', () => {
    const [bare] = listingRowsOf(listingRecord(), AT_0930, { venueHours: every('10:00', '20:00') });
    expect(venueHoursToday(bare!)).toBe('10:00–20:00');
    const [unset] = listingRowsOf(onPlatform('09:00', '23:00'), AT_0930);
    expect(venueHoursToday(unset!)).toBeNull();
  });
});
