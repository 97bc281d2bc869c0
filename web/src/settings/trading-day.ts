// The "Hours" tab's own rules: the dayparts of the trading day (what blocks a save, which times
// no daypart covers), the stored values as the tab edits them, and what a save writes.
import { venueLocale } from '../format/dates';
import type { LocaleDoc, OpeningRangeDoc } from '../generated/records';
import type { SettingEntry } from '../platform/settings';
import { minutesOf, normaliseOpeningHours, type Closure, type OpeningRange } from '../venue/hours';
import { translate } from '../i18n/i18n';

export type Daypart = { id: string; start: string; end: string };
export type HoursState = { ranges: OpeningRange[]; rollover: number; dayparts: Daypart[]; holidayCountry: string | null; holidays: Closure[] };

const DAY = 1440;
const clock = (m: number) => `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;

/** What stops the dayparts being saved, each text once. */
export function daypartProblems(parts: readonly Daypart[]): string[] {
  const problems = new Set<string>();
  const seen = new Set<string>();
  for (const part of parts) {
    const id = part.id.trim();
    const name = id || 'A daypart';
    if (id === '') problems.add(translate('corvanto.trading_day_rules.daypart_id'));
    else if (seen.has(id)) problems.add(`${id} is listed twice`);
    seen.add(id);
    if (minutesOf(part.start) === null || minutesOf(part.end) === null) problems.add(`${name} needs times as HH:MM`);
    else if (part.start === part.end) problems.add(`${name} starts and ends at the same minute`);
  }
  return [...problems];
}

/** The times of day no daypart covers, as "HH:MM–HH:MM" (a run to the end of the day ends at 24:00). */
export function uncovered(parts: readonly Daypart[]): string[] {
  const covered = new Array<boolean>(DAY).fill(false);
  for (const part of parts) {
    const start = minutesOf(part.start);
    const end = minutesOf(part.end);
    if (start === null || end === null || start === end) continue;
    const spans: [number, number][] = start < end ? [[start, end]] : [[start, DAY], [0, end]];
    for (const [from, to] of spans) for (let m = from; m < to; m++) covered[m] = true;
  }
  const runs: string[] = [];
  let from: number | null = null;
  for (let m = 0; m <= DAY; m++) {
    if (m < DAY && !covered[m]) from ??= m;
    else if (from !== null) {
      runs.push(`${clock(from)}–${m === DAY ? '24:00' : clock(m)}`);
      from = null;
    }
  }
  return runs;
}

/** The weekdays in screen order for the venue's first day of the week (0 is Monday). */
export function weekOrder(weekStart: unknown): number[] {
  const first = weekStart === 'sat' ? 5 : weekStart === 'sun' ? 6 : 0;
  return [0, 1, 2, 3, 4, 5, 6].map((i) => (first + i) % 7);
}

/** The stored values as the engine reads them, as the tab edits them; a roll-over at 06:00 when none is answered. */
export function hoursState(read: { locale: LocaleDoc | null; openingHours: OpeningRangeDoc[] | null; dayparts: Daypart[] | null; rollover: number | null }): HoursState {
  const locale = venueLocale(read.locale);
  return {
    ranges: (read.openingHours ?? []).map(({ day, open, close }) => ({ day, open, close })),
    rollover: read.rollover ?? 6,
    dayparts: (read.dayparts ?? []).map(({ id, start, end }) => ({ id, start, end })),
    holidayCountry: locale.holidayCountry ?? null,
    holidays: locale.holidays,
  };
}

/** "locale" as read, with the closures of the tab laid in (no holiday country: the member goes). */
export function localeEntry(localeRead: LocaleDoc | null, state: HoursState): SettingEntry {
  const { holidayCountry: _country, ...kept } = localeRead ?? {};
  return ['locale', { ...kept, ...(state.holidayCountry ? { holidayCountry: state.holidayCountry } : {}), holidays: state.holidays }];
}

/** Whether the trading week changed, which is what is published with the identity. */
export function tradingChanged(saved: HoursState, edited: HoursState): boolean {
  const of = (s: HoursState) => JSON.stringify([s.ranges, s.rollover, s.dayparts]);
  return of(saved) !== of(edited);
}

/** The identity members a save merges in. */
export function identityMembers(state: HoursState): { openingHours: OpeningRange[]; dayparts: Daypart[]; businessDateRolloverHour: number } {
  return { openingHours: normaliseOpeningHours(state.ranges), dayparts: state.dayparts.map((p) => ({ id: p.id.trim(), start: p.start, end: p.end })), businessDateRolloverHour: state.rollover };
}

/** The years "Add" offers around the business date's: the year before, it, and the two after. */
export function seedYears(businessDate: string | null): string[] {
  const year = Number(businessDate?.slice(0, 4));
  return Number.isInteger(year) && year > 0 ? [year - 1, year, year + 1, year + 2].map(String) : [];
}
