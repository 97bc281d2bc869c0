// Whether each platform listing is really taking orders. Only the platform knows, by the status
// the bridge last read or by a pushed venue alert, and platforms say it at very different rates,
// so every verdict carries when and how it was learnt; a listing's own hours, read on its own
// clock, then say whether the open check should ask staff to open or close it.
import type { IntakeBoard, VenueAlert } from '../intake/board';
import type { Listing } from '../intake/records';
import type { StreamState } from '../intake/stream';
import { isObject, member } from '../platform/guards';
import { clockIn, validZone, wallToInstant, type ZoneClock } from './zone';

export type DayRange = { day: number; open: string; close: string };
/** `sentAt`: when the week was sent, for hours this side sent (epoch milliseconds). */
export type Hours = { ranges: DayRange[]; source: 'platform' | 'sent'; sentAt?: number };
export type Source = 'queried' | 'push' | 'hours' | 'answered_nothing' | 'none';
export type Openness = { verdict: 'open' | 'closed' | 'unknown'; asOf: string | null; source: Source; nextOpen?: number };
export type ListingState = 'open' | 'closed' | 'offline' | 'disconnected' | 'disabled' | 'stale' | 'unknown';
export type Severity = 'danger' | 'warn' | 'ok';

const DAYS = ['MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY', 'FRIDAY', 'SATURDAY', 'SUNDAY'];
const DAY_MINUTES = 1440;
const WEEK_MINUTES = 7 * DAY_MINUTES;
const STALE_AFTER_MS = 24 * 3_600_000;
const LOOK_AHEAD_DAYS = 8;
const LOOK_BACK_MINUTES = 2880;
const HHMM = /^([01]\d|2[0-3]):([0-5]\d)$/;

/** Minutes since midnight of an "HH:MM" time, null for anything else. */
export const minutesOf = (hhmm: string): number | null => {
  const m = HHMM.exec(hhmm);
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
};

/** Day ranges from the platform's form ({openingDay, openingTime, closingDay, closingTime}) or ours ({day, open, close}). */
export function readRanges(value: unknown): DayRange[] | null {
  if (!Array.isArray(value)) return null;
  const out: DayRange[] = [];
  for (const v of value) {
    const given = member(v, 'day');
    const day = typeof given === 'number' ? given : DAYS.indexOf(String(member(v, 'openingDay')).toUpperCase());
    const open = member(v, 'open') ?? member(v, 'openingTime');
    const close = member(v, 'close') ?? member(v, 'closingTime');
    if (!Number.isInteger(day) || day < 0 || day > 6 || typeof open !== 'string' || typeof close !== 'string') continue;
    const o = open.slice(0, 5);
    const c = close.slice(0, 5);
    if (minutesOf(o) === null || minutesOf(c) === null) continue;
    out.push({ day, open: o, close: c });
  }
  return out;
}

/** Open at a minute of the week (Monday 00:00 = 0)? A close earlier than the open runs past midnight. */
export function openAtMinute(ranges: readonly DayRange[], minuteOfWeek: number): boolean {
  const m = ((minuteOfWeek % WEEK_MINUTES) + WEEK_MINUTES) % WEEK_MINUTES;
  const weekday = Math.floor(m / DAY_MINUTES);
  const minute = m % DAY_MINUTES;
  return ranges.some((r) => {
    const o = minutesOf(r.open)!;
    const c = minutesOf(r.close)!;
    if (o < c) return r.day === weekday && minute >= o && minute < c;
    return (r.day === weekday && minute >= o) || ((r.day + 1) % 7 === weekday && minute < c);
  });
}

export const openAt = (ranges: readonly DayRange[], clock: ZoneClock) => openAtMinute(ranges, clock.weekday * DAY_MINUTES + clock.minuteOfDay);

/** When the opening the clock is in began: walked back minute by minute, at most two days. */
export function openingStart(ranges: readonly DayRange[], clock: ZoneClock): number | null {
  if (!openAt(ranges, clock)) return null;
  const here = clock.weekday * DAY_MINUTES + clock.minuteOfDay;
  let back = 0;
  while (back < LOOK_BACK_MINUTES && openAtMinute(ranges, here - back - 1)) back++;
  return Math.floor(clock.now / 60_000) * 60_000 - back * 60_000;
}

