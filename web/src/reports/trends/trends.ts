// The trends tab's arithmetic: every date of the range with its figures (zeros for a day without
// a row), a day's revenue under the brand, channel and platform filters, the tiles, the daily
// average over the days that traded and closed, and which weekdays the venue keeps closed.
import type { ReportDayRow, ReportRevenueRow, SettingsRead } from '../../generated/records';
import { addDays } from '../frame/ranges';
import { roundedDiv, roundedDivNumber } from '../frame/rounding';
import { ALL, OWN } from '../sales/items';
import { weekdayOf } from './weekday';

export type RevenueFilters = { brand: string; channel: string; platform: string };
export const revenueFiltered = (f: RevenueFilters) => f.brand !== ALL || f.channel !== ALL || f.platform !== ALL;

const zero = (businessDate: string): ReportDayRow => ({
  businessDate, grossMinor: 0, closedTotalMinor: 0, ordersClosed: 0, ordersVoided: 0, guests: 0, discountsMinor: 0, compsMinor: 0, voidsMinor: 0, tipsMinor: 0, chargesMinor: 0,
});

export type Day = { row: ReportDayRow; revenue: number; partial: boolean };

export function revenuePasses(row: ReportRevenueRow, f: RevenueFilters): boolean {
  if (f.brand !== ALL && row.brand !== f.brand) return false;
  if (f.channel !== ALL && row.channel !== f.channel) return false;
  if (f.platform === ALL) return true;
  return f.platform === OWN ? !row.platform : row.platform === f.platform;
}

/** Every date of the range in order (at most the last 400), with its row or zeros; under a filter
 *  a day's revenue is its passing revenue rows' sum, else the row's gross. */
export function daysOf(from: string, to: string, rows: readonly ReportDayRow[], revenue: readonly ReportRevenueRow[], f: RevenueFilters, partial: ReadonlySet<string>): Day[] {
  const byDate = new Map(rows.map((r) => [r.businessDate, r]));
  const filtered = revenueFiltered(f);
  const sums = new Map<string, number>();
  if (filtered) for (const r of revenue) if (revenuePasses(r, f)) sums.set(r.businessDate, (sums.get(r.businessDate) ?? 0) + r.grossMinor);
  const out: Day[] = [];
  for (let d = to; d >= from && out.length < 400; d = addDays(d, -1)) {
    const row = byDate.get(d) ?? zero(d);
    out.push({ row, revenue: filtered ? (sums.get(d) ?? 0) : row.grossMinor, partial: partial.has(d) });
  }
  return out.reverse();
}

/** The partial days: today, and the business date of a register session still open. */
export function partialDays(today: string, openSessionDate: string | null): Set<string> {
  return new Set([today, ...(openSessionDate ? [openSessionDate] : [])]);
}

export type Tiles = { gross: number; orders: number; charges: number; tips: number; dailyAverage: number | null; tradedDays: number };

export function tiles(days: readonly Day[]): Tiles {
  const traded = days.filter((d) => !d.partial && d.revenue > 0);
  const tradedSum = traded.reduce((s, d) => s + d.revenue, 0);
  return {
    gross: days.reduce((s, d) => s + d.revenue, 0),
    orders: days.reduce((s, d) => s + d.row.ordersClosed, 0),
    charges: days.reduce((s, d) => s + d.row.chargesMinor, 0),
    tips: days.reduce((s, d) => s + d.row.tipsMinor, 0),
    dailyAverage: traded.length > 0 ? roundedDivNumber(tradedSum, traded.length) : null,
    tradedDays: traded.length,
  };
}

/** The billed total per closed order of a day, or null without closed orders. */
export const dayAverageCheck = (row: ReportDayRow): number | null => (row.ordersClosed > 0 ? roundedDivNumber(row.closedTotalMinor, row.ordersClosed) : null);

/** Tips over the gross of the kept days, per cent to one decimal; null when that gross is 0. */
export function tipRate(days: readonly Day[]): string | null {
  const tips = days.reduce((s, d) => s + d.row.tipsMinor, 0);
  const gross = days.reduce((s, d) => s + d.row.grossMinor, 0);
  if (gross === 0) return null;
  const tenths = roundedDiv(BigInt(tips) * 1000n, BigInt(gross));
  const abs = tenths < 0n ? -tenths : tenths;
  return `${tenths < 0n ? '-' : ''}${abs / 10n}.${abs % 10n}`;
}

/** Weekdays (Monday 0) without any opening period; none when no opening hours are set at all. */
export function closedWeekdays(openingHours: unknown): Set<number> {
  if (!Array.isArray(openingHours)) return new Set();
  const open = new Set<number>();
  for (const p of openingHours) if (p && typeof p === 'object' && typeof p.day === 'number') open.add(p.day);
  if (open.size === 0) return new Set();
  return new Set([0, 1, 2, 3, 4, 5, 6].filter((d) => !open.has(d)));
}

/** The weekdays that occur in the days, in week order. */
export const weekdaysIn = (days: readonly Day[], order: readonly number[]) => {
  const present = new Set(days.map((d) => weekdayOf(d.row.businessDate)));
  return order.filter((w) => present.has(w));
};

/** Whether tipping is on, as the engine reads "payments.tips": on unless switched off. */
export const tipsOn = (tips: SettingsRead['payments.tips'] | undefined): boolean => tips?.enabled !== false;
