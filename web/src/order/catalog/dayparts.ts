// Which price list a sale takes now: the list of the first price rule that matches its situation
// (the daypart in the venue's clock, over midnight too, the order's type and channel, and the
// customer's kind and group), in the venue's currency only. Pre-orders, the kiosk, the handheld's
// price check and the shelf labels all price by it; the master prices the same way.
import type { Daypart, PriceListsDoc, PricingBindingsDoc } from '../../generated/records';
import { readPriceLists, type PriceList } from './pricing';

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
