// What the guest's display lists of an order, as amounts that add up to the total it asks for:
// every line that is not voided at its own total, a comped line taken back off under it, each
// discount of a line under that line, the order's discounts and its charges below the lines.
// The parts of a bill shared out in a split stand as one row, however many tax groups they span.
import type { DiscountView, OrderChargeView, OrderItemView, OrderView } from '../generated/records';

export type GuestAdjustment = { id: string; kind: 'comp' } | { id: string; kind: 'discount'; discount: DiscountView };
export type GuestLine =
  | { kind: 'item'; item: OrderItemView; amountMinor: number; adjustments: { adjustment: GuestAdjustment; amountMinor: number }[] }
  | { kind: 'share'; id: string; name: string; amountMinor: number };
export type GuestRows = { lines: GuestLine[]; orderDiscounts: DiscountView[]; charges: OrderChargeView[] };

export function guestRows(order: Pick<OrderView, 'items' | 'discounts' | 'charges'>): GuestRows {
  const lines: GuestLine[] = [];
  let share: Extract<GuestLine, { kind: 'share' }> | null = null;
  for (const item of order.items) {
    if (item.status === 'voided') continue;
    if (item.source === 'share') {
      if (share) share.amountMinor += item.lineTotalMinor;
      else lines.push((share = { kind: 'share', id: item.id, name: item.name, amountMinor: item.lineTotalMinor }));
      continue;
    }
    // The total leaves out a comped line and the discounts on it, so the guest sees both go.
    const adjustments =
      item.status === 'comped'
        ? [{ adjustment: { id: `comp:${item.id}`, kind: 'comp' as const }, amountMinor: -item.lineTotalMinor }]
        : order.discounts
            .filter((d) => d.orderItemId === item.id)
            .map((d) => ({ adjustment: { id: d.id, kind: 'discount' as const, discount: d }, amountMinor: -d.amountMinor }));
    lines.push({ kind: 'item', item, amountMinor: item.lineTotalMinor, adjustments });
  }
  return {
    lines,
    orderDiscounts: order.discounts.filter((d) => d.orderItemId === null),
    charges: order.charges.filter((c) => !c.removed),
  };
}

/** A charge as the guest sees it added: a discount-kind charge takes off. */
export const chargeEffect = (charge: OrderChargeView) => (charge.kind === 'discount' ? -Math.abs(charge.amountMinor) : charge.amountMinor);

/** What the shown rows come to. */
export function guestSum(rows: GuestRows): number {
  let sum = 0;
  for (const line of rows.lines) {
    sum += line.amountMinor;
    if (line.kind === 'item') for (const a of line.adjustments) sum += a.amountMinor;
  }
  for (const d of rows.orderDiscounts) sum -= d.amountMinor;
  for (const c of rows.charges) sum += chargeEffect(c);
  return sum;
}
