// One line for a stored event, as an order's history and the event log both show it: its label (the
// event type's text, a few types split by a payload word) and its detail, parts joined by " · ".
// The payload is read as its type's record, so a member renamed in the engine fails this build.
import { loggedEvent, type EventBody } from '../platform/client';

export type Translate = (key: string, options?: Record<string, unknown>) => string;

/** What a line needs from its screen: money, payment method, station and person names, kitchen states. */
export type EventWords = {
  money: (minor: number) => string;
  method: (tender: { method: string; methodId?: string | null }) => string;
  station: (station: string) => string;
  kitchenState: (state: string) => string;
  staffName: (staffId: string) => string | undefined;
};

export type EventLine = {
  label: string;
  detail: string | null;
  approvedByStaffId: string | null;
  orderItemId: string | null;
};

type Part = string | null | undefined;
const join = (parts: Part[]): string | null => {
  const kept = parts.filter((p): p is string => typeof p === 'string' && p !== '');
  return kept.length > 0 ? kept.join(' · ') : null;
};

const keyOf = (name: string) => `corvanto.events.${name}`;
const textOr = (t: Translate, key: string, fallback: string) => {
  const text = t(key);
  return text === key ? fallback : text;
};

/** The translated name of an event type, the type itself when it has none. */
export function kindName(type: string, t: Translate): string {
  return textOr(t, keyOf(type.replaceAll('.', '_')), type);
}

// The finer label a payload word picks, for the types that have one.
function splitName(event: EventBody): string | null {
  switch (event.type) {
    case 'receipt.printed':
      return event.payload.kind === 'copy' ? 'receipt_printed_copy' : null;
    case 'order.rush_set':
      return event.payload.rush === false ? 'order_rush_cleared' : null;
    case 'order.tier_discount_set':
      return event.payload.percentBp === 0 ? 'order_tier_discount_cleared' : null;
    case 'staff.updated': {
      const change = event.payload.change;
      return change === 'created' || change === 'pin_set' || change === 'pin_cleared' ? `staff_${change}` : null;
    }
    case 'cash.moved':
      return `cash_moved_${event.payload.kind}`;
    default:
      return null;
  }
}

function labelOf(type: string, event: EventBody | null, t: Translate, words: EventWords): string {
  const split = event ? splitName(event) : null;
  const name = split === null ? kindName(type, t) : textOr(t, keyOf(split), type);
  if (event?.type !== 'staff.updated' || !event.payload.staffId) return name;
  const id = event.payload.staffId;
  return `${name} ${words.staffName(id) ?? id}`;
}

function detailOf(event: EventBody, words: EventWords): string | null {
  const { money } = words;
  switch (event.type) {
    case 'item.added': {
      const p = event.payload;
      return join([p.name ? `${p.qty}× ${p.name}` : null]);
    }
    case 'item.removed':
      return join([event.payload.name]);
    case 'item.voided':
    case 'order.voided':
    case 'order.reopened':
    case 'external_order.rejected':
    case 'external_order.cancelled':
      return join([event.payload.reason]);
    case 'ticket.fired':
      return join([words.station(event.payload.station)]);
    case 'ticket.bumped':
    case 'ticket.item_bumped':
      return join([words.kitchenState(event.payload.to)]);
    case 'tender.applied':
      return join([words.method(event.payload), money(event.payload.amountMinor)]);
    case 'tender.tip_set': {
      const p = event.payload;
      return join([`${money(p.previousMinor)} → ${money(p.amountMinor)}`, p.reason]);
    }
    case 'tender.tip_added':
      return join([money(event.payload.amountMinor)]);
    case 'refund.applied':
    case 'discount.applied':
    case 'item.comped':
    case 'order.written_off':
      return join([money(event.payload.amountMinor), event.payload.reason]);
    case 'return.applied': {
      const p = event.payload;
      return join([money(p.refunds.reduce((sum, r) => sum + r.amountMinor, 0)), p.reason]);
    }
    case 'item.qty_changed':
      return `×${event.payload.qty}`;
    case 'item.note_changed':
      return join([event.payload.note]);
    case 'tender.fiscalized':
      return join([event.payload.fiscalReceiptRef]);
    case 'tender.terminal_ref_recorded':
      return join([event.payload.terminalReceiptRef]);
    case 'order.age_verified':
      return join([`${event.payload.minimumAge}+`, event.payload.method]);
    case 'order.tier_discount_set':
      return join([event.payload.label]);
    case 'cash.moved': {
      const p = event.payload;
      return join([p.kind === 'no_sale' ? null : money(p.amountMinor), p.reason]);
    }
    case 'register.opened':
      return money(event.payload.openingFloatMinor);
    case 'register.closed':
      return money(event.payload.countedMinor);
    case 'config.updated': {
      // Only short settings carry their old and new value; a longer one is named alone.
      const { keys, values = [] } = event.payload;
      const side = (v: string | null) => (v ? v : '—');
      const one = (key: string) => {
        const change = values.find((v) => v.key === key);
        return change ? `${key} ${side(change.before)} → ${side(change.after)}` : key;
      };
      return join([keys.map(one).join(', ')]);
    }
    case 'catalog.updated':
      return join([event.payload.brand]);
    case 'device.renamed':
      return join([event.payload.previousName, event.payload.name]);
    case 'device.paired':
    case 'device.revoked':
    case 'device.forgotten':
      return join([event.payload.name]);
    case 'device.started':
      return join([event.payload.appVersion]);
    case 'shelf_label.bound': {
      const p = event.payload;
      return join([p.code, p.itemId, p.previous?.itemId ? `← ${p.previous.itemId}` : null]);
    }
    case 'shelf_label.unbound':
      return join([event.payload.code, event.payload.itemId]);
    case 'price_label.printed': {
      const p = event.payload;
      return join([String(p.labels.length), p.how === 'marked' ? 'marked' : p.sheet]);
    }
    case 'external_order.received':
      return join([event.payload.platform, event.payload.displayCode]);
    default:
      return null;
  }
}

// The approver and the line, named by the same members in many types' records.
const idIn = (payload: object, key: string): string | null => {
  const value: unknown = key in payload ? Reflect.get(payload, key) : null;
  return typeof value === 'string' && value !== '' ? value : null;
};

// A payload short of a member its record requires (a hand-edited database, say) gives no detail
// rather than taking the whole list down.
function detailOrNone(event: EventBody, words: EventWords): string | null {
  try {
    return detailOf(event, words);
  } catch {
    return null;
  }
}

/** The line of one stored event, its payload as stored; a payload that does not parse gives the label alone. */
export function eventLine(type: string, payloadText: string, t: Translate, words: EventWords): EventLine {
  const event = loggedEvent(type, payloadText);
  return {
    label: labelOf(type, event, t, words),
    detail: event ? detailOrNone(event, words) : null,
    approvedByStaffId: event ? idIn(event.payload, 'approvedByStaffId') : null,
    orderItemId: event ? idIn(event.payload, 'orderItemId') : null,
  };
}
