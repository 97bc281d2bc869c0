// How an order is named on the till: its number (with the suffix of a split-off order), or the
// tail of its id while the master has given it no number.
import type { OrderView } from '../generated/records';

export function orderLabel(order: Pick<OrderView, 'id' | 'orderNumber' | 'orderNumberSuffix'>): string {
  if (order.orderNumber === null) return `#${order.id.replaceAll('-', '').slice(-6).toUpperCase()}`;
  return order.orderNumberSuffix === null ? String(order.orderNumber) : `${order.orderNumber}-${order.orderNumberSuffix}`;
}
