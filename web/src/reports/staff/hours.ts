// The hours card's figures per person and the two files of its export, from the hours, tips and
// shifts rows of a range.
import type { HoursDayRow, ShiftView, TipsDayRow } from '../../generated/records';
import { roundedDivNumber } from '../frame/rounding';
import { csvText, decimalAmount, type Cell } from './csv';
import type { DaySplit } from './tip-split';

export type PersonHours = {
  staffId: string;
  name: string;
  /** Null for a person with tips and no hours row. */
  minutes: number | null;
  open: boolean;
  tipsMinor: number;
  /** Tips of the days the person has an hours row on. */
  workedTipsMinor: number;
};

export function personRows(hours: HoursDayRow[], tips: TipsDayRow[], nameOf: (staffId: string) => string, only: string | null): PersonHours[] {
  const people = new Map<string, PersonHours>();
  const worked = new Set<string>();
  for (const row of hours) {
    let person = people.get(row.staffId);
    if (!person) {
      person = { staffId: row.staffId, name: row.staffName, minutes: 0, open: false, tipsMinor: 0, workedTipsMinor: 0 };
      people.set(row.staffId, person);
    }
    person.minutes = (person.minutes ?? 0) + row.closedMinutes + row.openMinutes;
    if (row.open) person.open = true;
    worked.add(`${row.businessDate}|${row.staffId}`);
  }
  for (const row of tips) {
    let person = people.get(row.staffId);
    if (!person) {
      person = { staffId: row.staffId, name: nameOf(row.staffId), minutes: null, open: false, tipsMinor: 0, workedTipsMinor: 0 };
      people.set(row.staffId, person);
    }
    person.tipsMinor += row.tipsMinor;
    if (worked.has(`${row.businessDate}|${row.staffId}`)) person.workedTipsMinor += row.tipsMinor;
  }
  const rows = [...people.values()].filter((p) => only === null || p.staffId === only);
  // A stable sort: equal minutes keep the order they were met in.
  return rows.sort((a, b) => (b.minutes ?? -1) - (a.minutes ?? -1));
}

/** Tips per hour worked, or null when there is nothing to show. */
export function tipsPerHour(person: PersonHours): number | null {
  if (!person.minutes || person.workedTipsMinor === 0) return null;
  return roundedDivNumber(person.workedTipsMinor * 60, person.minutes);
}

/** A person's shares summed over the split days, or null when the person had none. */
export function shareTotal(splits: DaySplit[], staffId: string): number | null {
  let total: number | null = null;
  for (const split of splits) {
    if (!('shares' in split)) continue;
    const share = split.shares.get(staffId);
    if (share !== undefined) total = (total ?? 0) + share;
  }
  return total;
}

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
