// Date arithmetic of the pickers on "YYYY-MM-DD" texts. Days are handled at local noon with the
// date library's calendar arithmetic, so a clock change never moves a day.
import { addDays, addMonths, differenceInCalendarDays, format, lastDayOfMonth, startOfWeek } from 'date-fns';

import { isCalendarDate } from '../../format/dates';
import { member } from '../../platform/guards';

export type Range = { from: string; to: string };
export type WeekStartsOn = 0 | 1 | 2 | 3 | 4 | 5 | 6;

export const isPickerDate = isCalendarDate;

export function isRange(value: unknown): value is Range {
  return isPickerDate(member(value, 'from')) && isPickerDate(member(value, 'to'));
}

const WEEK_DAYS: readonly WeekStartsOn[] = [0, 1, 2, 3, 4, 5, 6];

/** A weekday number 0 to 6, Monday for anything else. */
export function weekStartsOnOf(value: number | undefined): WeekStartsOn {
  return WEEK_DAYS.find((day) => day === value) ?? 1;
}

export function noonOf(date: string): Date {
  const [y = 1970, m = 1, d = 1] = date.split('-').map(Number);
  return new Date(y, m - 1, d, 12);
}

export const textOf = (date: Date): string => format(date, 'yyyy-MM-dd');

export function plusDays(date: string, days: number): string {
  return textOf(addDays(noonOf(date), days));
}

export function dayCount(range: Range): number {
  return differenceInCalendarDays(noonOf(range.to), noonOf(range.from)) + 1;
}

export const monthOf = (date: string): string => date.slice(0, 7);

export function plusMonths(month: string, months: number): string {
  return textOf(addMonths(noonOf(`${month}-01`), months)).slice(0, 7);
}

export const firstDayOf = (month: string): string => `${month}-01`;

export function lastDayOf(month: string): string {
  return textOf(lastDayOfMonth(noonOf(`${month}-01`)));
}

export function weekStartOf(date: string, weekStartsOn: WeekStartsOn): string {
  return textOf(startOfWeek(noonOf(date), { weekStartsOn }));
}

export function withinBounds(date: string, min?: string, max?: string): boolean {
  return (!min || date >= min) && (!max || date <= max);
}

export type PresetId = 'today' | 'yesterday' | 'this_week' | 'last_week' | 'this_month' | 'last_month';
export type Preset = { id: string; label: string; range: Range };

export function standardPresets(today: string, weekStartsOn: WeekStartsOn): { id: PresetId; range: Range }[] {
  const weekStart = weekStartOf(today, weekStartsOn);
  const lastMonth = plusMonths(monthOf(today), -1);
  return [
    { id: 'today', range: { from: today, to: today } },
    { id: 'yesterday', range: { from: plusDays(today, -1), to: plusDays(today, -1) } },
    { id: 'this_week', range: { from: weekStart, to: today } },
    { id: 'last_week', range: { from: plusDays(weekStart, -7), to: plusDays(weekStart, -1) } },
    { id: 'this_month', range: { from: firstDayOf(monthOf(today)), to: today } },
    { id: 'last_month', range: { from: firstDayOf(lastMonth), to: lastDayOf(lastMonth) } },
  ];
}

export function presetAllowed(range: Range, bounds: { min?: string; max?: string; maxDays?: number }): boolean {
  if (!withinBounds(range.from, bounds.min, bounds.max) || !withinBounds(range.to, bounds.min, bounds.max)) return false;
  return bounds.maxDays === undefined || dayCount(range) <= bounds.maxDays;
}

/** The device's calendar date today. */
export function localToday(): string {
  return textOf(new Date());
}

/** The month a single-date calendar opens on: the value's, else today's kept within the bounds. */
export function openingMonth(value: string, today: string, min?: string, max?: string): string {
  if (isPickerDate(value)) return monthOf(value);
  const day = max && today > max ? max : min && today < min ? min : today;
  return monthOf(day);
}
