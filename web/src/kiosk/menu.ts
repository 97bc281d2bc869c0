// What a kiosk offers from the cached catalog and what a guest's basket holds. Everything here is
// computed again from the catalog on each change, so a basket never keeps a price or a name of its
// own: the master prices each line again and refuses one that differs.
import type { KioskCollection, KioskHidden, KioskSuggestion } from '../generated/records';
import { isPackaging, isMeasured, type CatalogBrand, type CatalogItem, type CatalogSection, type LocalText, type ModifierGroup } from '../order/catalog/catalog';
import { sellingState } from '../order/catalog/selling-hours';

export type BasketLine = { key: string; brand: string; itemId: string; selection: Record<string, string[]>; qty: number };
export type ModifierLine = { groupId: string; modifierId: string; name: string; priceDeltaMinor: number; kind: 'add' | 'remove' };
export type PackagingLine = { brand: string; item: string; qty: number };
export type KioskGroup = { id: string; title: LocalText | null; items: CatalogItem[] };
export type KioskPick = { brand: string; item: CatalogItem; category: string };
export type KioskCategory = {
  key: string;
  brand: string;
  title: LocalText;
  imageUrl: string | null;
  groups: KioskGroup[];
  withheld: number;
  picks?: KioskPick[];
};
export type KioskMenu = {
  hidden: KioskHidden;
  featured: readonly string[];
  suggestions: readonly KioskSuggestion[];
  collections: readonly KioskCollection[];
  collectionsOnly: boolean;
};

export const MAX_QTY = 99;
const primary = (tag: string) => (tag.split('-')[0] ?? tag).toLowerCase();

/**
 * A text in the shown language: the tag itself or one of its primary subtag, then the base the
 * same way, then English, then the first non-blank entry.
 */
export function kioskText(text: LocalText | null | undefined, tag: string, base: string): string {
  if (text === null || text === undefined) return '';
  if (typeof text === 'string') return text;
  const inLanguage = (wanted: string) => {
    if (text[wanted]?.trim()) return text[wanted];
    const match = Object.entries(text).find(([t, v]) => primary(t) === primary(wanted) && v.trim());
    return match?.[1];
  };
  return inLanguage(tag) ?? inLanguage(base) ?? inLanguage('en') ?? Object.values(text).find((v) => v.trim())?.trim() ?? '';
}

export const itemKey = (brand: string, id: string) => `${brand}/${id}`;

/** The ids of one brand among keys of the form brand "/" id. */
function idsOf(keys: readonly string[], brand: string): Set<string> {
  const prefix = `${brand}/`;
  const out = new Set<string>();
  for (const key of keys) if (key.startsWith(prefix)) out.add(key.slice(prefix.length));
  return out;
}

/** Why an item is off the kiosk: left out altogether, or kept for the counter (age, measure). */
function shownAs(item: CatalogItem, hiddenItems: ReadonlySet<string>): 'shown' | 'out' | 'counter' {
  if (!item.active || isPackaging(item) || hiddenItems.has(item.id)) return 'out';
  if ((item.minimumAge ?? 0) > 0 || isMeasured(item)) return 'counter';
  return 'shown';
}

/** Every item of the catalog by its key, wherever it sits. */
export function catalogIndex(catalog: readonly CatalogBrand[]): Map<string, { brand: string; item: CatalogItem; top: string }> {
  const out = new Map<string, { brand: string; item: CatalogItem; top: string }>();
  for (const b of catalog) {
    const walk = (sections: readonly CatalogSection[], top: string | null) => {
      for (const s of sections) {
        const topKey = top ?? itemKey(b.brand, s.id);
        for (const item of s.items) if (!out.has(itemKey(b.brand, item.id))) out.set(itemKey(b.brand, item.id), { brand: b.brand, item, top: topKey });
        walk(s.sections, topKey);
      }
    };
    walk(b.sections, null);
  }
  return out;
}

/**
 * Of the wanted keys, those a guest may see, with their top-level category: one walk of the
 * sections not hidden, which looks at an item's own state only when it is wanted.
 */
function shownWanted(catalog: readonly CatalogBrand[], hidden: KioskHidden, wanted: readonly string[]): Map<string, KioskPick> {
  const out = new Map<string, KioskPick>();
  if (wanted.length === 0) return out;
  for (const b of catalog) {
    const ids = idsOf(wanted, b.brand);
    if (ids.size === 0) continue;
    const hiddenSections = idsOf(hidden.categories, b.brand);
    const hiddenItems = idsOf(hidden.items, b.brand);
    const walk = (sections: readonly CatalogSection[], top: string | null) => {
      for (const s of sections) {
        if (hiddenSections.has(s.id)) continue;
        const topKey = top ?? itemKey(b.brand, s.id);
        for (const item of s.items) {
          if (!ids.has(item.id) || shownAs(item, hiddenItems) !== 'shown') continue;
          const key = itemKey(b.brand, item.id);
          if (!out.has(key)) out.set(key, { brand: b.brand, item, category: topKey });
        }
        walk(s.sections, topKey);
      }
    };
    walk(b.sections, null);
  }
  return out;
}

