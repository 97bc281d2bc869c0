// Small tickets for the kitchen's tests: only what a case names differs from a plain new line.
import type { KdsTicketItemView, KdsTicketView } from '../generated/records';

export function line(id: string, over: Partial<KdsTicketItemView> = {}): KdsTicketItemView {
  return {
    orderItemId: id, catalogItemId: id.replace(/\d+$/, ''), name: id, qty: 1, qtyMilli: 1000, measure: null, note: null,
    status: 'pending', kitchenState: 'new', toGo: false, brand: 'main', holdMinutes: null, modifiers: [], ...over,
  };
}

export function ticket(id: string, items: KdsTicketItemView[], over: Partial<KdsTicketView> = {}): KdsTicketView {
  return {
    id, orderId: `o-${id}`, station: 'hot', status: 'new', course: null, firedAt: '2026-03-14T12:00:00Z', startedAt: null,
    readyAt: null, servedAt: null, tableId: null, tabName: null, orderType: 'dine_in', source: 'pos', orderNumber: 1,
    platform: null, customerName: null, acceptedAt: null, prepTimeMinutes: null, scheduledFor: null, prepLeadMinutes: null,
    typeChangedFrom: null, recalledAt: null, rushAt: null, nextCourse: null, flags: [], note: null, customerNote: null,
    items, ...over,
  };
}

export const at = (hhmm: string) => Date.parse(`2026-03-14T${hhmm}:00Z`);
