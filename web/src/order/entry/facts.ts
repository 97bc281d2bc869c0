// The product facts of an item's details: the section it is sold under, its tax rate as the venue
// charges it, its selling hours, what it costs and earns, and its packaging by name.
import type { TaxRate } from '../../generated/records';
import type { CatalogBrand, CatalogItem, CatalogSection, LocalText } from '../catalog/catalog';
import type { SellingWindow } from '../catalog/selling-hours';

export type { TaxRate };
export { paysVat } from '../../venue/legal';

/** What the details say of tax: the venue pays none, or the item's rate (and its to-go rate when different). */
export type TaxFact = { kind: 'none' } | { kind: 'rate'; name: string; percent: string; toGoPercent: string | null };

/** 2000 basis points → "20", 550 → "5.5". */
const percentOf = (bp: number) => String(bp / 100);

/** The item's rate (its own, else the venue's default); null when neither names a rate the venue has. */
export function taxFact(itemRate: string | null, rates: readonly TaxRate[], defaultId: string | null, vatPayer: boolean): TaxFact | null {
  if (!vatPayer) return { kind: 'none' };
  const id = itemRate ?? defaultId;
  const rate = id ? rates.find((r) => r.id === id) : undefined;
  if (!rate) return null;
  return {
    kind: 'rate',
    name: rate.name || rate.id,
    percent: percentOf(rate.bp),
    toGoPercent: rate.toGoBp !== null && rate.toGoBp !== rate.bp ? percentOf(rate.toGoBp) : null,
  };
}

/** The title of the top-level section of the brand that holds the item, at any depth. */
export function categoryOf(brands: readonly CatalogBrand[], brand: string, itemId: string): LocalText | null {
  const holds = (section: CatalogSection): boolean => section.items.some((i) => i.id === itemId) || section.sections.some(holds);
  return brands.find((b) => b.brand === brand)?.sections.find(holds)?.title ?? null;
}

const MONDAY = Date.UTC(2024, 0, 1);
const clock = (minute: number) => `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;

/** One line per window, Monday first: "Mon 11:00–15:00". */
export function sellingHoursLines(windows: readonly SellingWindow[], language: string): string[] {
  const day = new Intl.DateTimeFormat(language, { weekday: 'short', timeZone: 'UTC' });
  return [...windows]
    .sort((a, b) => a.day - b.day || a.open - b.open)
    .map((w) => `${day.format(new Date(MONDAY + w.day * 86_400_000))} ${clock(w.open)}–${clock(w.close)}`);
}

/** Cost and margin at the item's price; the margin's share of the price in tenths of a per cent, none at price 0. */
export type CostFact = { costMinor: number; marginMinor: number; marginTenths: number | null };

export function costFact(priceMinor: number, costMinor: number | null): CostFact | null {
  if (costMinor === null) return null;
  const marginMinor = priceMinor - costMinor;
  // Rounded half away from zero, in whole numbers only: 500 of 800 is 625 tenths.
  const tenths = priceMinor > 0 ? Math.sign(marginMinor) * Math.round((Math.abs(marginMinor) * 1000) / priceMinor) : null;
  return { costMinor, marginMinor, marginTenths: tenths === 0 ? 0 : tenths };
}

/** 625 → "62.5", -50 → "-5", 0 → "0". */
export const tenthsText = (tenths: number) => (tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1));

/** The packaging an item brings, each named by the brand's item when there is one, else by its id. */
export function packagingNames(item: CatalogItem, items: readonly CatalogItem[], name: (i: CatalogItem) => string): string[] {
  return item.packagingItems.map((need) => {
    const found = items.find((i) => i.id === need.itemId);
    return `${need.qty} × ${found ? name(found) : need.itemId}`;
  });
}