/** The collections first (those with a shown pick), then each brand's top-level sections unless only collections are shown. */
export function kioskCategories(catalog: readonly CatalogBrand[], menu: KioskMenu): KioskCategory[] {
  const collected = menu.collections.flatMap((c) => c.items);
  // The collections' items are found in the same walk that builds the categories.
  const found = new Map<string, KioskPick>();
  const tops: KioskCategory[] = [];
  for (const b of catalog) {
    const hiddenSections = idsOf(menu.hidden.categories, b.brand);
    const hiddenItems = idsOf(menu.hidden.items, b.brand);
    const wanted = idsOf(collected, b.brand);
    for (const top of b.sections) {
      if (hiddenSections.has(top.id)) continue;
      const key = itemKey(b.brand, top.id);
      const groups: KioskGroup[] = [];
      let withheld = 0;
      const walk = (section: CatalogSection, title: LocalText | null) => {
        const items: CatalogItem[] = [];
        for (const item of section.items) {
          const as = shownAs(item, hiddenItems);
          if (as === 'counter') withheld += 1;
          if (as !== 'shown') continue;
          items.push(item);
          if (wanted.has(item.id)) {
            const itemAt = itemKey(b.brand, item.id);
            if (!found.has(itemAt)) found.set(itemAt, { brand: b.brand, item, category: key });
          }
        }
        if (items.length > 0) groups.push({ id: section.id, title, items });
        for (const nested of section.sections) if (!hiddenSections.has(nested.id)) walk(nested, nested.title);
      };
      walk(top, null);
      if (menu.collectionsOnly || (groups.length === 0 && withheld === 0)) continue;
      const image = groups.flatMap((g) => g.items).find((i) => i.imageUrl)?.imageUrl ?? null;
      tops.push({ key, brand: b.brand, title: top.title, imageUrl: image, groups, withheld });
    }
  }
  const out: KioskCategory[] = [];
  for (const c of menu.collections) {
    const picks = c.items.flatMap((key) => found.get(key) ?? []);
    if (picks.length === 0) continue;
    out.push({ key: `collection:${c.id}`, brand: '', title: c.title, imageUrl: picks[0]?.item.imageUrl ?? null, groups: [], withheld: 0, picks });
  }
  return [...out, ...tops];
}

/** The featured items, in their order, that the kiosk shows. */
export function kioskPicks(catalog: readonly CatalogBrand[], menu: KioskMenu): KioskPick[] {
  const shown = shownWanted(catalog, menu.hidden, menu.featured);
  return menu.featured.flatMap((key) => shown.get(key) ?? []);
}

/** The options an item's sheet starts with: the defaults that exist (one for choose-one), a required choose-one's first otherwise. */
export function startingSelection(groups: readonly ModifierGroup[]): Record<string, string[]> {
  const out: Record<string, string[]> = {};
  for (const g of groups) {
    let chosen = g.defaults.filter((d) => g.options.some((o) => o.slug === d));
    if (g.type === 'choose-one') chosen = chosen.slice(0, 1);
    if (g.type === 'choose-one' && g.required && chosen.length === 0 && g.options[0]) chosen = [g.options[0].slug];
    if (chosen.length > 0) out[g.slug] = chosen;
  }
  return out;
}

/** A tap on an option: the only choice of a choose-one group; toggled in a choose-any one. */
export function toggleOption(selection: Record<string, string[]>, group: ModifierGroup, option: string): Record<string, string[]> {
  const now = selection[group.slug] ?? [];
  const next = group.type === 'choose-one' ? [option] : now.includes(option) ? now.filter((o) => o !== option) : [...now, option];
  return { ...selection, [group.slug]: next };
}

export const isIncluded = (group: ModifierGroup, option: string) => group.type === 'choose-any' && group.defaults.includes(option);

/** The groups with a choice, by slug, their options sorted: equal keys are the same line. */
export function selectionKey(selection: Record<string, string[]>): string {
  const groups = Object.keys(selection).filter((g) => (selection[g] ?? []).length > 0).sort();
  return JSON.stringify(groups.map((g) => [g, [...(selection[g] ?? [])].sort()]));
}

const clampQty = (qty: number) => Math.min(MAX_QTY, Math.floor(qty));

export function addToBasket(basket: readonly BasketLine[], brand: string, itemId: string, selection: Record<string, string[]>, qty: number, newKey: () => string): BasketLine[] {
  const wanted = Math.max(1, clampQty(qty));
  const key = selectionKey(selection);
  const same = basket.findIndex((l) => l.brand === brand && l.itemId === itemId && selectionKey(l.selection) === key);
  if (same >= 0) return basket.map((l, i) => (i === same ? { ...l, qty: Math.min(MAX_QTY, l.qty + wanted) } : l));
  return [...basket, { key: newKey(), brand, itemId, selection, qty: wanted }];
}

