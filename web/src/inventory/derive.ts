// What the shelf works out from the stock rows and the catalog: names, what is available, what
// needs ordering, the cuts, search and grouping, and which products use a unit. Pure.
import type { StockUnitView } from '../generated/records';

export type Component = { unit: string; perMilli: number };
export type OptionComponent = Component & { option: string };

/** A catalog item as the stock screens read it. */
export type ShelfItem = {
  brand: string;
  id: string;
  name: string;
  itemCode: string | null;
  barcodes: string[];
  sectionTitle: string | null;
  priceMinor: number | null;
  netWeightGrams: number | null;
  grossWeightGrams: number | null;
  volumeMl: number | null;
  stockComponents: Component[];
  optionComponents: OptionComponent[];
};

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string | null => {
  if (typeof v === 'string') return v;
  // A translated text: the first language's words.
  if (isObject(v)) for (const value of Object.values(v)) if (typeof value === 'string') return value;
  return null;
};
const whole = (v: unknown): number | null => (typeof v === 'number' && Number.isSafeInteger(v) ? v : null);

function components(list: unknown): Component[] {
  if (!Array.isArray(list)) return [];
  return list.filter(isObject).flatMap((entry) => {
    if (typeof entry.unit !== 'string' || entry.unit === '') return [];
    // As the engine stamps them: thousandths, else whole units, else one whole unit.
    const per = whole(entry.perMilli) ?? (typeof entry.per === 'number' ? Math.round(entry.per * 1000) : 1000);
    return [{ unit: entry.unit, perMilli: per }];
  });
}

/** Every item of one brand's cached catalog document, depth first, each with its section's title. */
export function readShelfCatalog(brand: string, document: unknown): ShelfItem[] {
  const out: ShelfItem[] = [];
  const walk = (sections: unknown) => {
    if (!Array.isArray(sections)) return;
    for (const section of sections.filter(isObject)) {
      const title = text(section.title) ?? text(section.name);
      for (const item of Array.isArray(section.items) ? section.items.filter(isObject) : []) {
        if (typeof item.id !== 'string') continue;
        const options: OptionComponent[] = [];
        for (const group of Array.isArray(item.modifications) ? item.modifications.filter(isObject) : [])
          for (const option of Array.isArray(group.options) ? group.options.filter(isObject) : [])
            for (const c of components(option.stockComponents))
              options.push({ ...c, option: text(option.label) ?? (typeof option.slug === 'string' ? option.slug : '') });
        const barcodes = Array.isArray(item.barcodes)
          ? item.barcodes.flatMap((code) => (typeof code === 'string' ? [code] : isObject(code) && typeof code.code === 'string' ? [code.code] : []))
          : [];
        const gtin = text(item.gtin);
        out.push({
          brand,
          id: item.id,
          name: text(item.name) ?? item.id,
          itemCode: text(item.itemCode),
          barcodes: gtin && !barcodes.includes(gtin) ? [gtin, ...barcodes] : barcodes,
          sectionTitle: title,
          priceMinor: whole(item.priceMinor),
          netWeightGrams: whole(item.netWeightGrams),
          grossWeightGrams: whole(item.grossWeightGrams),
          volumeMl: whole(item.volumeMl),
          stockComponents: components(item.stockComponents),
          optionComponents: options,
        });
      }
      walk(section.sections);
    }
  };
  const brands = isObject(document) ? document.brands : undefined;
  if (Array.isArray(brands)) {
    for (const entry of brands.filter(isObject)) if (entry.brand === undefined || entry.brand === brand) walk(entry.sections);
  } else if (isObject(document)) walk(document.sections);
  return out;
}

export const itemUnitId = (brand: string, itemId: string) => `item:${brand}:${itemId}`;

export type Usage = { item: ShelfItem; how: 'self' | 'part' | 'option'; perMilli: number | null; option: string | null };

/** For every unit id, which catalog items use it and how. */
export function catalogUsage(items: readonly ShelfItem[]): Map<string, Usage[]> {
  const uses = new Map<string, Usage[]>();
  const add = (unit: string, use: Usage) => {
    const list = uses.get(unit);
    if (list) list.push(use);
    else uses.set(unit, [use]);
  };
  for (const item of items) {
    if (item.stockComponents.length === 0) add(itemUnitId(item.brand, item.id), { item, how: 'self', perMilli: null, option: null });
    for (const c of item.stockComponents) add(c.unit, { item, how: 'part', perMilli: c.perMilli, option: null });
    for (const c of item.optionComponents) add(c.unit, { item, how: 'option', perMilli: c.perMilli, option: c.option });
  }
  return uses;
}

export const isProduct = (uses: readonly Usage[] | undefined) => (uses ?? []).some((u) => u.how === 'self');

/** Distinct catalog items that take the unit as a part or through an option. */
export function partCount(uses: readonly Usage[] | undefined): number {
  const items = new Set((uses ?? []).filter((u) => u.how !== 'self').map((u) => `${u.item.brand}\n${u.item.id}`));
  return items.size;
}

/** The catalog item a unit stands for, when its id names one the catalog has. */
export function catalogItemOf(unit: Pick<StockUnitView, 'id'>, byUnit: ReadonlyMap<string, ShelfItem>): ShelfItem | null {
  return unit.id.startsWith('item:') ? byUnit.get(unit.id) ?? null : null;
}

export function itemsByUnit(items: readonly ShelfItem[]): Map<string, ShelfItem> {
  return new Map(items.map((item) => [itemUnitId(item.brand, item.id), item]));
}

export function displayName(unit: Pick<StockUnitView, 'id' | 'name' | 'catalogItemId'>, byUnit: ReadonlyMap<string, ShelfItem>): string {
  const item = catalogItemOf(unit, byUnit);
  if (item && item.name !== '') return item.name;
  return unit.name || unit.catalogItemId || unit.id;
}