/** The next opening within the coming eight days, as an instant of the clock's zone. */
export function nextOpening(ranges: readonly DayRange[], clock: ZoneClock): number | null {
  let best: number | null = null;
  const base = Date.UTC(clock.year, clock.month - 1, clock.day);
  for (let ahead = 0; ahead <= LOOK_AHEAD_DAYS; ahead++) {
    const date = new Date(base + ahead * 86_400_000);
    const weekday = (clock.weekday + ahead) % 7;
    for (const r of ranges) {
      if (r.day !== weekday) continue;
      const at = wallToInstant(date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate(), minutesOf(r.open)!, clock.timeZone);
      if (at > clock.now && (best === null || at < best)) best = at;
    }
  }
  return best;
}

const STATUS_ALERTS = ['venue_offline', 'venue_online'];

/** The newest open/closed alert of a listing. */
export function statusAlert(alerts: readonly VenueAlert[], venueId: string, platform: string): VenueAlert | null {
  return alerts
    .filter((a) => a.venueId === venueId && a.platform === platform && STATUS_ALERTS.includes(a.kind) && a.status !== 'info')
    .reduce<VenueAlert | null>((best, a) => (best === null || Date.parse(a.detectedAt) > Date.parse(best.detectedAt) ? a : best), null);
}

/** What the platform last said: the read status, unless an alert came after it. */
export function platformOpenness(listing: Listing, alert: VenueAlert | null): Openness {
  const status = member(listing, 'status');
  const isOpen = member(status, 'isOpen');
  const fetchedAt = member(status, 'fetchedAt');
  const readAt = typeof fetchedAt === 'string' && !Number.isNaN(Date.parse(fetchedAt)) ? fetchedAt : null;
  const alertNewer = alert !== null && (readAt === null || Date.parse(alert.detectedAt) > Date.parse(readAt));
  if (typeof isOpen === 'boolean' && readAt !== null && !alertNewer) return { verdict: isOpen ? 'open' : 'closed', asOf: readAt, source: 'queried' };
  if (alert) {
    // "venue_offline" triggered closes it and recovered reopens it; "venue_online" says the opposite.
    const closed = (alert.kind === 'venue_offline') === (alert.status === 'triggered');
    return { verdict: closed ? 'closed' : 'open', asOf: alert.detectedAt, source: 'push' };
  }
  return readAt === null ? { verdict: 'unknown', asOf: null, source: 'none' } : { verdict: 'unknown', asOf: readAt, source: 'answered_nothing' };
}

/** Open on the platform, but outside its hours: closed by the hours, with the next opening. */
export function withHours(said: Openness, ranges: readonly DayRange[] | null, clock: ZoneClock): Openness {
  if (said.verdict !== 'open' || !ranges || ranges.length === 0 || openAt(ranges, clock)) return said;
  const next = nextOpening(ranges, clock);
  return { verdict: 'closed', asOf: said.asOf, source: 'hours', ...(next !== null ? { nextOpen: next } : {}) };
}

export type StateFacts = { listing: Listing; said: Openness; shown: Openness; streamLive: boolean; zonesReadable: boolean; now: number };

export type StaleReason = 'stream' | 'zones' | 'old';

/** Why the platform's word cannot be trusted now, if it cannot: a stream not live, an unreadable zone, or age. */
export function staleReason({ said, streamLive, zonesReadable, now }: Omit<StateFacts, 'listing' | 'shown'>): StaleReason | null {
  if (said.verdict === 'unknown') return null;
  if (!streamLive) return 'stream';
  if (!zonesReadable) return 'zones';
  return said.asOf === null || now - Date.parse(said.asOf) > STALE_AFTER_MS ? 'old' : null;
}

export function listingState(facts: StateFacts): ListingState {
  const { listing, said, shown } = facts;
  if (!listing.enabled) return 'disabled';
  const connection = member(member(listing, 'connection'), 'state');
  if (typeof connection === 'string' && connection !== 'connected') return 'disconnected';
  if (staleReason(facts) !== null) return 'stale';
  if (member(member(listing, 'status'), 'isOnline') === false && said.source !== 'push') return 'offline';
  return shown.verdict;
}

export function severity(states: readonly ListingState[]): Severity {
  if (states.some((s) => s === 'offline' || s === 'disconnected')) return 'danger';
  if (states.some((s) => s === 'unknown' || s === 'stale' || s === 'disabled')) return 'warn';
  return 'ok';
}

export type Headline = { key: string; values: Record<string, number> };

// The states told apart under the headline, in the order they are listed.
const FACTS: readonly ListingState[] = ['closed', 'offline', 'disconnected', 'disabled', 'stale', 'unknown'];

/** How many listings are closed, offline, not connected, switched off, unconfirmed and never reported; each only when some are. */
export function headlineFacts(states: readonly ListingState[]): Headline[] {
  return FACTS.flatMap((state) => {
    const count = states.filter((s) => s === state).length;
    return count > 0 ? [{ key: `corvanto.listings.fact_${state}`, values: { count } }] : [];
  });
}

