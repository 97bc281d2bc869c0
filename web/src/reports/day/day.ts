// The day tab's arithmetic: the tiles' figures from the day summary and the sales-by-day row.
import type { DayChargeRow, DaySummaryView, ReportDayRow } from '../../generated/records';
import { roundedDivNumber } from '../frame/rounding';

/** Everything sold on the day at item prices, open orders included. */
export const grossOf = (summary: Pick<DaySummaryView, 'revenue'>): number => summary.revenue.reduce((sum, row) => sum + row.grossMinor, 0);

/** The billed total of a closed order averaged over the closed orders, or null without any. */
export function averageCheck(row: Pick<ReportDayRow, 'closedTotalMinor' | 'ordersClosed'> | undefined): number | null {
  if (!row || row.ordersClosed <= 0) return null;
  return roundedDivNumber(row.closedTotalMinor, row.ordersClosed);
}

/** A ring of shares reads well for a few rows only. */
export const shareOffered = (rows: number): boolean => rows >= 3 && rows <= 6;

/** Each segment's width in per cent of the stacked bar; a negative amount draws none. */
export function barSegments(amounts: readonly number[]): number[] {
  const floored = amounts.map((a) => Math.max(0, a));
  const total = floored.reduce((s, a) => s + a, 0);
  return floored.map((a) => (total > 0 ? (a * 100) / total : 0));
}

export type ChargeGroup = { chargeId: string; label: string; amountMinor: number; channels: { channel: string; amountMinor: number }[] };

/** Charge rows by charge in the order first met, each keeping its first row's label. */
export function chargeGroups(rows: readonly DayChargeRow[]): ChargeGroup[] {
  const groups = new Map<string, ChargeGroup>();
  for (const row of rows) {
    let group = groups.get(row.chargeId);
    if (!group) {
      group = { chargeId: row.chargeId, label: row.label, amountMinor: 0, channels: [] };
      groups.set(row.chargeId, group);
    }
    group.amountMinor += row.amountMinor;
    group.channels.push({ channel: row.channel, amountMinor: row.amountMinor });
  }
  return [...groups.values()];
}
