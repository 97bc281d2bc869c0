// The staff tab's order of people and its tip rate.
import type { ReportStaffRow } from '../../generated/records';
import { roundedDivNumber } from '../frame/rounding';

export type StaffSort = 'sales' | 'tips' | 'avg';

export const averageOf = (row: Pick<ReportStaffRow, 'revenueMinor' | 'orders'>): number =>
  row.orders > 0 ? roundedDivNumber(row.revenueMinor, row.orders) : -1;

/** Highest key first; ties by revenue (not while money is held back), then staff id. */
export function orderPeople<T extends ReportStaffRow>(rows: readonly T[], sort: StaffSort, held: boolean): T[] {
  const key = (r: T) => (held ? r.orders : sort === 'sales' ? r.revenueMinor : sort === 'tips' ? r.tipsMinor : averageOf(r));
  return [...rows].sort((a, b) => key(b) - key(a) || (held ? 0 : b.revenueMinor - a.revenueMinor) || (a.staffId < b.staffId ? -1 : a.staffId > b.staffId ? 1 : 0));
}

/** Tips over revenue in per cent to one decimal, a whole number without one; "—" without revenue. */
export function tipRate(tips: number, revenue: number): string {
  if (revenue <= 0) return '—';
  const tenths = roundedDivNumber(tips * 1000, revenue);
  return `${tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1)}%`;
}