/** Bridge venues the service read without a single listing. */
export function undescribedVenues(board: Pick<IntakeBoard, 'listings'>): string[] {
  return Object.entries(board.listings).flatMap(([venue, read]) => ('platforms' in read && read.platforms.length === 0 ? [venue] : []));
}

export type BadgeLine = { platform: string; key: string; values: Record<string, number | string>; unreported: number };

/**
 * The header badge's account of one platform: open over all when every listing is confirmed, open
 * over those reported when only some are, and nothing but the count when none is.
 */
export function badgeLine(platform: string, states: readonly ListingState[]): BadgeLine {
  const open = states.filter((s) => s === 'open').length;
  const unreported = states.filter((s) => s === 'unknown' || s === 'stale').length;
  const reported = states.length - unreported;
  const key = unreported === 0 ? 'badge_tip' : reported === 0 ? 'badge_tip_none' : 'badge_tip_reported';
  return { platform, key: `corvanto.listings.${key}`, values: { open, total: states.length, reported }, unreported };
}

/** The sentence over a set of listings, by how much of it the platforms have confirmed. */
export function headline(states: readonly ListingState[]): Headline {
  const open = states.filter((s) => s === 'open').length;
  const stale = states.filter((s) => s === 'stale').length;
  const unknown = states.filter((s) => s === 'unknown').length;
  const reported = states.length - stale - unknown;
  if (stale + unknown === 0) return { key: 'corvanto.listings.headline_all', values: { open, total: states.length } };
  if (reported === 0 && stale > 0) return { key: 'corvanto.listings.headline_unconfirmed', values: { count: stale } };
  if (reported === 0) return { key: 'corvanto.listings.headline_unreported', values: { count: unknown } };
  return { key: 'corvanto.listings.headline_reported', values: { open, reported } };
}

export type ListingRow = {
  bridgeVenueId: string;
  brands: string[];
  platform: string;
  name: string;
  listing: Listing;
  timeZone: string | null;
  venueTimeZone: string | null;
  timeZoneConfigured: boolean;
  /** False when a configured zone (the listing's or the venue's) is not one the web view knows. */
  zonesReadable: boolean;
  hours: Hours | null;
  fallbackHours: DayRange[] | null;
  stream: StreamState | undefined;
  clock: ZoneClock;
  /** What the platform said, before the hours are laid over it. */
  said: Openness;
  verdict: Openness;
  state: ListingState;
  /** The state the platform's word alone gives, which the open check compares with the hours. */
  saidState: ListingState;
  /** Why the platform's word is not trusted now, when it is not. */
  stale: StaleReason | null;
  asOf: string;
};

export type ListingContext = {
  venueMap: readonly { bridgeVenueId: string; brands: readonly string[] }[];
  venueTimeZone: unknown;
  /** "intake.listingTimezone.<venue>.<platform>" by "<venue>::<platform>". */
  listingZones: Readonly<Record<string, unknown>>;
  /** "intake.platformHours": the weeks this venue sent, by "<venue>::<platform>". */
  sentHours: unknown;
  openingHours: unknown;
};

export const listingKey = (bridgeVenueId: string, platform: string) => `${bridgeVenueId}::${platform}`;

/** "<bridgeVenueId>::<platform>" apart. */
export function splitListingId(listingId: string): { bridgeVenueId: string; platform: string } {
  const at = listingId.lastIndexOf('::');
  return at < 0 ? { bridgeVenueId: listingId, platform: '' } : { bridgeVenueId: listingId.slice(0, at), platform: listingId.slice(at + 2) };
}

function hoursOf(listing: Listing, sent: unknown): Hours | null {
  const platform = readRanges(member(member(listing, 'status'), 'openingTimes'));
  if (platform && platform.length > 0) return { ranges: platform, source: 'platform' };
  const record = member(listing, 'sentOpeningTimes');
  const bridgeSent = readRanges(member(record, 'windows'));
  if (bridgeSent && bridgeSent.length > 0) {
    const at = Date.parse(String(member(record, 'sentAt')));
    return { ranges: bridgeSent, source: 'sent', ...(Number.isNaN(at) ? {} : { sentAt: at }) };
  }
  const sentAt = member(sent, 'sentAt');
  const ours = isObject(sent) && typeof sentAt === 'number' ? readRanges(member(sent, 'ranges')) : null;
  return ours && ours.length > 0 && typeof sentAt === 'number' ? { ranges: ours, source: 'sent', sentAt } : null;
}

