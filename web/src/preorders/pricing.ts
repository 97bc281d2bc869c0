// How a pre-order's new and changed lines are priced: with the list of the first price rule that
// matches a take-away now (the daypart in the venue's clock, over midnight too, and the customer's
// kind and group), in the venue's currency only; the master prices them the same way and refuses
// a line that differs.
import type { Daypart, PriceListsDoc, PricingBindingsDoc } from '../generated/records';
import { listDelta, listPrice, readPriceLists, type PriceList } from '../order/catalog/pricing';
import type { EditorLine } from './rules';

const minuteOf = (time: string) => (/^([01]\d|2[0-3]):[0-5]\d$/.test(time) ? Number(time.slice(0, 2)) * 60 + Number(time.slice(3)) : null);

/** The daypart in force at `time` ("HH:MM"): start at or before it and end after it; a start after the end runs over midnight. */
export function daypartAt(dayparts: readonly Daypart[], time: string): string | null {
  const now = minuteOf(time);
  if (now === null) return null;
  for (const part of dayparts) {
    const [start, end] = [minuteOf(part.start), minuteOf(part.end)];
    if (start === null || end === null) continue;
    if (start > end ? now >= start || now < end : start <= now && now < end) return part.id;
  }
  return null;
}

export type PricingSituation = { daypart: string | null; customerKind: string | null; customerGroup: string | null; orderType?: string; channel?: string };

/** The list a pre-order taken now is priced with (or an order of another type, when the situation names it); null for the menu's own prices. */
export function preOrderList(bindings: PricingBindingsDoc | null, lists: PriceListsDoc | null, venueCurrency: string | null, at: PricingSituation): PriceList | null {
  const situation: Record<string, string | null> = { orderType: at.orderType ?? 'take_away', channel: at.channel ?? 'takeaway', daypart: at.daypart, customerKind: at.customerKind, customerGroup: at.customerGroup };
  const rule = (bindings?.rules ?? []).find((r) => {
    const when = r.when;
    if (!when) return false;
    const conditions = Object.entries(when).filter(([, value]) => value !== null && value !== undefined);
    return conditions.length > 0 && conditions.every(([key, value]) => situation[key] === value);
  });
  if (!rule) return null;
  const stored = (lists?.lists ?? []).find((list) => list.id === rule.priceListId);
  if (!stored) return null;
  if (stored.currency !== undefined && stored.currency !== null && stored.currency !== venueCurrency) return null;
  return readPriceLists({ lists: [stored], version: null }).lists[0] ?? null;
}

/** A menu item as pricing needs it: its price and each option's delta by "group/option". */
export type MenuPrice = { priceMinor: number; deltas: ReadonlyMap<string, number> };

/**
 * A line as the screen shows it under `list`: a stored line left as it was keeps its stored
 * prices; any other takes the item's and its options' present prices (unchanged where the menu no
 * longer has them).
 */
export function pricedLine(line: EditorLine, menu: (brand: string, itemId: string) => MenuPrice | null, list: PriceList | null): EditorLine {
  if (line.stamped && !line.edited) return line;
  const item = menu(line.brand, line.catalogItemId);
  if (!item) return line;
  return {
    ...line,
    unitPriceMinor: listPrice({ id: line.catalogItemId, priceMinor: item.priceMinor }, list),
    modifiers: line.modifiers.map((m) => {
      const delta = item.deltas.get(`${m.groupId}/${m.modifierId}`);
      return delta === undefined ? m : { ...m, priceDeltaMinor: listDelta(line.catalogItemId, delta, list) };
    }),
  };
}

/** A quantity change: a stored line brought back to its stored quantity is as stored again. */
export function withQty(line: EditorLine, qty: number): EditorLine {
  if (line.stamped && qty === line.stamped.qty) {
    return { ...line, qty, unitPriceMinor: line.stamped.unitPriceMinor, modifiers: (line.stamped.modifiers ?? []).map((m) => ({ ...m, kind: m.kind ?? 'add' })), edited: false };
  }
  return { ...line, qty, edited: true };
}
