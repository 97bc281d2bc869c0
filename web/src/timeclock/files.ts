// The two files of the hours export for payroll: every shift of a range, and the minutes, tips and
// share by hours of each person on each business date.
import type { HoursDayRow, ShiftView, TipsDayRow } from '../generated/records';
import { csvText, decimalAmount, type Cell } from './csv';
import type { DaySplit } from './tip-split';

export const HEADER = {
  name: 'Staff name', id: 'Staff id', date: 'Business date', inVenue: 'Clocked in (venue time)', outVenue: 'Clocked out (venue time)',
  inUtc: 'Clocked in (UTC)', outUtc: 'Clocked out (UTC)', minutes: 'Minutes', corrected: 'Corrected', voided: 'Voided', tips: 'Tips', share: 'Tip share by hours',
} as const;

/** "YYYY-MM-DD hh:mm" of an instant in the venue's zone (the device's when it has none). */
export function venueMinute(instant: string, zone: string | undefined): string {
  const at = new Date(instant);
  if (Number.isNaN(at.getTime())) return '';
  let parts: Intl.DateTimeFormatPart[];
  try {
    parts = new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).formatToParts(at);
  } catch {
    parts = new Intl.DateTimeFormat('en-CA', { year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).formatToParts(at);
  }
  const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
  return `${part('year')}-${part('month')}-${part('day')} ${part('hour')}:${part('minute')}`;
}

const utcMinute = (instant: string | null | undefined) => (instant ? instant.slice(0, 16).replace('T', ' ') : '');

export function shiftsFile(shifts: ShiftView[], from: string, to: string, zone: string | undefined, yes: string): string {
  const rows = shifts
    .filter((s) => s.businessDate >= from && s.businessDate <= to)
    .sort((a, b) => (a.businessDate !== b.businessDate ? (a.businessDate < b.businessDate ? -1 : 1) : a.clockedInAt < b.clockedInAt ? -1 : a.clockedInAt > b.clockedInAt ? 1 : 0));
  const body: Cell[][] = rows.map((s) => [
    s.staffName, s.staffId, s.businessDate,
    venueMinute(s.clockedInAt, zone), s.clockedOutAt ? venueMinute(s.clockedOutAt, zone) : '',
    utcMinute(s.clockedInAt), utcMinute(s.clockedOutAt),
    s.voidedAt ? 0 : (s.minutes ?? null), s.corrected ? yes : '', s.voidedAt ? yes : '',
  ]);
  const h = HEADER;
  return csvText([[h.name, h.id, h.date, h.inVenue, h.outVenue, h.inUtc, h.outUtc, h.minutes, h.corrected, h.voided], ...body]);
}

export function hoursByDayFile(hours: HoursDayRow[], tips: TipsDayRow[], splits: DaySplit[] | null, nameOf: (staffId: string) => string, digits: number): string {
  type Line = { date: string; staffId: string; name: string; minutes: number | null; tips: number };
  const lines = new Map<string, Line>();
  for (const row of hours) {
    const key = `${row.businessDate}|${row.staffId}`;
    const line = lines.get(key) ?? { date: row.businessDate, staffId: row.staffId, name: row.staffName, minutes: 0, tips: 0 };
    line.minutes = (line.minutes ?? 0) + row.closedMinutes;
    lines.set(key, line);
  }
  for (const row of tips) {
    const key = `${row.businessDate}|${row.staffId}`;
    const line = lines.get(key) ?? { date: row.businessDate, staffId: row.staffId, name: nameOf(row.staffId), minutes: null, tips: 0 };
    line.tips += row.tipsMinor;
    lines.set(key, line);
  }
  const byDate = new Map((splits ?? []).map((s) => [s.businessDate, s]));
  const sorted = [...lines.values()].sort((a, b) => (a.date !== b.date ? (a.date < b.date ? -1 : 1) : a.name.localeCompare(b.name)));
  const body: Cell[][] = sorted.map((line) => {
    const split = byDate.get(line.date);
    const share = split && 'shares' in split ? decimalAmount(split.shares.get(line.staffId) ?? 0, digits) : '';
    return [line.name, line.staffId, line.date, line.minutes, decimalAmount(line.tips, digits), share];
  });
  const h = HEADER;
  return csvText([[h.name, h.id, h.date, h.minutes, h.tips, h.share], ...body]);
}
