// What one part of a bill split into shares is a share of: its place among the parts, whether the
// parts are even, and the whole order's lines, so that a guest holding part 1 of 3 sees what the
// three parts paid for. The guest's display and the receipt say it in the same way.
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { OrderListRow, OrderView } from '../generated/records';

export type ShareOf = {
  /** The whole order's number, without the part's suffix. */
  number: number | null;
  n: number;
  of: number;
  even: boolean;
  lines: { name: string; qty: number; qtyMilli: number; measure: string | null }[];
};

export const isShare = (order: Pick<OrderView, 'items' | 'parentOrderId'>) =>
  order.parentOrderId !== null && order.items.some((l) => l.source === 'share' && l.status !== 'voided');

/** The share's facts, from the whole order and the parts of it (the part itself among them). */
export function shareOf(order: OrderView, whole: OrderView | null, parts: Pick<OrderListRow, 'id' | 'totalMinor'>[]): ShareOf | null {
  if (!isShare(order)) return null;
  const at = parts.findIndex((p) => p.id === order.id);
  const totals = parts.map((p) => p.totalMinor);
  return {
    number: whole?.orderNumber ?? order.orderNumber,
    n: at >= 0 ? at + 1 : (order.orderNumberSuffix ?? 1),
    of: Math.max(parts.length, at + 1, 1),
    // Even parts differ by at most the one minor unit an even division leaves over.
    even: parts.length > 1 && Math.max(...totals) - Math.min(...totals) <= 1,
    lines: (whole?.items ?? [])
      .filter((l) => l.status !== 'voided')
      .map((l) => ({ name: l.name, qty: l.qty, qtyMilli: l.qtyMilli, measure: l.measure ?? null })),
  };
}

const PART_KEYS = {
  screen: { part: 'corvanto.split.share_part', even: 'corvanto.split.share_part_even' },
  receipt: { part: 'receipt.share_part', even: 'receipt.share_part_even' },
};

/** "1 of 3 · even split", or "2 of 3" for parts of other amounts, in the screen's or the receipt's texts. */
export function sharePartText(share: ShareOf, t: (key: string, values?: Record<string, unknown>) => string, where: keyof typeof PART_KEYS): string {
  return t(PART_KEYS[where][share.even ? 'even' : 'part'], { n: share.n, of: share.of });
}

/** A line of the whole order as its quantity and name: "2× Soup", "1.25 kg Cheese". */
export function shareLineText(line: ShareOf['lines'][number], times = '× '): string {
  if (line.measure !== null) return `${(line.qtyMilli / 1000).toFixed(3).replace(/\.?0+$/, '')} ${line.measure} ${line.name}`;
  return `${line.qty}${times}${line.name}`;
}

/** The parts of the split the part belongs to, in their order. The day's list is read rather than
 * the family itself, since the guest's display may read orders but not their families. */
async function partsOf(order: OrderView): Promise<OrderListRow[]> {
  const day = await commands.listOrders({ businessDate: order.businessDate, openOnly: false });
  if (day.status !== 'ok') return [];
  return day.data
    .filter((o) => o.parentOrderId === order.parentOrderId && o.status !== 'unsplit')
    .sort((a, b) => (a.orderNumberSuffix ?? 0) - (b.orderNumberSuffix ?? 0) || (a.id < b.id ? -1 : 1));
}

export async function readShareOf(order: OrderView): Promise<ShareOf | null> {
  if (!isShare(order) || order.parentOrderId === null) return null;
  const [whole, parts] = await Promise.all([commands.getOrder({ orderId: order.parentOrderId }), partsOf(order)]);
  return shareOf(order, whole.status === 'ok' ? whole.data : null, parts);
}

/** The share facts of the shown order, read once for each order shown; null for any other order. */
export function useShareOf(order: OrderView | null): ShareOf | null {
  const [read, setRead] = useState<{ orderId: string; share: ShareOf | null } | null>(null);
  const shared = order !== null && isShare(order);
  const orderId = order?.id ?? null;
  useEffect(() => {
    if (!shared || order === null) return;
    let live = true;
    readShareOf(order).then(
      (share) => live && setRead({ orderId: order.id, share }),
      () => undefined,
    );
    return () => {
      live = false;
    };
    // Once per order: the whole order's lines and the parts stay as the split made them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [orderId, shared]);
  return shared && read?.orderId === orderId ? read.share : null;
}
