// The hours card's figures per person, from the hours and tips rows of a range.
import type { HoursDayRow, TipsDayRow } from '../../generated/records';
import type { DaySplit } from '../../timeclock';
import { roundedDivNumber } from '../frame/rounding';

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
