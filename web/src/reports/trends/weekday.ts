// The takings of an average Monday, Tuesday, … over every day of a range: partial days (still
// being traded) are left out, holidays too when asked, and a day the venue is closed when it had
// no trade at all. Monday is weekday 0.
import type { ReportDayRow } from '../../generated/records';
import { addDays } from '../frame/ranges';
import { roundedDivNumber } from '../frame/rounding';

export type WeekdayInputs = {
  from: string;
  to: string;
  rows: ReportDayRow[];
  partial: ReadonlySet<string>;
  holidays: ReadonlySet<string>;
  closedHolidays: ReadonlySet<string>;
  excludeHolidays: boolean;
  /** Weekdays without opening hours. */
  closedWeekdays: ReadonlySet<number>;
};

export type WeekdayAverage = { weekday: number; days: number; averageMinor: number | null };

export const weekdayOf = (date: string): number => (new Date(`${date}T00:00:00Z`).getUTCDay() + 6) % 7;

export function weekdayAverages(inputs: WeekdayInputs): { averages: WeekdayAverage[]; excludedHolidays: number } {
  const byDate = new Map(inputs.rows.map((r) => [r.businessDate, r]));
  const sums = Array.from({ length: 7 }, () => ({ gross: 0, days: 0 }));
  let excluded = 0;
  for (let date = inputs.from, guard = 0; date <= inputs.to && guard < 4000; date = addDays(date, 1), guard++) {
    if (inputs.partial.has(date)) continue;
    if (inputs.excludeHolidays && inputs.holidays.has(date)) {
      excluded++;
      continue;
    }
    const row = byDate.get(date);
    const weekday = weekdayOf(date);
    const traded = row !== undefined && (row.grossMinor !== 0 || row.ordersClosed !== 0 || row.ordersVoided !== 0);
    if (!traded && (inputs.closedWeekdays.has(weekday) || inputs.closedHolidays.has(date))) continue;
    const slot = sums[weekday]!;
    slot.gross += row?.grossMinor ?? 0;
    slot.days++;
  }
  return {
    averages: sums.map((s, weekday) => ({ weekday, days: s.days, averageMinor: s.days > 0 ? roundedDivNumber(s.gross, s.days) : null })),
    excludedHolidays: excluded,
  };
}
