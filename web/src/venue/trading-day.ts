// Where today stands in the venue's opening hours, for the bar under the rail's clock. The trading
// day runs from the roll-over hour to the same hour next morning, so a range past midnight still
// counts for the day it opened on. Nothing here refuses a sale; it only informs.
import { addDays, upcomingHolidays, weekdayOf, type Holiday } from '../format/dates';
import { minutesOf, normaliseOpeningHours, type OpeningRange } from './hours';

const DAY = 1440;
export const WARNING_MINUTES = 60;

/** The venue's wall clock: calendar date and minute of that day. */
export type WallClock = { date: string; minute: number };

export type TradingLine =
  | { kind: 'closed_today' }
  | { kind: 'opens'; at: string }
  | { kind: 'reopens'; at: string }
  | { kind: 'closed_for_day' }
  | { kind: 'open' }
  | { kind: 'until_closing'; minutes: number }
  | { kind: 'until_break'; minutes: number };

export type AheadHoliday = { date: string; name: string; closed: boolean; daysAway: number };

export type TradingPhase = {
  /** Today's holiday, named (an empty name stands for "Holiday"). */
  holiday: { name: string; closed: boolean } | null;
  /** None when no hours are recorded for today: only the holidays are drawn. */
  line: TradingLine | null;
  /** Elapsed share of today's opening minutes, 0 to 1; none without hours. */
  progress: number | null;
  warning: boolean;
  /** Today's ranges as "HH:MM–HH:MM". */
  hours: string[];
  ahead: AheadHoliday[];
  moreAhead: number;
};

const clock = (m: number) => {
  const wrapped = ((m % DAY) + DAY) % DAY;
  return `${String(Math.floor(wrapped / 60)).padStart(2, '0')}:${String(wrapped % 60).padStart(2, '0')}`;
};

/** The openings of one trading day as minutes from its calendar midnight, merged where they touch. */
function openings(ranges: readonly OpeningRange[], weekday: number): [number, number][] {
  const spans = ranges
    .filter((r) => r.day === weekday)
    .map((r): [number, number] => {
      const open = minutesOf(r.open)!;
      const close = minutesOf(r.close)!;
      return [open, close <= open ? close + DAY : close];
    })
    .sort((a, b) => a[0] - b[0]);
  const merged: [number, number][] = [];
  for (const span of spans) {
    const last = merged[merged.length - 1];
    if (last && span[0] <= last[1]) last[1] = Math.max(last[1], span[1]);
    else merged.push([...span]);
  }
  return merged;
}

export function tradingPhase(input: {
  openingHours: readonly unknown[];
  rolloverHour: number;
  holidays: readonly Holiday[];
  now: WallClock;
  lookaheadDays: number;
}): TradingPhase {
  const rollover = Number.isInteger(input.rolloverHour) && input.rolloverHour >= 0 && input.rolloverHour <= 23 ? input.rolloverHour * 60 : 0;
  const beforeRollover = input.now.minute < rollover;
  const today = beforeRollover ? addDays(input.now.date, -1) : input.now.date;
  const now = beforeRollover ? input.now.minute + DAY : input.now.minute;

  const todays = input.holidays.find((h) => h.date === today);
  const holiday = todays ? { name: todays.name, closed: todays.closed === true } : null;
  const upcoming = upcomingHolidays(input.holidays, today, input.lookaheadDays).map((h) => ({ date: h.date, name: h.name, closed: h.closed === true, daysAway: h.daysAway }));
  const base = { holiday, ahead: upcoming.slice(0, 3), moreAhead: Math.max(0, upcoming.length - 3) };

  const ranges = normaliseOpeningHours(input.openingHours);
  const spans = openings(ranges, weekdayOf(today));
  const hours = spans.map(([from, to]) => `${clock(from)}–${clock(to)}`);
  if (holiday?.closed) return { ...base, line: { kind: 'closed_today' }, progress: null, warning: false, hours };
  if (ranges.length === 0) return { ...base, line: null, progress: null, warning: false, hours };
  if (spans.length === 0) return { ...base, line: { kind: 'closed_today' }, progress: null, warning: false, hours };

  const total = spans.reduce((sum, [from, to]) => sum + (to - from), 0);
  const elapsed = spans.reduce((sum, [from, to]) => sum + Math.min(Math.max(now - from, 0), to - from), 0);
  const progress = elapsed / total;
  const phase = (line: TradingLine, warning = false): TradingPhase => ({ ...base, line, progress, warning, hours });

  const first = spans[0]!;
  if (now < first[0]) return phase({ kind: 'opens', at: clock(first[0]) });
  const index = spans.findIndex(([from, to]) => now >= from && now < to);
  if (index < 0) {
    const next = spans.find(([from]) => from > now);
    return next ? phase({ kind: 'reopens', at: clock(next[0]) }) : phase({ kind: 'closed_for_day' });
  }
  const [, end] = spans[index]!;
  // Open round the clock: no end to count down to.
  if (end - spans[index]![0] >= DAY) return phase({ kind: 'open' });
  const left = end - now;
  if (index < spans.length - 1) return phase({ kind: 'until_break', minutes: left });
  return phase({ kind: 'until_closing', minutes: left }, left < WARNING_MINUTES);
}

type Translate = (key: string, values?: Record<string, unknown>) => string;

/** "2h 15m", "2h", "45m". */
export function durationOf(minutes: number, t: Translate): string {
  const hours = Math.floor(minutes / 60);
  const mins = minutes % 60;
  if (hours === 0) return t('corvanto.shell.trading_day_mins', { mins });
  return mins === 0 ? t('corvanto.shell.trading_day_hours', { hours }) : t('corvanto.shell.trading_day_hours_mins', { hours, mins });
}

export function lineText(line: TradingLine, t: Translate): string {
  switch (line.kind) {
    case 'closed_today': return t('corvanto.shell.trading_day_closed_today');
    case 'opens': return t('corvanto.shell.trading_day_opens', { time: line.at });
    case 'reopens': return t('corvanto.shell.trading_day_reopens', { time: line.at });
    case 'closed_for_day': return t('corvanto.shell.trading_day_closed_for_day');
    case 'open': return t('corvanto.shell.trading_day_open');
    case 'until_closing': return t('corvanto.shell.trading_day_until_closing', { duration: durationOf(line.minutes, t) });
    case 'until_break': return t('corvanto.shell.trading_day_until_break', { duration: durationOf(line.minutes, t) });
  }
}

/** "Tomorrow · Christmas · closed"; a weekday name within a week, else the date. */
export function aheadText(holiday: AheadHoliday, t: Translate, weekdayName: (date: string) => string, dateText: (date: string) => string): string {
  const when = holiday.daysAway === 1 ? t('corvanto.shell.trading_day_tomorrow') : holiday.daysAway < 7 ? weekdayName(holiday.date) : dateText(holiday.date);
  const parts = [when, holiday.name || t('corvanto.shell.trading_day_holiday')];
  if (holiday.closed) parts.push(t('corvanto.shell.trading_day_closed_short'));
  return parts.join(' · ');
}
