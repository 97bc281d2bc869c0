// The whole-number quantity a line or the next addition may take, and the amount a line shows
// while a changed quantity waits for the master.
import type { OrderItemView } from '../generated/records';

export const QTY_MAX = 9999;

export function isValidQty(text: string): boolean {
  if (!/^[0-9]{1,4}$/.test(text)) return false;
  const qty = Number(text);
  return qty >= 1 && qty <= QTY_MAX;
}

/**
 * The amount of a line at the quantity shown: scaled when the stored total divides evenly by the
 * stored quantity, else the stored total, marked as not matching the quantity shown.
 */
export function shownAmount(line: Pick<OrderItemView, 'qty' | 'lineTotalMinor'>, shownQty: number): { minor: number; exact: boolean } {
  if (line.qty > 0 && line.lineTotalMinor % line.qty === 0) return { minor: (line.lineTotalMinor / line.qty) * shownQty, exact: true };
  return { minor: line.lineTotalMinor, exact: false };
}
