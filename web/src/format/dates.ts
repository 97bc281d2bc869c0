// Dates and times on screen in the venue's formats and time zone, or this device's own choice.
// Business dates are "YYYY-MM-DD" text; instants RFC 3339 text.
import type { LocaleDoc } from '../generated/records';
import { readSetting, readSettingOrNull } from '../platform/client';
import { isCalendarDate } from './calendar-date';

export type DateFormat = 'DD.MM.YYYY' | 'YYYY-MM-DD' | 'MM/DD/YYYY';
export type TimeFormat = '24h' | '12h';
export type WeekStart = 'mon' | 'sun' | 'sat';
export type Holiday = { date: string; name: string; closed?: true };
export type VenueLocale = {
  weekStart: WeekStart;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
  holidays: Holiday[];
  holidayCountry?: string;
  uiLanguage?: string;
};
export type DeviceDateChoice = {
  dateFormat: 'venue' | 'system' | DateFormat;
  timeFormat: 'venue' | 'system' | TimeFormat;
};

export { isCalendarDate };

/** "locale" as the engine reads it (its holidays one per date, by date), the formats defaulted. */
export function venueLocale(doc: LocaleDoc | null): VenueLocale {
  const locale: VenueLocale = {
    weekStart: doc?.weekStart ?? 'mon',
    dateFormat: doc?.dateFormat ?? 'DD.MM.YYYY',
    timeFormat: doc?.timeFormat ?? '24h',
    holidays: (doc?.holidays ?? []).map(({ date, name, closed }) => (closed ? { date, name: name ?? '', closed } : { date, name: name ?? '' })),
  };
  if (doc?.holidayCountry) locale.holidayCountry = doc.holidayCountry;
  if (doc?.uiLanguage) locale.uiLanguage = doc.uiLanguage;
  return locale;
}

export async function readVenueLocale(): Promise<VenueLocale> {
  return venueLocale(await readSettingOrNull('locale'));
}

type VenueFormats = { dateFormat: DateFormat; timeFormat: TimeFormat; timeZone?: string };
let venue: VenueFormats = { dateFormat: 'DD.MM.YYYY', timeFormat: '24h' };
let device: DeviceDateChoice = { dateFormat: 'venue', timeFormat: 'venue' };

export function venueFormats(): VenueFormats {
  return venue;
}

/** Tests and the root's refresh replace the venue formats in one step. */
export function setVenueFormats(formats: VenueFormats): void {
  venue = formats;
}

export async function refreshDateSettings(): Promise<void> {
  try {
    const [locale, zone] = await Promise.all([readVenueLocale(), readSetting('venue.timezone')]);
    const next: VenueFormats = { dateFormat: locale.dateFormat, timeFormat: locale.timeFormat };
    if (zone && zone.trim()) next.timeZone = zone.trim();
    venue = next;
  } catch {
    // The current values stay.
  }
}

export function setDeviceDateChoice(dateFormat: DeviceDateChoice['dateFormat'], timeFormat: DeviceDateChoice['timeFormat']): void {
  device = { dateFormat, timeFormat };
}

const UNUSABLE = new Set(['', '0000-00-00', '0000-00-00 00:00:00', 'null', 'undefined']);

function usable(instant: string | Date | null | undefined): Date | undefined {
  if (instant === null || instant === undefined) return undefined;
  if (typeof instant === 'string' && UNUSABLE.has(instant.trim())) return undefined;
  const date = typeof instant === 'string' ? new Date(instant.trim()) : instant;
  const ms = date.getTime();
  return Number.isNaN(ms) || ms < 0 ? undefined : date;
}

type Parts = { year: number; month: number; day: number; hour: number; minute: number };
const partFormats = new Map<string, Intl.DateTimeFormat | null>();

function zoneFormat(zone: string): Intl.DateTimeFormat | null {
  if (!partFormats.has(zone)) {
    let format: Intl.DateTimeFormat | null = null;
    try {
      format = new Intl.DateTimeFormat('en-US', {
        timeZone: zone,
        hourCycle: 'h23',
        year: 'numeric',
        month: 'numeric',
        day: 'numeric',
        hour: 'numeric',
        minute: 'numeric',
      });
    } catch {
      format = null; // A zone the platform does not know: the device's own clock.
    }
    partFormats.set(zone, format);
  }
  return partFormats.get(zone) ?? null;
}

