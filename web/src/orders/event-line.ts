// One line for a stored event: its label (the event type's text, with a few kinds split by a payload
// word) and its detail, parts joined by " · ". Used by an order's history and by the event log.
import { isObject } from '../platform/guards';
import type { Translate } from './list';

/** What the detail needs from outside the event: money, method and station names, kitchen states. */
export type EventWords = {
  money: (minor: number) => string;
  method: (method: string) => string;
  station: (station: string) => string;
  kitchenState: (state: string) => string;
};

export type EventLine = {
  label: string;
  detail: string | null;
  approvedByStaffId: string | null;
  orderItemId: string | null;
};

type Payload = Record<string, unknown>;

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : typeof value === 'number' ? String(value) : null);
const amount = (value: unknown, words: EventWords): string | null => (typeof value === 'number' ? words.money(value) : null);
const join = (parts: (string | null)[]): string | null => {
  const kept = parts.filter((p): p is string => p !== null && p !== '');
  return kept.length > 0 ? kept.join(' · ') : null;
};

// The payload word that picks a finer label, for the kinds that have one (by label key).
const SPLIT_LABELS: Record<string, (p: Payload) => string | null> = {
  receipt_printed: (p) => (p.kind === 'copy' ? 'receipt_printed_copy' : null),
  order_rush_set: (p) => (p.rush === false ? 'order_rush_cleared' : null),
  order_tier_discount_set: (p) => (p.percentBp === 0 ? 'order_tier_discount_cleared' : null),
  staff_updated: (p) => (typeof p.change === 'string' && ['created', 'pin_set', 'pin_cleared'].includes(p.change) ? `staff_${p.change}` : null),
  cash_moved: (p) => (typeof p.kind === 'string' && ['pay_in', 'drop', 'payout', 'no_sale'].includes(p.kind) ? `cash_moved_${p.kind}` : null),
};

export function eventLabelKey(type: string, payload: Payload): string {
  const base = type.replaceAll('.', '_');
  return `corvanto.events.${SPLIT_LABELS[base]?.(payload) ?? base}`;
}

function configChanges(p: Payload): string | null {
  if (!Array.isArray(p.values)) return null;
  const side = (value: unknown) => text(value) ?? '—';
  const changes = p.values.filter(isObject).map((v) => `${String(v.key)} ${side(v.before)} → ${side(v.after)}`);
  return changes.length > 0 ? changes.join(', ') : null;
}

function returnedSum(p: Payload): number | null {
  if (!Array.isArray(p.refunds)) return null;
  return p.refunds.filter(isObject).reduce((sum, r) => sum + (typeof r.amountMinor === 'number' ? r.amountMinor : 0), 0);
}

function detailOf(type: string, p: Payload, words: EventWords): string | null {
  switch (type) {
    case 'item.added':
      return join([`${typeof p.qty === 'number' ? p.qty : 1}× ${text(p.name) ?? ''}`.trim()]);
    case 'item.removed':
    case 'item.voided':
      return join([text(p.name), text(p.reason)]);
    case 'ticket.fired':
      return typeof p.station === 'string' ? words.station(p.station) : null;
    case 'ticket.bumped':
    case 'ticket.item_bumped':
      return typeof p.to === 'string' ? words.kitchenState(p.to) : null;
    case 'tender.applied':
      return join([typeof p.method === 'string' ? words.method(p.method) : null, amount(p.amountMinor, words)]);
    case 'tender.tip_set':
      return join([typeof p.previousMinor === 'number' && typeof p.amountMinor === 'number' ? `${words.money(p.previousMinor)} → ${words.money(p.amountMinor)}` : null, text(p.reason)]);
    case 'tender.tip_added':
    case 'refund.applied':
    case 'discount.applied':
    case 'discount.removed':
    case 'item.comped':
    case 'order.written_off':
      return join([amount(p.amountMinor, words), text(p.reason)]);
    case 'return.applied': {
      const sum = returnedSum(p);
      return join([sum === null ? null : words.money(sum), text(p.reason)]);
    }
    case 'item.qty_changed':
      return typeof p.qty === 'number' ? `×${p.qty}` : null;
    case 'item.note_changed':
      return text(p.note);
    case 'tender.fiscalized':
      return text(p.fiscalReceiptRef);
    case 'tender.terminal_ref_recorded':
      return text(p.terminalReceiptRef);
    case 'order.voided':
    case 'order.reopened':
    case 'external_order.rejected':
    case 'external_order.cancelled':
      return text(p.reason);
    case 'order.age_verified':
      return join([typeof p.minimumAge === 'number' ? `${p.minimumAge}+` : null, text(p.method)]);
    case 'order.tier_discount_set':
      return text(p.label);
    case 'cash.moved':
      return join([p.kind === 'no_sale' ? null : amount(p.amountMinor, words), text(p.reason)]);
    case 'register.opened':
      return amount(p.openingFloatMinor, words);
    case 'register.closed':
      return amount(p.countedMinor, words);
    case 'config.updated':
      return configChanges(p);
    case 'catalog.updated':
      return text(p.brand);
    case 'device.renamed':
      return join([text(p.previousName), text(p.name)]);
    case 'shelf_label.bound':
      return join([text(p.code), text(p.itemId), isObject(p.previous) && text(p.previous.itemId) !== null ? `← ${String(p.previous.itemId)}` : null]);
    case 'shelf_label.unbound':
      return join([text(p.code), text(p.itemId)]);
    case 'price_label.printed':
      return join([Array.isArray(p.labels) ? String(p.labels.length) : null, p.how === 'marked' ? 'marked' : text(p.sheet)]);
    case 'device.paired':
    case 'device.revoked':
    case 'device.forgotten':
      return text(p.name);
    case 'device.started':
      return text(p.appVersion);
    case 'external_order.received':
      return join([text(p.platform), text(p.displayCode)]);
    default:
      return null;
  }
}

/** The line of one stored event; a type without a text of its own is shown as the type. */
export function eventLine(type: string, payload: unknown, t: Translate, words: EventWords): EventLine {
  const p: Payload = isObject(payload) ? payload : {};
  const key = eventLabelKey(type, p);
  const label = t(key);
  return {
    label: label === key ? type : label,
    detail: detailOf(type, p, words),
    approvedByStaffId: text(p.approvedByStaffId),
    orderItemId: text(p.orderItemId),
  };
}
