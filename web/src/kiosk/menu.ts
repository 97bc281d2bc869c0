// What a kiosk offers from the cached catalog and what a guest's basket holds. Everything here is
// computed again from the catalog on each change, so a basket never keeps a price or a name of its
// own: the master prices each line again and refuses one that differs.
import type { KioskCollection, KioskHidden, KioskSuggestion } from '../generated/records';
import { isPackaging, isMeasured, type CatalogBrand, type CatalogItem, type CatalogSection, type LocalText, type ModifierGroup } from '../order/catalog/catalog';
import { sellingState } from '../order/catalog/selling-hours';

export type BasketLine = { key: string; brand: string; itemId: string; selection: Record<string, string[]>; qty: number };
export type ModifierLine = { groupId: string; modifierId: string; name: string; priceDeltaMinor: number; kind: 'add' | 'remove' };
export type PackagingLine = { brand: string; item: string; qty: number };
export type KioskGroup = { id: string; title: LocalText | null; items: readonly CatalogItem[] };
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

/** An item's own state at a kiosk, before any hiding: left out (inactive, packaging), kept for the counter (age, measure), or shown. */
function kioskState(item: CatalogItem): 'shown' | 'out' | 'counter' {
  if (!item.active || isPackaging(item)) return 'out';
  if ((item.minimumAge ?? 0) > 0 || isMeasured(item)) return 'counter';
  return 'shown';
}

/** Every catalog section in walk order (depth first), with what the kiosk would show of it before any hiding. */
type PreparedSection = {
  id: string;
  brand: string;
  key: string;
  title: LocalText;
  parent: number;
  top: number;
  /** The end of its subtree: the sections below it are those up to here. */
  end: number;
  shown: readonly CatalogItem[];
  counter: number;
  /** Where in `shown` the items with a picture are. */
  pictured: number[];
};
/** One place an item sits: its section and, when shown, its position there. */
type Occurrence = { pick: KioskPick; section: number; at: number; state: 'shown' | 'out' | 'counter'; ordinal: number };
type PreparedMenu = { sections: PreparedSection[]; sectionsByKey: Map<string, number[]>; occurrences: Map<string, Occurrence[]>; count: number };

// A catalog is read once and never changed, while the venue's hiding, picks and collections change
// on their own: the catalog's part is worked out once per catalog, and each menu only marks what
// it hides, so a call costs the sections and the keys named rather than every item.
const prepared = new WeakMap<readonly CatalogBrand[], PreparedMenu>();

function prepare(catalog: readonly CatalogBrand[]): PreparedMenu {
  const known = prepared.get(catalog);
  if (known) return known;
  const sections: PreparedSection[] = [];
  const sectionsByKey = new Map<string, number[]>();
  const occurrences = new Map<string, Occurrence[]>();
  let count = 0;
  for (const b of catalog) {
    const walk = (list: readonly CatalogSection[], parent: number, top: number) => {
      for (const s of list) {
        const at = sections.length;
        const key = itemKey(b.brand, s.id);
        const topKey = top < 0 ? key : sections[top]!.key;
        const shown: CatalogItem[] = [];
        const pictured: number[] = [];
        let counter = 0;
        for (const item of s.items) {
          const state = kioskState(item);
          const itemAt = itemKey(b.brand, item.id);
          const pick = { brand: b.brand, item, category: topKey };
          const occurrence: Occurrence = { pick, section: at, at: state === 'shown' ? shown.length : -1, state, ordinal: count++ };
          const list = occurrences.get(itemAt);
          if (list) list.push(occurrence);
          else occurrences.set(itemAt, [occurrence]);
          if (state === 'counter') counter += 1;
          if (state !== 'shown') continue;
          if (item.imageUrl) pictured.push(shown.length);
          shown.push(item);
        }
        const entry: PreparedSection = { id: s.id, brand: b.brand, key, title: s.title, parent, top: top < 0 ? at : top, end: at + 1, shown, counter, pictured };
        sections.push(entry);
        const same = sectionsByKey.get(key);
        if (same) same.push(at);
        else sectionsByKey.set(key, [at]);
        walk(s.sections, at, entry.top);
        entry.end = sections.length;
      }
    };
    walk(b.sections, -1, -1);
  }
  const out = { sections, sectionsByKey, occurrences, count };
  prepared.set(catalog, out);
  return out;
}

/** A menu's hiding laid over a prepared catalog: which sections a guest sees, and which items it takes away where. */
type Resolved = {
  menu: PreparedMenu;
  visible: Uint8Array;
  hiddenItem: Uint8Array;
  /** Per section, the positions in `shown` that the hidden items take away; absent where none. */
  removed: (number[] | undefined)[];
  counterHidden: Int32Array;
};

