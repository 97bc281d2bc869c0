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

/** The revenue rows passing the brand and channel filters ("__all__" passes every one). */
export const filterRevenue = <R extends { brand: string; channel: string }>(rows: readonly R[], brand: string, channel: string): R[] =>
  rows.filter((r) => (brand === '__all__' || r.brand === brand) && (channel === '__all__' || r.channel === channel));

/** A chart colour (0 to 4) per key by its place in the configured list; keys the list lacks
 *  follow it in sorted order. */
export function colourIndex(configured: readonly string[], keys: readonly string[]): Map<string, number> {
  const order = [...configured, ...[...new Set(keys)].filter((k) => !configured.includes(k)).sort()];
  return new Map(order.map((k, i) => [k, i % 5]));
}

/** The venue's brands crossed with its channels, as colour keys "brand|channel". */
export const brandChannelKeys = (brands: readonly string[], channels: readonly string[]) => brands.flatMap((b) => channels.map((c) => `${b}|${c}`));

/** Of the deposits applied to collected orders, what was later refunded: the applied amount less
 *  what the payment mix still counts as paid by deposit, never below 0; 0 when the mix is unread. */
export function depositsRefunded(appliedMinor: number, payments: readonly { method: string; amountMinor: number }[] | null): number {
  if (!payments) return 0;
  const kept = payments.filter((p) => p.method === 'deposit').reduce((s, p) => s + p.amountMinor, 0);
  return Math.max(0, appliedMinor - kept);
}

/** Units adjusted by hand, a gain written with its plus sign. */
export const signedUnits = (units: number) => (units > 0 ? `+${units}` : String(units));
