// What returned goods were paid and where the money goes back: each line's share of the order's
// discounts, the suggested refund, its allocation over the order's payments (newest first) and the
// cash hand-back of each refund. Amounts are integer minor units.
import { roundCash, type CashRounding } from '../format/money';
import type { DiscountView, OrderItemView, TenderView } from '../generated/records';

type PricedLine = Pick<OrderItemView, 'id' | 'status' | 'lineTotalMinor'>;

/** a × b ÷ c, halves up, for non-negative figures. */
const share = (a: number, b: number, c: number) => (c === 0 ? 0 : Math.floor((2 * a * b + c) / (2 * c)));

const counts = (line: { status: string }) => line.status !== 'voided' && line.status !== 'comped';

/**
 * Each line's total less its own discounts (not below 0), less its proportional share of the
 * order discounts (up to the lines' sum); rounding is settled on the first line of the largest value.
 */
export function paidPerLine(lines: readonly PricedLine[], discounts: readonly Pick<DiscountView, 'orderItemId' | 'amountMinor'>[]): Map<string, number> {
  const net = lines.filter(counts).map((line) => {
    const own = discounts.filter((d) => d.orderItemId === line.id).reduce((sum, d) => sum + d.amountMinor, 0);
    return { id: line.id, value: Math.max(0, line.lineTotalMinor - own) };
  });
  const sum = net.reduce((s, l) => s + l.value, 0);
  const orderDiscount = Math.min(sum, discounts.filter((d) => d.orderItemId === null).reduce((s, d) => s + d.amountMinor, 0));
  const shares = net.map((l) => share(orderDiscount, l.value, sum));
  if (net.length > 0) {
    const largest = net.reduce((best, l, i) => (l.value > (net[best]?.value ?? -1) ? i : best), 0);
    shares[largest] = (shares[largest] ?? 0) + orderDiscount - shares.reduce((s, x) => s + x, 0);
  }
  return new Map(net.map((l, i) => [l.id, l.value - (shares[i] ?? 0)]));
}

export type Returning = { orderItemId: string; qtyMilli: number; soldMilli: number };

export function suggestedRefund(paid: Map<string, number>, returning: readonly Returning[]): number {
  return returning.reduce((sum, r) => sum + (r.qtyMilli > 0 ? share(paid.get(r.orderItemId) ?? 0, r.qtyMilli, r.soldMilli) : 0), 0);
}

export const refundableOf = (tender: Pick<TenderView, 'amountMinor' | 'changeMinor' | 'refundedMinor'>) =>
  Math.max(0, tender.amountMinor - tender.changeMinor - tender.refundedMinor);

type Payment = Pick<TenderView, 'id' | 'method' | 'amountMinor' | 'changeMinor' | 'refundedMinor' | 'createdAt'>;

/** What the order's own payments can still give back (platform payments are settled by the platform). */
export const refundableTotal = (payments: readonly Payment[]) =>
  payments.filter((p) => p.method !== 'platform').reduce((sum, p) => sum + refundableOf(p), 0);

export type Allocation = { refunds: { originalTenderId: string; method: string; amountMinor: number; refundable: number }[]; short: number };

/** The amount over the payments, newest first, each up to what it can still give back. */
export function allocate(amount: number, payments: readonly Payment[]): Allocation {
  const newestFirst = payments
    .map((p, at) => ({ p, at }))
    .filter(({ p }) => p.method !== 'platform')
    .sort((a, b) => (a.p.createdAt === b.p.createdAt ? b.at - a.at : a.p.createdAt < b.p.createdAt ? 1 : -1));
  let left = Math.max(0, amount);
  const refunds: Allocation['refunds'] = [];
  for (const { p } of newestFirst) {
    const refundable = refundableOf(p);
    const taken = Math.min(left, refundable);
    if (taken <= 0) continue;
    refunds.push({ originalTenderId: p.id, method: p.method, amountMinor: taken, refundable });
    left -= taken;
  }
  return { refunds, short: left };
}

export type ReturnHandBack = { total: number; impossible: boolean };

/** Cash refunds round to the venue's step; one that rounds to nothing or beyond its payment blocks the return. */
export function returnHandBack(allocation: Allocation, rounding: CashRounding): ReturnHandBack {
  let total = 0;
  let impossible = false;
  for (const refund of allocation.refunds) {
    const back = refund.method === 'cash' ? roundCash(refund.amountMinor, rounding) : refund.amountMinor;
    if (back <= 0 || back > refund.refundable) impossible = true;
    total += back;
  }
  return { total, impossible };
}
