import { isCalendarDate } from '../format/calendar-date';
import { translate } from '../i18n/i18n';
// The week of opening hours, for the hours tab and the first-run wizard: which ranges count, what
// blocks a save, and how long each weekday is open and when it breaks. Opening hours inform the
// reports only; nothing refuses a sale.
export type OpeningRange = { day: number; open: string; close: string };

const DAY_MINUTES = 1440;
const TIME = /^([01]\d|2[0-3]):([0-5]\d)$/;

export function minutesOf(time: string): number | null {
  const match = TIME.exec(time);
  return match ? Number(match[1]) * 60 + Number(match[2]) : null;
}

function timeOf(minutes: number): string {
  const wrapped = minutes === DAY_MINUTES ? minutes : minutes % DAY_MINUTES;
  return `${String(Math.floor(wrapped / 60)).padStart(2, '0')}:${String(wrapped % 60).padStart(2, '0')}`;
}

function isWeekday(day: unknown): day is number {
  return typeof day === 'number' && Number.isInteger(day) && day >= 0 && day <= 6;
}

/** A member of a value read from a setting, or undefined. */
function member(value: unknown, key: string): unknown {
  return typeof value === 'object' && value !== null && key in value ? Reflect.get(value, key) : undefined;
}

function isRange(value: unknown): value is OpeningRange {
  const day = member(value, 'day');
  const open = member(value, 'open');
  const close = member(value, 'close');
  return isWeekday(day) && typeof open === 'string' && typeof close === 'string' && minutesOf(open) !== null &&
    minutesOf(close) !== null && open !== close;
}

/** The ranges that count, with only their three members, by day and then opening time. */
export function normaliseOpeningHours(ranges: readonly unknown[]): OpeningRange[] {
  return ranges
    .filter(isRange)
    .map(({ day, open, close }) => ({ day, open, close }))
    .sort((a, b) => a.day - b.day || (a.open < b.open ? -1 : a.open > b.open ? 1 : 0));
}

/** What stops the week being saved, each text once; none means it is acceptable. */
export function openingHoursProblems(ranges: readonly unknown[]): string[] {
  const problems = new Set<string>();
  for (const range of ranges) {
    const day = member(range, 'day');
    const open = member(range, 'open');
    const close = member(range, 'close');
    if (!isWeekday(day)) problems.add(translate('corvanto.hours_rules.not_weekday'));
    else if (typeof open !== 'string' || typeof close !== 'string' || minutesOf(open) === null || minutesOf(close) === null)
      problems.add(translate('corvanto.hours_rules.times_hhmm'));
    else if (open === close) problems.add(translate('corvanto.hours_rules.same_minute'));
  }
  if (ranges.length > 0 && normaliseOpeningHours(ranges).length === 0)
    problems.add(translate('corvanto.hours_rules.one_day_open'));
  return [...problems];
}

/** The minutes of one weekday its ranges cover; a range past midnight covers both ends of that day. */
function marked(ranges: readonly OpeningRange[], day: number): boolean[] {
  const minutes = new Array<boolean>(DAY_MINUTES).fill(false);
  for (const range of normaliseOpeningHours(ranges)) {
    if (range.day !== day) continue;
    const open = minutesOf(range.open)!;
    const close = minutesOf(range.close)!;
    const spans: [number, number][] = open < close ? [[open, close]] : [[open, DAY_MINUTES], [0, close]];
    for (const [from, to] of spans) for (let m = from; m < to; m++) minutes[m] = true;
  }
  return minutes;
}

export function minutesOpen(ranges: readonly OpeningRange[], day: number): number {
  return marked(ranges, day).filter(Boolean).length;
}

export function weekMinutes(ranges: readonly OpeningRange[]): number {
  let total = 0;
  for (let day = 0; day < 7; day++) total += minutesOpen(ranges, day);
  return total;
}

/** "9h open", "45m open", "9h 30m open". */
export function durationText(minutes: number): string {
  const hours = Math.floor(minutes / 60);
  const mins = minutes % 60;
  if (hours === 0) return `${mins}m open`;
  return mins === 0 ? `${hours}h open` : `${hours}h ${mins}m open`;
}

/**
 * The closed spans of a weekday other than the night (the longest one, the first of equal
 * longest), as "HH:MM–HH:MM".
 */
export function breaksOf(ranges: readonly OpeningRange[], day: number): string[] {
  const minutes = marked(ranges, day);
  const first = minutes.indexOf(true);
  if (first < 0 || minutes.every(Boolean)) return [];
  const spans: { from: number; length: number }[] = [];
  let from: number | null = null;
  for (let step = 0; step <= DAY_MINUTES; step++) {
    const m = (first + step) % DAY_MINUTES;
    if (!minutes[m] && step < DAY_MINUTES) {
      if (from === null) from = first + step;
    } else if (from !== null) {
      spans.push({ from, length: first + step - from });
      from = null;
    }
  }
  if (spans.length <= 1) return [];
  let night = 0;
  spans.forEach((span, i) => {
    if (span.length > (spans[night]?.length ?? 0)) night = i;
  });
  return spans.filter((_, i) => i !== night).map(({ from: start, length }) => `${timeOf(start % DAY_MINUTES)}–${timeOf((start + length) % DAY_MINUTES)}`);
}

/** "closed 15:00–18:00", or none without breaks. */
export function breaksText(ranges: readonly OpeningRange[], day: number): string | null {
  const spans = breaksOf(ranges, day);
  return spans.length === 0 ? null : `closed ${spans.join(', ')}`;
}

export type Closure = { date: string; name: string; closed?: true };
export type CalendarHoliday = { date: string; name: string; type: string };

/** Closures with a real date, one per date (the last given), by date. */
export function normaliseClosures(list: readonly unknown[]): Closure[] {
  const byDate = new Map<string, Closure>();
  for (const entry of list) {
    const date = member(entry, 'date');
    if (!isCalendarDate(date)) continue;
    const name = member(entry, 'name');
    const closure: Closure = { date, name: typeof name === 'string' ? name : '' };
    if (member(entry, 'closed') === true) closure.closed = true;
    byDate.delete(date);
    byDate.set(date, closure);
  }
  return [...byDate.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

/**
 * "Add {{year}}": the calendar's holidays of the chosen types in that year that are not on the
 * list yet; a date already there keeps its entry as edited.
 */
export function seedYear(list: readonly Closure[], calendar: readonly CalendarHoliday[], year: string, types: readonly string[]): { list: Closure[]; message: string } {
  const known = new Set(list.map((closure) => closure.date));
  const added: Closure[] = [];
  let kept = 0;
  const seen = new Set<string>();
  for (const holiday of calendar) {
    const date = holiday.date.slice(0, 10);
    if (!types.includes(holiday.type) || !date.startsWith(year) || seen.has(date)) continue;
    seen.add(date);
    if (known.has(date)) kept += 1;
    else added.push({ date, name: holiday.name });
  }
  const message =
    added.length === 0
      ? translate('corvanto.hours_rules.holidays_none_added', { year })
      : translate('corvanto.hours_rules.holidays_added', { count: added.length, year, kept });
  return { list: normaliseClosures([...list, ...added]), message };
}
