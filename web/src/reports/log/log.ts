// The log tab's rules: what a filter change asks the event log for, and each event's label and
// detail as read from its payload.
import type { EventLogRow } from '../../generated/records';
import { isObject } from '../../platform/guards';
import type { DateRange } from '../frame/ranges';

export const ANY = '__any__';
export const SYSTEM_ACTORS: readonly string[] = ['system'];

export type LogFilters = { range: DateRange; kind: string; actor: string; query: string };

/** The event log's and the kind counts' arguments; "All time" sends no dates. */
export function logRequest(f: LogFilters) {
  const all = f.range.preset === 'all';
  const query = f.query.trim();
  const base = { from: all ? null : (f.range.from ?? null), to: all ? null : (f.range.to ?? null), actorStaffId: f.actor === ANY ? null : f.actor, query: query === '' ? null : query };
  return { log: { ...base, types: f.kind === ANY ? [] : [f.kind] }, counts: base };
}

export type Translate = (key: string, options?: Record<string, unknown>) => string;
export type Describe = { t: Translate; money: (minor: number) => string; staffName: (id: string) => string | undefined; methodLabel: (id: string) => string | undefined };

type Payload = Record<string, unknown>;

export function payloadOf(text: string): Payload {
  try {
    const value: unknown = JSON.parse(text);
    return isObject(value) && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

const str = (p: Payload, key: string): string | null => {
  const v = p[key];
  return typeof v === 'string' && v !== '' ? v : null;
};
const num = (p: Payload, key: string): number | null => {
  const v = p[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
};

/** The translated name of an event kind, the kind itself when there is none. */
export function kindName(kind: string, t: Translate): string {
  const key = `corvanto.events.${kind.replace(/\./g, '_')}`;
  const text = t(key);
  return text === key ? kind : text;
}

const label = (t: Translate, key: string) => t(`corvanto.events.${key}`);

/** An event's label and its detail (the parts joined by " · "; null without any). */
export function describe(row: Pick<EventLogRow, 'eventType' | 'payload'>, d: Describe): { label: string; detail: string | null } {
  const p = payloadOf(row.payload);
  const { t, money } = d;
  const amount = (key = 'amountMinor') => {
    const v = num(p, key);
    return v === null ? null : money(v);
  };
  const kind = row.eventType;
  let name = kindName(kind, t);
  let parts: (string | null)[] = [];
  switch (kind) {
    case 'receipt.printed':
      name = label(t, p.kind === 'copy' ? 'receipt_printed_copy' : 'receipt_printed');
      break;
    case 'item.added': {
      const item = str(p, 'name');
      parts = item ? [`${num(p, 'qty') ?? 1}× ${item}`] : [];
      break;
    }
    case 'item.removed':
    case 'item.voided':
      parts = [str(p, 'name'), str(p, 'reason')];
      break;
    case 'ticket.fired':
      parts = [str(p, 'station')];
      break;
    case 'order.rush_set':
      if (p.rush === false) name = label(t, 'order_rush_cleared');
      break;
    case 'order.tier_discount_set':
      if (p.percentBp === 0) name = label(t, 'order_tier_discount_cleared');
      parts = [str(p, 'label')];
      break;
    case 'ticket.bumped':
    case 'ticket.item_bumped': {
      const to = str(p, 'to');
      parts = [to ? kitchenState(to, t) : null];
      break;
    }
    case 'tender.applied': {
      const id = str(p, 'methodId') ?? str(p, 'method');
      parts = [id ? (d.methodLabel(id) ?? id) : null, amount()];
      break;
    }
    case 'tender.tip_set': {
      const before = num(p, 'previousMinor');
      const after = num(p, 'amountMinor');
      parts = [before !== null && after !== null ? `${money(before)} → ${money(after)}` : null, str(p, 'reason')];
      break;
    }
    case 'tender.tip_added':
    case 'refund.applied':
    case 'discount.applied':
    case 'discount.removed':
    case 'item.comped':
    case 'order.written_off':
      parts = [amount(), str(p, 'reason')];
      break;
    case 'return.applied': {
      const refunds = Array.isArray(p.refunds) ? p.refunds : [];
      const numbers = refunds.flatMap((r: unknown) => {
        const v = isObject(r) ? r.amountMinor : null;
        return typeof v === 'number' ? [v] : [];
      });
      parts = [numbers.length > 0 ? money(numbers.reduce((s, v) => s + v, 0)) : null, str(p, 'reason')];
      break;
    }
    case 'item.qty_changed': {
      const qty = num(p, 'qty');
      parts = [qty === null ? null : `×${qty}`];
      break;
    }
    case 'item.note_changed':
      parts = [str(p, 'note')];
      break;
    case 'tender.fiscalized':
      parts = [str(p, 'fiscalReceiptRef')];
      break;
    case 'tender.terminal_ref_recorded':
      parts = [str(p, 'terminalReceiptRef')];
      break;
    case 'staff.updated': {
      const change = str(p, 'change');
      if (change === 'created' || change === 'pin_set' || change === 'pin_cleared') name = label(t, `staff_${change}`);
      const id = str(p, 'staffId');
      const who = id ? (d.staffName(id) ?? id) : null;
      if (who) name = `${name} ${who}`;
      break;
    }
    case 'order.voided':
    case 'order.reopened':
      parts = [str(p, 'reason')];
      break;
    case 'order.age_verified': {
      const age = num(p, 'minimumAge');
      parts = [age === null ? null : `${age}+`, str(p, 'method')];
      break;
    }
    case 'cash.moved': {
      const move = str(p, 'kind');
      if (move === 'pay_in' || move === 'drop' || move === 'payout' || move === 'no_sale') name = label(t, `cash_moved_${move}`);
      parts = [move === 'no_sale' ? null : amount(), str(p, 'reason')];
      break;
    }
    case 'register.opened':
      parts = [amount('openingFloatMinor')];
      break;
    case 'register.closed':
      parts = [amount('countedMinor')];
      break;
    case 'config.updated': {
      const keys = Array.isArray(p.keys) ? p.keys.filter((k): k is string => typeof k === 'string') : [];
      // Only short settings carry their old and new value; a longer one is named alone.
      const values = Array.isArray(p.values) ? p.values.filter((v: unknown): v is Payload => isObject(v) && typeof v.key === 'string') : [];
      const side = (v: unknown) => (typeof v === 'string' && v !== '' ? v : '—');
      const one = (key: string) => {
        const c = values.find((v) => v.key === key);
        const text = (v: unknown) => v === null || v === undefined || typeof v === 'string';
        return c && text(c.before) && typeof c.after === 'string' ? `${key} ${side(c.before)} → ${side(c.after)}` : key;
      };
      parts = [keys.length > 0 ? keys.map(one).join(', ') : null];
      break;
    }
    case 'catalog.updated':
      parts = [str(p, 'brand')];
      break;
    case 'device.renamed':
      parts = [str(p, 'previousName'), str(p, 'name')];
      break;
    case 'shelf_label.bound': {
      const previous = isObject(p.previous) ? p.previous : null;
      const replaced = previous ? str(previous, 'itemId') : null;
      parts = [str(p, 'code'), str(p, 'itemId'), replaced ? `← ${replaced}` : null];
      break;
    }
    case 'shelf_label.unbound':
      parts = [str(p, 'code'), str(p, 'itemId')];
      break;
    case 'price_label.printed': {
      const labels = Array.isArray(p.labels) ? p.labels.length : null;
      parts = [labels === null ? null : String(labels), p.how === 'marked' ? 'marked' : str(p, 'sheet')];
      break;
    }
    case 'device.paired':
    case 'device.revoked':
    case 'device.forgotten':
      parts = [str(p, 'name')];
      break;
    case 'device.started':
      parts = [str(p, 'appVersion')];
      break;
    case 'external_order.received':
      parts = [str(p, 'platform'), str(p, 'displayCode')];
      break;
    case 'external_order.rejected':
    case 'external_order.cancelled':
      parts = [str(p, 'reason')];
      break;
    default:
      break;
  }
  const kept = parts.filter((x): x is string => x !== null && x !== '');
  return { label: name, detail: kept.length > 0 ? kept.join(' · ') : null };
}

function kitchenState(state: string, t: Translate): string {
  const key = state === 'served' ? 'corvanto.kds.served' : `corvanto.kds.lane.${state}`;
  const text = t(key);
  return text === key ? state : text;
}

/** The acting person: a system actor's label, else the stored name, else the id. */
export function actorOf(row: Pick<EventLogRow, 'actorStaffId' | 'actorName'>, t: Translate): string {
  if (SYSTEM_ACTORS.includes(row.actorStaffId)) return t('corvanto.event_log.system_actor');
  return row.actorName ?? row.actorStaffId;
}

/** The payload written out indented by two spaces, the stored text when it does not parse. */
export function rawPayload(text: string): string {
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return text;
  }
}
