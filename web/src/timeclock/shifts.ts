// The shifts and time-clock tabs' rules: a typed date and time, the range of business dates shown,
// and the two time-clock settings as read and as stored.
import type { EventLogRow } from '../generated/records';
import { member } from '../platform/guards';
import { jsonOrNull, type SettingEntry } from '../platform/settings';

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

/** Typed hours: a positive whole number; anything else is the default. */
export function longShiftHours(text: string | null): number {
  const trimmed = text?.trim() ?? '';
  if (!/^\d+$/.test(trimmed)) return DEFAULT_LONG_SHIFT;
  const n = Number(trimmed);
  return n > 0 && Number.isSafeInteger(n) ? n : DEFAULT_LONG_SHIFT;
}

/** The time clock's two settings as one write: the default hours and no excluded role as nothing stored. */
export const clockEntries = (hours: number, roles: readonly string[]): SettingEntry[] => [
  ['timeclock.longShiftHours', hours === DEFAULT_LONG_SHIFT ? null : hours],
  ['timeclock.poolExcludedRoles', roles.length === 0 ? null : [...roles]],
];

/** "{{hours}} h {{minutes}} min", "{{minutes}} min" under an hour, "—" when not known. */
export function shiftLength(minutes: number | null | undefined): { key: 'hours' | 'minutes' | 'none'; hours?: number; minutes?: number } {
  if (minutes === null || minutes === undefined) return { key: 'none' };
  return minutes < 60 ? { key: 'minutes', minutes } : { key: 'hours', hours: Math.floor(minutes / 60), minutes: minutes % 60 };
}

/** An instant's date ("YYYY-MM-DD") and time ("HH:MM") on the venue's clock, as the correction
 *  fields show and send it; the device's clock when the zone is not known. */
export function zoneParts(instant: string | null | undefined, zone: string | undefined): { date: string; time: string } {
  const parsed = instant ? new Date(instant) : null;
  if (!parsed || Number.isNaN(parsed.getTime())) return { date: '', time: '' };
  const pad = (n: number) => String(n).padStart(2, '0');
  let format: Intl.DateTimeFormat | null = null;
  try {
    format = zone ? new Intl.DateTimeFormat('en-US', { timeZone: zone, hourCycle: 'h23', year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric' }) : null;
  } catch {
    format = null;
  }
  if (!format) {
    return { date: `${parsed.getFullYear()}-${pad(parsed.getMonth() + 1)}-${pad(parsed.getDate())}`, time: `${pad(parsed.getHours())}:${pad(parsed.getMinutes())}` };
  }
  const p: Record<string, number> = {};
  for (const part of format.formatToParts(parsed)) if (part.type !== 'literal') p[part.type] = Number(part.value);
  return { date: `${String(p.year ?? 0).padStart(4, '0')}-${pad(p.month ?? 1)}-${pad(p.day ?? 1)}`, time: `${pad((p.hour ?? 0) % 24)}:${pad(p.minute ?? 0)}` };
}

export type Span = { in: string; out: string | null };
export type HistoryEntry = { kind: 'clocked_in' | 'clocked_out' | 'corrected' | 'added' | 'voided'; at: string; by: string; before?: Span; after?: Span; reason?: string };
const KIND_OF: Readonly<Record<string, HistoryEntry['kind']>> = {
  'timeclock.clocked_in': 'clocked_in', 'timeclock.clocked_out': 'clocked_out', 'timeclock.corrected': 'corrected',
  'timeclock.shift_added': 'added', 'timeclock.shift_voided': 'voided',
};
export const HISTORY_TYPES = Object.keys(KIND_OF);

function spanOf(value: unknown): Span | undefined {
  const at = member(value, 'in');
  const out = member(value, 'out');
  return typeof at === 'string' ? { in: at, out: typeof out === 'string' ? out : null } : undefined;
}

/** A shift's history from the event log: the rows whose readable payload names the shift, in the
 *  order stored. */
export function historyOf(rows: readonly Pick<EventLogRow, 'eventType' | 'createdAt' | 'actorName' | 'actorStaffId' | 'payload'>[], shiftId: string): HistoryEntry[] {
  return rows.flatMap((row): HistoryEntry[] => {
    const kind = KIND_OF[row.eventType];
    const payload = jsonOrNull(row.payload);
    if (!kind || member(payload, 'shiftId') !== shiftId) return [];
    const entry: HistoryEntry = { kind, at: row.createdAt, by: row.actorName?.trim() || row.actorStaffId };
    const reason = member(payload, 'reason');
    if (typeof reason === 'string' && reason.trim() !== '') entry.reason = reason;
    if (kind === 'corrected') {
      const before = spanOf(member(payload, 'before'));
      const after = spanOf(member(payload, 'after'));
      if (before) entry.before = before;
      if (after) entry.after = after;
    }
    if (kind === 'added') {
      const after = spanOf(payload);
      if (after) entry.after = after;
    }
    return [entry];
  });
}