function resolveHidden(menu: PreparedMenu, hidden: KioskHidden): Resolved {
  const n = menu.sections.length;
  const hiddenSection = new Uint8Array(n);
  for (const key of hidden.categories) for (const at of menu.sectionsByKey.get(key) ?? []) hiddenSection[at] = 1;
  const visible = new Uint8Array(n);
  for (let i = 0; i < n; i += 1) {
    const parent = menu.sections[i]!.parent;
    visible[i] = hiddenSection[i] === 0 && (parent < 0 || visible[parent] === 1) ? 1 : 0;
  }
  const hiddenItem = new Uint8Array(menu.count);
  const removed: (number[] | undefined)[] = new Array(n);
  const counterHidden = new Int32Array(n);
  for (const key of hidden.items) {
    const found = menu.occurrences.get(key);
    if (found === undefined) continue;
    for (const o of found) {
      if (hiddenItem[o.ordinal] === 1) continue;
      hiddenItem[o.ordinal] = 1;
      if (o.state === 'counter') counterHidden[o.section] = counterHidden[o.section]! + 1;
      if (o.state === 'shown') (removed[o.section] ??= []).push(o.at);
    }
  }
  return { menu, visible, hiddenItem, removed, counterHidden };
}

/** A section's items a guest sees: the prepared list itself unless a hidden item sits in it. */
function shownItems(r: Resolved, at: number): readonly CatalogItem[] {
  const all = r.menu.sections[at]!.shown;
  const gone = r.removed[at];
  if (!gone) return all;
  gone.sort((a, b) => b - a);
  const out = all.slice();
  for (const g of gone) out.splice(g, 1);
  return out;
}

/** Where a key first sits in a shown section, with its top-level category; null when a guest may not see it. */
function shownPick(r: Resolved, key: string): KioskPick | null {
  const found = r.menu.occurrences.get(key);
  if (found === undefined) return null;
  for (const o of found) if (o.state === 'shown' && r.visible[o.section] === 1 && r.hiddenItem[o.ordinal] === 0) return o.pick;
  return null;
}

/** Of the wanted keys, those a guest may see, by key. */
function shownWanted(r: Resolved, wanted: readonly string[]): Map<string, KioskPick> {
  const out = new Map<string, KioskPick>();
  for (const key of wanted) {
    const pick = shownPick(r, key);
    if (pick) out.set(key, pick);
  }
  return out;
}

/** The picks of the keys a guest may see, in the keys' order. */
function inOrder(r: Resolved, keys: readonly string[]): KioskPick[] {
  const out: KioskPick[] = [];
  for (const key of keys) {
    const pick = shownPick(r, key);
    if (pick) out.push(pick);
  }
  return out;
}

/** The collections first (those with a shown pick), then each brand's top-level sections unless only collections are shown. */
export function kioskCategories(catalog: readonly CatalogBrand[], menu: KioskMenu): KioskCategory[] {
  const r = resolveHidden(prepare(catalog), menu.hidden);
  const out: KioskCategory[] = [];
  for (const c of menu.collections) {
    const picks = inOrder(r, c.items);
    if (picks.length === 0) continue;
    out.push({ key: `collection:${c.id}`, brand: '', title: c.title, imageUrl: picks[0]?.item.imageUrl ?? null, groups: [], withheld: 0, picks });
  }
  if (menu.collectionsOnly) return out;
  const sections = r.menu.sections;
  for (let top = 0; top < sections.length; top = sections[top]!.end) {
    if (r.visible[top] === 0) continue;
    const groups: KioskGroup[] = [];
    let withheld = 0;
    let imageUrl: string | null = null;
    for (let at = top; at < sections[top]!.end; at += 1) {
      if (r.visible[at] === 0) continue;
      const s = sections[at]!;
      withheld += s.counter - r.counterHidden[at]!;
      const items = shownItems(r, at);
      if (items.length === 0) continue;
      groups.push({ id: s.id, title: at === top ? null : s.title, items });
      if (imageUrl === null) {
        const gone = r.removed[at];
        const first = s.pictured.find((p) => !gone?.includes(p));
        if (first !== undefined) imageUrl = s.shown[first]!.imageUrl;
      }
    }
    if (groups.length === 0 && withheld === 0) continue;
    const s = sections[top]!;
    out.push({ key: s.key, brand: s.brand, title: s.title, imageUrl, groups, withheld });
  }
  return out;
}

/** The featured items, in their order, that the kiosk shows. */
export function kioskPicks(catalog: readonly CatalogBrand[], menu: KioskMenu): KioskPick[] {
  return inOrder(resolveHidden(prepare(catalog), menu.hidden), menu.featured);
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
  const { occurrences } = prepare(catalog);
  return (brand, itemId) => occurrences.get(itemKey(brand, itemId))?.[0]?.pick.item ?? null;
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
  const shown = shownWanted(resolveHidden(prepare(catalog), menu.hidden), menu.suggestions.flatMap((rule) => rule.offer));
  const { occurrences } = prepare(catalog);
  const about = timing === 'after_add' && added ? [added] : basket;
  const keys = about.map((l) => itemKey(l.brand, l.itemId));
  const interest = new Set(keys.flatMap((k) => occurrences.get(k)?.[0]?.pick.category ?? []));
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