export function setBasketQty(basket: readonly BasketLine[], key: string, qty: number): BasketLine[] {
  const wanted = clampQty(qty);
  return wanted <= 0 ? basket.filter((l) => l.key !== key) : basket.map((l) => (l.key === key ? { ...l, qty: wanted } : l));
}

/** What a selection means for the order: an included option left out is a removal, any other chosen one an addition. */
export function modifierLines(groups: readonly ModifierGroup[], selection: Record<string, string[]>, name: (label: LocalText) => string): ModifierLine[] {
  const out: ModifierLine[] = [];
  for (const g of groups) {
    const chosen = selection[g.slug] ?? [];
    for (const o of g.options) {
      const included = isIncluded(g, o.slug);
      const on = chosen.includes(o.slug);
      if (included === on) continue;
      out.push({ groupId: g.slug, modifierId: o.slug, name: name(o.label), priceDeltaMinor: o.priceDeltaMinor, kind: included ? 'remove' : 'add' });
    }
  }
  return out;
}

export function unitPrice(item: CatalogItem, selection: Record<string, string[]>): number {
  return item.priceMinor + modifierLines(item.modifications, selection, () => '').reduce((sum, m) => sum + m.priceDeltaMinor, 0);
}

export type ItemLookup = (brand: string, itemId: string) => CatalogItem | null;

export function lookupOf(catalog: readonly CatalogBrand[]): ItemLookup {
  const index = catalogIndex(catalog);
  return (brand, itemId) => index.get(itemKey(brand, itemId))?.item ?? null;
}

/** Per packaging item, what the basket's lines need of it (take-away with packaging on only). */
export function packagingLinesFor(basket: readonly BasketLine[], lookup: ItemLookup): PackagingLine[] {
  const need = new Map<string, PackagingLine>();
  for (const line of basket) {
    const item = lookup(line.brand, line.itemId);
    if (!item || isPackaging(item)) continue;
    for (const p of item.packagingItems) {
      const box = lookup(line.brand, p.itemId);
      if (!box || !isPackaging(box)) continue;
      const per = Math.max(1, Math.floor(p.qty || 1));
      const key = itemKey(line.brand, box.id);
      const held = need.get(key);
      need.set(key, { brand: line.brand, item: box.id, qty: (held?.qty ?? 0) + line.qty * per });
    }
  }
  return [...need.values()];
}

/** The items total: each line still in the catalog at its unit price, and the packaging. */
export function itemsTotal(basket: readonly BasketLine[], lookup: ItemLookup, packaging: readonly PackagingLine[]): number {
  let total = 0;
  for (const line of basket) {
    const item = lookup(line.brand, line.itemId);
    if (item) total += unitPrice(item, line.selection) * line.qty;
  }
  for (const p of packaging) total += (lookup(p.brand, p.item)?.priceMinor ?? 0) * p.qty;
  return total;
}

/** The basket without the lines whose items left the catalog; the same list when none did. */
export function prunedBasket(basket: readonly BasketLine[], lookup: ItemLookup): readonly BasketLine[] {
  const kept = basket.filter((l) => lookup(l.brand, l.itemId) !== null);
  return kept.length === basket.length ? basket : kept;
}

export const basketCount = (basket: readonly BasketLine[]) => basket.reduce((n, l) => n + l.qty, 0);

/**
 * The upsell question for this moment, if any: the first rule of the timing whose category is of
 * interest and that still has picks (shown, not in the basket, in stock and selling now).
 */
export function kioskSuggestion(
  catalog: readonly CatalogBrand[],
  menu: KioskMenu,
  timing: 'checkout' | 'after_add',
  basket: readonly BasketLine[],
  added: BasketLine | null,
  clock: { weekday: number; minute: number },
): { rule: KioskSuggestion; picks: KioskPick[] } | null {
  if (basket.length === 0) return null;
  const shown = shownWanted(catalog, menu.hidden, menu.suggestions.flatMap((rule) => rule.offer));
  const index = catalogIndex(catalog);
  const about = timing === 'after_add' && added ? [added] : basket;
  const keys = about.map((l) => itemKey(l.brand, l.itemId));
  const interest = new Set(keys.flatMap((k) => (index.get(k) ? [index.get(k)!.top] : [])));
  for (const c of menu.collections) if (c.items.some((k) => keys.includes(k))) interest.add(`collection:${c.id}`);
  const inBasket = new Set(basket.map((l) => itemKey(l.brand, l.itemId)));
  for (const rule of menu.suggestions) {
    if ((rule.timing === 'after_add' ? 'after_add' : 'checkout') !== timing) continue;
    if (rule.whenCategory !== null && !interest.has(rule.whenCategory)) continue;
    const picks = rule.offer.flatMap((key) => {
      const found = shown.get(key);
      if (!found || inBasket.has(key) || !found.item.inStock) return [];
      if (!sellingState(found.item.sellingHours, clock.weekday, clock.minute).sells) return [];
      return [found];
    });
    if (picks.length > 0) return { rule, picks };
  }
  return null;
}
