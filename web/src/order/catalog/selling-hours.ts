// When an item sells: its windows ({day: 0 = Monday … 6, open, close as "HH:MM"}) on the venue's
// clock. A window covers its opening minute up to, not including, its closing minute; one that
// closes at or before it opens runs to midnight and from midnight on the same weekday. No windows
// means the item always sells.
import { isObject } from '../../platform/guards';

export type SellingWindow = { day: number; open: number; close: number };
/** Sells now; or not, with the minute of today it starts selling again (null: not again today). */
export type SellingState = { sells: true } | { sells: false; fromMinute: number | null };

const MINUTES = 1440;

function minuteOf(text: unknown): number | null {
  if (typeof text !== 'string') return null;
  const match = /^(\d{2}):(\d{2})$/.exec(text);
  if (!match) return null;
  const hour = Number(match[1]);
  const minute = Number(match[2]);
  return hour <= 23 && minute <= 59 ? hour * 60 + minute : null;
}

/** The readable windows of an item's `sellingHours`; unreadable ones are left out. */
export function readSellingHours(value: unknown): SellingWindow[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isObject).flatMap((w) => {
    const open = minuteOf(w.open);
    const close = minuteOf(w.close);
    const day = w.day;
    return typeof day === 'number' && Number.isInteger(day) && day >= 0 && day <= 6 && open !== null && close !== null
      ? [{ day, open, close }]
      : [];
  });
}

function covers(window: SellingWindow, weekday: number, minute: number): boolean {
  if (window.day !== weekday) return false;
  if (window.close > window.open) return minute >= window.open && minute < window.close;
  return minute >= window.open || minute < window.close;
}

export function sellingState(windows: readonly SellingWindow[], weekday: number, minute: number): SellingState {
  if (windows.length === 0) return { sells: true };
  const sellsAt = (m: number) => windows.some((w) => covers(w, weekday, m));
  if (sellsAt(minute)) return { sells: true };
  for (let m = minute + 1; m < MINUTES; m += 1) if (sellsAt(m)) return { sells: false, fromMinute: m };
  return { sells: false, fromMinute: null };
}
