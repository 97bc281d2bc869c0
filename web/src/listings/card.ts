// What a listing's card says beside its state: where today's hours come from, the notes that
// explain a shaky reading, and the hours the platform takes orders while the venue itself is
// closed, which the settings' listing rows flag too.
import type { ExternalOrderView } from '../generated/records';
import { member } from '../platform/guards';
import { minutesOf, openAt, openAtMinute, readRanges, type DayRange, type ListingRow } from './openness';
import { clockIn } from './zone';

const DAY_MINUTES = 1440;

export const dayHours = (ranges: readonly DayRange[], day: number) => ranges.filter((r) => r.day === day).map((r) => `${r.open}–${r.close}`).join(', ');

/** The listing's own hours, else the venue's. */
export const listingRanges = (row: Pick<ListingRow, 'hours' | 'fallbackHours'>) => row.hours?.ranges ?? row.fallbackHours ?? [];

/** Today's hours on the listing's clock, written out ("" for none). */
export const todaysHours = (row: Pick<ListingRow, 'hours' | 'fallbackHours' | 'clock'>) => dayHours(listingRanges(row), row.clock.weekday);

/**
 * The days (Monday = 0) with a stretch of the listing's hours while the venue is closed. A range
 * that runs past midnight counts for the day it opens on.
 */
export function beyondVenueDays(listing: readonly DayRange[], venue: readonly DayRange[]): number[] {
  const days = new Set<number>();
  for (const r of listing) {
    if (days.has(r.day)) continue;
    // Ranges come from readRanges, so both times are readable.
    const open = minutesOf(r.open)!;
    const close = minutesOf(r.close)!;
    const length = close > open ? close - open : close + DAY_MINUTES - open;
    for (let m = 0; m < length; m++) {
      if (!openAtMinute(venue, r.day * DAY_MINUTES + open + m)) {
        days.add(r.day);
        break;
      }
    }
  }
  return [...days].sort((a, b) => a - b);
}

/**
 * The days the platform takes the listing's orders while the venue is closed. Said only when both
 * have hours and they are read on the same clock; across zones the same wall times mean other hours.
 */
export function closedHoursDays(row: Pick<ListingRow, 'hours' | 'fallbackHours' | 'timeZone' | 'venueTimeZone'>): number[] {
  if (!row.hours || !row.fallbackHours || row.timeZone !== row.venueTimeZone) return [];
  return beyondVenueDays(row.hours.ranges, row.fallbackHours);
}

export type Line = { key: string; values?: Record<string, string | number> };

/** Where the hours shown come from: the platform, or the week sent from here and when. */
export function hoursSource(row: Pick<ListingRow, 'hours'>): Line | null {
  if (!row.hours) return null;
  if (row.hours.source === 'platform') return { key: 'corvanto.listings.source_platform' };
  return row.hours.sentAt !== undefined ? { key: 'corvanto.listings.source_sent', values: { sentAt: row.hours.sentAt } } : { key: 'corvanto.listings.source_sent_unknown' };
}

/** Why the platform's own hours are not what the card shows, when they are not. */
export function hoursNotes(row: Pick<ListingRow, 'hours' | 'listing'>): Line[] {
  const status = member(row.listing, 'status');
  const reported = member(status, 'openingTimes');
  const notes: Line[] = [];
  // Entries of the platform's week this terminal cannot read are left out rather than guessed at.
  if (Array.isArray(reported) && reported.length > (readRanges(reported)?.length ?? 0)) notes.push({ key: 'corvanto.listings.hours_unreadable' });
  if (row.hours?.source === 'platform') return notes;
  if (member(member(row.listing, 'venueCapabilities'), 'canReadOpeningTimes') === false) notes.push({ key: 'corvanto.listings.hours_not_served' });
  else if (typeof member(status, 'fetchedAt') === 'string' && (!Array.isArray(reported) || reported.length === 0)) notes.push({ key: 'corvanto.listings.hours_none_reported' });
  return notes;
}

/** Why the card's state is not to be trusted: an unreadable zone, a stream not live, an old word. */
export function trustNotes(row: Pick<ListingRow, 'zonesReadable' | 'state' | 'stale'>): Line[] {
  const notes: Line[] = [];
  if (!row.zonesReadable) notes.push({ key: 'corvanto.listings.zone_unreadable' });
  if (row.state === 'stale' && row.stale === 'stream') notes.push({ key: 'corvanto.listings.stale_stream' });
  if (row.state === 'stale' && row.stale === 'old') notes.push({ key: 'corvanto.listings.stale_old' });
  return notes;
}

const LIVE = new Set(['pending', 'accepted']);

/** The listing's live scheduled orders due at a time its hours (else the venue's) are closed. */
export function scheduledOutsideHours(orders: readonly Pick<ExternalOrderView, 'platform' | 'bridgeVenueId' | 'status' | 'scheduledFor'>[],
  row: Pick<ListingRow, 'platform' | 'bridgeVenueId' | 'hours' | 'fallbackHours' | 'timeZone'>): number {
  const ranges = listingRanges(row);
  if (ranges.length === 0) return 0;
  return orders.filter((o) => {
    if (o.platform !== row.platform || o.bridgeVenueId !== row.bridgeVenueId || !LIVE.has(o.status) || o.scheduledFor === null) return false;
    const at = Date.parse(o.scheduledFor);
    return !Number.isNaN(at) && !openAt(ranges, clockIn(at, row.timeZone));
  }).length;
}

/** The venue's own hours today on the venue's clock, when the listing has none of its own or other ones today. */
export function venueHoursToday(row: Pick<ListingRow, 'hours' | 'fallbackHours' | 'clock' | 'venueTimeZone'>): string | null {
  if (!row.fallbackHours) return null;
  const own = dayHours(row.fallbackHours, clockIn(row.clock.now, row.venueTimeZone).weekday);
  return !row.hours || own !== dayHours(row.hours.ranges, row.clock.weekday) ? own : null;
}