/** The wall-clock parts of an instant in the zone (the venue's when none); local without one. */
function wallClock(date: Date, zone: string | undefined = venue.timeZone): Parts {
  const format = zone ? zoneFormat(zone) : null;
  if (!format) {
    return { year: date.getFullYear(), month: date.getMonth() + 1, day: date.getDate(), hour: date.getHours(), minute: date.getMinutes() };
  }
  const parts: Record<string, number> = {};
  for (const part of format.formatToParts(date)) if (part.type !== 'literal') parts[part.type] = Number(part.value);
  return { year: parts.year ?? 0, month: parts.month ?? 1, day: parts.day ?? 1, hour: (parts.hour ?? 0) % 24, minute: parts.minute ?? 0 };
}

const two = (n: number) => String(n).padStart(2, '0');
const four = (n: number) => String(n).padStart(4, '0');
const isoOf = (p: Pick<Parts, 'year' | 'month' | 'day'>) => `${four(p.year)}-${two(p.month)}-${two(p.day)}`;

function validZone(zone: string | undefined): string | undefined {
  return zone && zoneFormat(zone) ? zone : undefined;
}

function formatDate(date: Date, zone: string | undefined): string {
  const format = device.dateFormat === 'venue' ? venue.dateFormat : device.dateFormat;
  if (format === 'system') {
    return new Intl.DateTimeFormat(undefined, { year: 'numeric', month: '2-digit', day: '2-digit', timeZone: validZone(zone) }).format(date);
  }
  const p = wallClock(date, zone);
  if (format === 'YYYY-MM-DD') return isoOf(p);
  if (format === 'MM/DD/YYYY') return `${two(p.month)}/${two(p.day)}/${four(p.year)}`;
  return `${two(p.day)}.${two(p.month)}.${four(p.year)}`;
}

function formatTime(date: Date, zone: string | undefined): string {
  const format = device.timeFormat === 'venue' ? venue.timeFormat : device.timeFormat;
  const timeZone = validZone(zone);
  if (format === 'system') return date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', timeZone });
  if (format === '12h') return date.toLocaleTimeString('en-US', { hour: '2-digit', minute: '2-digit', hour12: true, timeZone });
  const p = wallClock(date, zone);
  return `${two(p.hour)}:${two(p.minute)}`;
}

const INVALID = 'Invalid Date';

export function formatDateTime(instant: string | Date | null | undefined, zone: string | undefined = venue.timeZone): string {
  const date = usable(instant);
  return date ? `${formatDate(date, zone)} ${formatTime(date, zone)}` : INVALID;
}

/** The venue's calendar day, like the time shown beside it. */
export function formatDateOnly(instant: string | Date | null | undefined): string {
  const date = usable(instant);
  return date ? formatDate(date, venue.timeZone) : INVALID;
}

export function formatTimeOnly(instant: string | Date | null | undefined): string {
  const date = usable(instant);
  return date ? formatTime(date, venue.timeZone) : INVALID;
}

export function formatBusinessDate(text: string): string {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return text;
  const [y = 0, m = 1, d = 1] = text.split('-').map(Number);
  const format = device.dateFormat === 'venue' ? venue.dateFormat : device.dateFormat;
  if (format === 'system') {
    return new Intl.DateTimeFormat(undefined, { year: 'numeric', month: '2-digit', day: '2-digit' }).format(new Date(y, m - 1, d, 12));
  }
  if (format === 'YYYY-MM-DD') return text;
  if (format === 'MM/DD/YYYY') return `${two(m)}/${two(d)}/${four(y)}`;
  return `${two(d)}.${two(m)}.${four(y)}`;
}

/** The order a date is typed in: this device's choice, else the venue's (the Formats tab); the
 *  system's own order is read from the platform. */
export function dateEntryFormat(): DateFormat {
  const format = device.dateFormat === 'venue' ? venue.dateFormat : device.dateFormat;
  if (format !== 'system') return format;
  const order = new Intl.DateTimeFormat(undefined, { year: 'numeric', month: '2-digit', day: '2-digit' })
    .formatToParts(new Date(2026, 11, 31, 12)).map((p) => p.type).filter((type) => type === 'year' || type === 'month' || type === 'day').join(',');
  return order === 'year,month,day' ? 'YYYY-MM-DD' : order === 'month,day,year' ? 'MM/DD/YYYY' : 'DD.MM.YYYY';
}

/** A typed date read in the entry order ("31.12.2026", "31 12 2026", "31122026" for
 *  DD.MM.YYYY); a year typed first ("2026-12-31") reads in any order. A "YYYY-MM-DD" text naming a
 *  real day, or null. */
