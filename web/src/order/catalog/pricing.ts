// Prices as the order's price list sets them, and measured amounts. The till sends the price it
// shows, and the master refuses one that differs from its own, so these follow the master's rules
// to the minor unit: half up, never below zero, integer arithmetic only.
import type { PriceListsDoc } from '../../generated/records';
import type { CatalogItem } from './catalog';

export type PriceList = { id: string; name: string; prices: Record<string, number>; adjustBp: number };
export type PriceLists = { version: string | null; lists: PriceList[] };

const FULL_BP = 10_000n;

/** round-half-up(amount × (10,000 + adjustBp) ÷ 10,000), never below zero. */
export function adjustedPrice(amount: number, adjustBp: number): number {
  const scaled = BigInt(amount) * (FULL_BP + BigInt(adjustBp));
  if (scaled <= 0n) return 0;
  return Number((scaled + FULL_BP / 2n) / FULL_BP);
}

/** The item's price under the list: its own list price, else the catalog price adjusted. */
export function listPrice(item: Pick<CatalogItem, 'id' | 'priceMinor'>, list: PriceList | null): number {
  if (!list) return item.priceMinor;
  const own = list.prices[item.id];
  if (own !== undefined) return own;
  return list.adjustBp !== 0 ? adjustedPrice(item.priceMinor, list.adjustBp) : item.priceMinor;
}

/** An option's delta: kept when the item has its own list price; a lowering option counts 0 under an adjustment. */
export function listDelta(itemId: string, delta: number, list: PriceList | null): number {
  if (!list || list.prices[itemId] !== undefined || list.adjustBp === 0) return delta;
  return delta < 0 ? 0 : adjustedPrice(delta, list.adjustBp);
}

/** The item as the order sees it: price and option deltas under its list. */
export function pricedItem(item: CatalogItem, list: PriceList | null): CatalogItem {
  if (!list) return item;
  return {
    ...item,
    priceMinor: listPrice(item, list),
    modifications: item.modifications.map((g) => ({
      ...g,
      options: g.options.map((o) => ({ ...o, priceDeltaMinor: listDelta(item.id, o.priceDeltaMinor, list) })),
    })),
  };
}

/** "catalog.priceLists" as the engine reads it (null when nothing usable is stored): no lists. */
export function readPriceLists(doc: PriceListsDoc | null | undefined): PriceLists {
  const lists = (doc?.lists ?? []).map((list) => ({ id: list.id, name: list.name || list.id, prices: list.prices ?? {}, adjustBp: list.adjustBp ?? 0 }));
  return { version: doc?.version ?? null, lists };
}

export const findList = (lists: PriceLists, id: string | null | undefined): PriceList | null =>
  (id ? lists.lists.find((l) => l.id === id) : undefined) ?? null;

/** round-half-up(qtyMilli × unit price ÷ (1,000 × basis)). */
export function measuredTotal(qtyMilli: number, unitPriceMinor: number, priceBasis = 1): number {
  const divisor = 1000n * BigInt(Math.max(1, priceBasis));
  return Number((BigInt(qtyMilli) * BigInt(unitPriceMinor) * 2n + divisor) / (2n * divisor));
}

/** A typed amount ("1.5", "0,250") in thousandths; null when it is not a number with at most three decimals. */
export function parseMeasure(text: string, separator = '.'): number | null {
  const plain = text.trim().split(separator).join('.').replace(',', '.');
  const match = /^(\d*)(?:\.(\d{0,3}))?$/.exec(plain);
  if (!match || (match[1] === '' && (match[2] ?? '') === '')) return null;
  const value = Number(match[1] || '0') * 1000 + Number((match[2] ?? '').padEnd(3, '0'));
  return Number.isSafeInteger(value) ? value : null;
}

/** Thousandths written with a point and without trailing zeros: 1234 → "1.234", 1500 → "1.5". */
export function formatMeasure(milli: number): string {
  const whole = Math.trunc(milli / 1000);
  const fraction = String(Math.abs(milli % 1000)).padStart(3, '0').replace(/0+$/, '');
  return fraction ? `${whole}.${fraction}` : String(whole);
}