export const available = (u: Pick<StockUnitView, 'onHandMilli' | 'reservedMilli'>): number | null =>
  u.onHandMilli === null ? null : u.onHandMilli - u.reservedMilli;

export const madeToOrder = (u: Pick<StockUnitView, 'mode'>) => u.mode === 'expanded';
export const isActive = (u: Pick<StockUnitView, 'archivedAt'>) => u.archivedAt === null;
/** What a unit's cost line says: a made-to-order unit costs what its ingredients cost, whatever a
 * delivery or a hand once set on it. */
export const costShown = (u: Pick<StockUnitView, 'mode' | 'costMilli'>): 'made_to_order' | 'none' | 'known' =>
  madeToOrder(u) ? 'made_to_order' : u.costMilli === null ? 'none' : 'known';

export function needsOrdering(u: Pick<StockUnitView, 'onHandMilli' | 'reservedMilli' | 'reorderMilli'>): boolean {
  const free = available(u);
  return u.reorderMilli !== null && free !== null && free <= u.reorderMilli;
}

export type Suggestion = { qtyMilli: number; packs: number | null; packMilli: number | null };

/** How much to order to reach the order-up-to level, in whole packs when it comes in packs. */
export function reorderSuggestion(u: Pick<StockUnitView, 'onHandMilli' | 'reservedMilli' | 'reorderMilli' | 'parMilli' | 'packMilli'>): Suggestion | null {
  if (!needsOrdering(u) || u.parMilli === null) return null;
  const n = u.parMilli - (available(u) ?? 0);
  if (n <= 0) return null;
  if (u.packMilli !== null && u.packMilli > 0) {
    const packs = Math.ceil(n / u.packMilli);
    return { qtyMilli: packs * u.packMilli, packs, packMilli: u.packMilli };
  }
  return { qtyMilli: n, packs: null, packMilli: null };
}

const DAY = 86_400_000;
const utcDay = (date: string): number | null => {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(date);
  return m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
};

/** Whole days from one date ("YYYY-MM-DD…") to another; null when either is not a date. */
export function daysBetween(from: string, to: string): number | null {
  const a = utcDay(from);
  const b = utcDay(to);
  return a === null || b === null ? null : Math.round((b - a) / DAY);
}

/** `today` is the local date, "YYYY-MM-DD". */
export function isExpiring(u: Pick<StockUnitView, 'nextExpiry'>, today: string): boolean {
  if (u.nextExpiry === null) return false;
  const days = daysBetween(today, u.nextExpiry);
  return days !== null && days <= 30;
}

export const CUTS = ['all', 'uncounted', 'negative', 'reorder', 'expiring', 'archived'] as const;
export type Cut = (typeof CUTS)[number];

export function inCut(cut: Cut, u: StockUnitView, today: string): boolean {
  if (cut === 'archived') return !isActive(u);
  if (!isActive(u)) return false;
  const free = available(u);
  switch (cut) {
    case 'all': return true;
    case 'uncounted': return u.onHandMilli === null && !madeToOrder(u);
    case 'negative': return free !== null && free <= 0;
    case 'reorder': return needsOrdering(u);
    case 'expiring': return isExpiring(u, today);
  }
}

export function cutCounts(units: readonly StockUnitView[], today: string): Record<Cut, number> {
  const counts: Record<Cut, number> = { all: 0, uncounted: 0, negative: 0, reorder: 0, expiring: 0, archived: 0 };
  for (const u of units) for (const c of CUTS) if (inCut(c, u, today)) counts[c] += 1;
  return counts;
}

/** Units that a stocktake and the count sheet list: active and counted like anything else. */
export const countable = (units: readonly StockUnitView[]) => units.filter((u) => isActive(u) && !madeToOrder(u));

export function matchesSearch(u: StockUnitView, name: string, typed: string, locationsOn: boolean): boolean {
  const needle = typed.trim().toLowerCase();
  if (needle === '') return true;
  if (name.toLowerCase().includes(needle)) return true;
  // Ids and places are matched regardless of case too: "rack" finds "Rack B3".
  if ((u.catalogItemId ?? '').toLowerCase().includes(needle)) return true;
  return locationsOn && (u.location ?? '').toLowerCase().includes(needle);
}

export type Grouping = 'none' | 'section' | 'location';
export type Group<T> = { key: string | null; rows: T[] };

/** Groups in first-appearance order when not grouping; otherwise by key, the keyless group last. */
export function groupRows<T>(rows: readonly T[], grouping: Grouping, keyOf: (row: T) => string | null): Group<T>[] {
  if (grouping === 'none') return rows.length === 0 ? [] : [{ key: null, rows: [...rows] }];
  const groups = new Map<string | null, T[]>();
  for (const row of rows) {
    const key = keyOf(row);
    const list = groups.get(key);
    if (list) list.push(row);
    else groups.set(key, [row]);
  }
  return [...groups.entries()]
    .map(([key, list]) => ({ key, rows: list }))
    .sort((a, b) => (a.key === null ? 1 : b.key === null ? -1 : a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
}

export type ShelfLine<T> = { kind: 'heading'; key: string | null; count: number } | { kind: 'row'; row: T };

/** The groups as the lines of one table: when grouping, each group's heading before its rows. */
export function shelfLines<T>(groups: readonly Group<T>[], grouping: Grouping): ShelfLine<T>[] {
  return groups.flatMap((group): ShelfLine<T>[] => [
    ...(grouping === 'none' ? [] : [{ kind: 'heading' as const, key: group.key, count: group.rows.length }]),
    ...group.rows.map((row) => ({ kind: 'row' as const, row })),
  ]);
}