export function parseEnteredDate(text: string, format: DateFormat = dateEntryFormat()): string | null {
  const trimmed = text.trim();
  let parts = trimmed.split(/[^0-9]+/).filter(Boolean);
  if (parts.length === 1 && /^\d{8}$/.test(trimmed)) {
    parts = format === 'YYYY-MM-DD' ? [trimmed.slice(0, 4), trimmed.slice(4, 6), trimmed.slice(6)] : [trimmed.slice(0, 2), trimmed.slice(2, 4), trimmed.slice(4)];
  }
  if (parts.length !== 3) return null;
  let [y, m, d]: (string | undefined)[] = [];
  if ((parts[0] ?? '').length === 4) [y, m, d] = parts;
  else if (format === 'MM/DD/YYYY') [m, d, y] = parts;
  else [d, m, y] = parts;
  if (!y || !m || !d || y.length !== 4 || m.length > 2 || d.length > 2) return null;
  const iso = `${y}-${m.padStart(2, '0')}-${d.padStart(2, '0')}`;
  return isCalendarDate(iso) ? iso : null;
}

export function formatBusinessDateWithWeekday(text: string, language: string): string {
  const formatted = formatBusinessDate(text);
  if (!isCalendarDate(text)) return formatted;
  try {
    const weekday = new Intl.DateTimeFormat(language, { weekday: 'short', timeZone: 'UTC' }).format(new Date(`${text}T12:00:00Z`));
    return `${weekday} ${formatted}`;
  } catch {
    return formatted;
  }
}

export function venueDateOf(instant: string | Date): string {
  const date = usable(instant);
  return date ? isoOf(wallClock(date)) : INVALID;
}

export function venueDateTimeInputOf(instant: string | Date): string {
  const date = usable(instant);
  if (!date) return INVALID;
  const p = wallClock(date);
  return `${isoOf(p)}T${two(p.hour)}:${two(p.minute)}`;
}

/** The calendar date so many days later, computed at noon UTC so no clock change moves it. */
export function addDays(date: string, days: number): string {
  const day = new Date(`${date}T12:00:00Z`);
  day.setUTCDate(day.getUTCDate() + days);
  return day.toISOString().slice(0, 10);
}

/** By venue calendar dates, not by 24 hours, so a clock change never loses a "tomorrow". */
export function relativeDay(instant: string | Date, now: Date = new Date()): 'today' | 'tomorrow' | 'yesterday' | undefined {
  const date = usable(instant);
  if (!date) return undefined;
  const day = isoOf(wallClock(date));
  const today = isoOf(wallClock(now));
  if (day === today) return 'today';
  if (day === addDays(today, 1)) return 'tomorrow';
  if (day === addDays(today, -1)) return 'yesterday';
  return undefined;
}

/** Monday 0 to Sunday 6. */
export function weekdayOf(date: string): number {
  return (new Date(`${date}T12:00:00Z`).getUTCDay() + 6) % 7;
}

export function venueClock(now: Date = new Date()): { weekday: number; minuteOfDay: number } {
  const p = wallClock(now);
  return { weekday: weekdayOf(isoOf(p)), minuteOfDay: p.hour * 60 + p.minute };
}

export function weekdayKey(weekday: number): string {
  return `wd${((weekday % 7) + 7) % 7}`;
}

export function weekdayOrder(weekStart: WeekStart): number[] {
  const first = weekStart === 'mon' ? 0 : weekStart === 'sat' ? 5 : 6;
  return Array.from({ length: 7 }, (_, i) => (first + i) % 7);
}

export function holidayByDate(holidays: readonly Holiday[]): Map<string, Holiday> {
  return new Map(holidays.map((h) => [h.date, h]));
}

export function closedDates(holidays: readonly Holiday[]): Set<string> {
  return new Set(holidays.filter((h) => h.closed).map((h) => h.date));
}

export function upcomingHolidays(holidays: readonly Holiday[], today: string, daysAhead: number): (Holiday & { daysAway: number })[] {
  if (!isCalendarDate(today) || daysAhead < 1) return [];
  const from = Date.parse(`${today}T12:00:00Z`);
  return holidays
    .map((h) => ({ ...h, daysAway: Math.round((Date.parse(`${h.date}T12:00:00Z`) - from) / 86_400_000) }))
    .filter((h) => h.daysAway >= 1 && h.daysAway <= daysAhead)
    .sort((a, b) => (a.date < b.date ? -1 : 1));
}

/** A weekday's whole name in `language` (else English), day 0 being Monday. */
export function weekdayName(day: number, language: string): string {
  // 1 January 2024 was a Monday.
  return new Intl.DateTimeFormat([language, 'en'], { weekday: 'long', timeZone: 'UTC' }).format(Date.UTC(2024, 0, 1 + day));
}
