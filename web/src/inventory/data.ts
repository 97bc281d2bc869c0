// What the stock pages read: the stock list once, each brand's catalog once, the switches and
// the delivery fields, all in one go, and the date of the venue's calendar.
import { commands } from '../generated/bindings';
import type { StockUnitView } from '../generated/records';
import { readSettingOrNull, readSettings } from '../platform/client';
import { unwrapResult } from '../platform/settings';
import { DEFAULT_BRAND } from '../order/catalog/catalog';
import { readShelfCatalog, type ShelfItem } from './derive';

export type Switches = { inventory: boolean; locations: boolean; recipes: boolean; fields: string[]; places: string[]; costing: boolean; country: string | null; catalogMeasures: unknown };

export type Shelf = { units: StockUnitView[]; items: ShelfItem[]; brands: string[]; switches: Switches };

export async function readSwitches(): Promise<Switches> {
  const read = await readSettings(['inventory.enabled', 'inventory.locations', 'inventory.recipes', 'inventory.fields', 'inventory.locationList', 'costing.enabled', 'venue.country']);
  return {
    inventory: read['inventory.enabled'] === true,
    locations: read['inventory.locations'] === true,
    recipes: read['inventory.recipes'] === true,
    fields: read['inventory.fields'] ?? [],
    places: read['inventory.locationList'] ?? [],
    costing: read['costing.enabled'] === true,
    country: read['venue.country']?.trim() || null,
    catalogMeasures: null,
  };
}

/** The venue's brands ("brands") as the engine read them; the default brand when none is listed. */
export async function readBrandSlugs(): Promise<string[]> {
  const slugs = (await readSettingOrNull('brands'))?.map((b) => b.slug) ?? [];
  return slugs.length > 0 ? slugs : [DEFAULT_BRAND];
}

/** Every brand's catalog items; a brand whose catalog cannot be read is left out. */
export async function readCatalogItems(brands: readonly string[]): Promise<ShelfItem[]> {
  const read = await Promise.all(brands.map(async (brand) => {
    try {
      const answer = await commands.getCatalog({ brand });
      return answer.status === 'ok' && answer.data ? readShelfCatalog(brand, JSON.parse(answer.data)) : [];
    } catch {
      return [];
    }
  }));
  return read.flat();
}

export async function readStock(): Promise<StockUnitView[]> {
  return unwrapResult(await commands.inventoryStock());
}

// The brands the last shelf read found. The next read asks their catalogs beside the brands, not
// after them (a round trip and its wait behind the other reads); a brand added since is read once
// the brands answer, and a catalog read for a brand gone since is dropped.
let lastBrands: readonly string[] = [];

export async function readShelf(): Promise<Shelf> {
  const early = new Map(lastBrands.map((brand) => [brand, readCatalogItems([brand])]));
  const catalog = readBrandSlugs().then(async (brands) => {
    lastBrands = brands;
    const items = await Promise.all(brands.map((brand) => early.get(brand) ?? readCatalogItems([brand])));
    return { brands, items: items.flat() };
  });
  const [units, { brands, items }, switches] = await Promise.all([readStock(), catalog, readSwitches()]);
  return { units, brands, items, switches };
}

/**
 * A read begun at once and handed to the first ask for it, later asks reading afresh: a page begins
 * its reads in its first render rather than after its commit and effects, which wait for the
 * route's own render.
 */
export function readBegunNow<T>(read: () => Promise<T>): () => Promise<T> {
  let begun: Promise<T> | null = read();
  // Its failure is the first asker's to hear; until it asks, the read is not left unheard.
  begun.catch(() => undefined);
  return () => {
    const answer = begun ?? read();
    begun = null;
    return answer;
  };
}

/** Today on this device's calendar, "YYYY-MM-DD". */
export function localToday(now: Date = new Date()): string {
  const y = now.getFullYear();
  const m = String(now.getMonth() + 1).padStart(2, '0');
  const d = String(now.getDate()).padStart(2, '0');
  return `${y}-${m}-${d}`;
}

/** An event that changes what the stock pages show. */
export const touchesStock = (type: string) =>
  type.startsWith('inventory.') || type.startsWith('costing.') || type === 'order.closed' || type === 'config.updated' || type === 'item.added' || type.startsWith('catalog.');
