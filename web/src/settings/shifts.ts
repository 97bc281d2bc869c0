// The shifts and time-clock tabs' rules: a typed date and time, the range of business dates shown,
// and the two time-clock settings as read and as stored.
import { jsonOrNull } from '../platform/settings';

/** "YYYY-MM-DDTHH:MM" in venue time, or null when either part does not match (so "24:00" is no time). */
export function typedTime(date: string, time: string): string | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date) || !/^([01]\d|2[0-3]):[0-5]\d$/.test(time)) return null;
  return `${date}T${time}`;
}

/** The seven business days ending on `today` ("YYYY-MM-DD"). */
export function weekEnding(today: string): { from: string; to: string } {
  const [y, m, d] = today.split('-').map(Number);
  const from = new Date(Date.UTC(y!, m! - 1, d! - 6));
  return { from: from.toISOString().slice(0, 10), to: today };
}

export const DEFAULT_LONG_SHIFT = 14;

/** A positive whole number of hours; anything else is the default. */
export function longShiftHours(text: string | null): number {
  const trimmed = text?.trim() ?? '';
  if (!/^\d+$/.test(trimmed)) return DEFAULT_LONG_SHIFT;
  const n = Number(trimmed);
  return n > 0 && Number.isSafeInteger(n) ? n : DEFAULT_LONG_SHIFT;
}

/** The stored form of an hours value: empty text for the default. */
export const hoursText = (hours: number) => (hours === DEFAULT_LONG_SHIFT ? '' : String(hours));

/** The role ids left out of the tip split; unreadable text is none. */
export function excludedRoles(text: string | null): string[] {
  const value = jsonOrNull(text);
  return Array.isArray(value) ? value.filter((r): r is string => typeof r === 'string') : [];
}
export const rolesText = (roles: readonly string[]) => (roles.length === 0 ? '' : JSON.stringify(roles));

/** "{{hours}} h {{minutes}} min", "{{minutes}} min" under an hour, "—" when not known. */
export function shiftLength(minutes: number | null | undefined): { key: 'hours' | 'minutes' | 'none'; hours?: number; minutes?: number } {
  if (minutes === null || minutes === undefined) return { key: 'none' };
  return minutes < 60 ? { key: 'minutes', minutes } : { key: 'hours', hours: Math.floor(minutes / 60), minutes: minutes % 60 };
}