/** A row per listing of every mapped bridge venue that the board has read. */
export function listingRows(board: Pick<IntakeBoard, 'listings' | 'alerts' | 'streams' | 'credentialRejected'>, ctx: ListingContext, now: number): ListingRow[] {
  const venueZone = validZone(ctx.venueTimeZone);
  const fallback = readRanges(ctx.openingHours);
  const rows: ListingRow[] = [];
  // The board holds only the venues the running intake connects, which are the mapped ones.
  for (const [bridgeVenueId, read] of Object.entries(board.listings)) {
    if (!('platforms' in read)) continue;
    const brands = ctx.venueMap.find((v) => v.bridgeVenueId === bridgeVenueId)?.brands ?? [];
    for (const listing of read.platforms) {
      const key = listingKey(bridgeVenueId, listing.platform);
      const configured = ctx.listingZones[key];
      const ownZone = validZone(configured);
      const zonesReadable = (configured === undefined || configured === null || configured === '' || ownZone !== null)
        && (ctx.venueTimeZone === undefined || ctx.venueTimeZone === null || ctx.venueTimeZone === '' || venueZone !== null);
      const timeZone = ownZone ?? venueZone;
      const clock = clockIn(now, timeZone);
      const hours = hoursOf(listing, member(ctx.sentHours, key));
      const said = platformOpenness(listing, statusAlert(board.alerts, bridgeVenueId, listing.platform));
      const verdict = withHours(said, hours?.ranges ?? null, clock);
      const streamLive = board.streams[bridgeVenueId] === 'live' && !board.credentialRejected;
      const facts = { listing, said, streamLive, zonesReadable, now };
      rows.push({
        bridgeVenueId, brands: [...brands], platform: listing.platform, name: listing.venueName || bridgeVenueId, listing,
        timeZone, venueTimeZone: venueZone, timeZoneConfigured: ownZone !== null, zonesReadable, hours, fallbackHours: fallback && fallback.length > 0 ? fallback : null,
        stream: board.streams[bridgeVenueId], clock, said, verdict,
        state: listingState({ ...facts, shown: verdict }), saidState: listingState({ ...facts, shown: said }), stale: staleReason(facts), asOf: read.fetchedAt,
      });
    }
  }
  return rows;
}

// ---- the open check ------------------------------------------------------------------------

export type CheckReason = 'unknown' | 'closed' | 'unconfirmed' | 'past_close';
export type CheckItem = { row: ListingRow; reason: CheckReason; usesVenueHours: boolean; noHours: boolean };

/** Listings out of step with their hours, less those switched off, out of scope or dismissed for today. */
export function openCheckItems(rows: readonly ListingRow[], dismissed: Readonly<Record<string, unknown>>, businessDate: string | null): CheckItem[] {
  const out: CheckItem[] = [];
  for (const row of rows) {
    if (row.state === 'disabled' || row.stream === 'out_of_scope') continue;
    if (businessDate !== null && dismissed[listingKey(row.bridgeVenueId, row.platform)] === businessDate) continue;
    const ranges = row.hours?.ranges ?? row.fallbackHours;
    const dueOpen = ranges === null || openAt(ranges, row.clock);
    const note = { usesVenueHours: row.hours === null && row.fallbackHours !== null, noHours: ranges === null };
    let reason: CheckReason | null = null;
    if (dueOpen) {
      if (['disconnected', 'offline', 'stale'].includes(row.saidState) || row.said.verdict === 'unknown') reason = 'unknown';
      else if (row.said.verdict === 'closed') reason = 'closed';
      else {
        const start = ranges === null ? row.clock.now - LOOK_BACK_MINUTES * 60_000 : openingStart(ranges, row.clock);
        if (start !== null && row.said.asOf !== null && Date.parse(row.said.asOf) < start) reason = 'unconfirmed';
      }
    } else if (row.said.verdict === 'open' && row.saidState === 'open') {
      reason = 'past_close';
    }
    if (reason) out.push({ row, reason, ...note });
  }
  return out;
}

/** The closure a "Send Close" asks for: the first the platform offers other than one that needs a time. */
export function closeDuration(listing: Listing): string | null {
  const durations = member(member(listing, 'venueCapabilities'), 'closureDurations');
  return Array.isArray(durations) ? (durations.find((d): d is string => typeof d === 'string' && d !== 'until') ?? null) : null;
}

/** A listing the platform lets this terminal open and close at all. */
export function canOpenClose(listing: Listing): boolean {
  const durations = member(member(listing, 'venueCapabilities'), 'closureDurations');
  return Array.isArray(durations) && durations.length > 0;
}
