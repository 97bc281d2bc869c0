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
/**
 * A category a guest may open. Its `groups` (and a collection's `picks`) are worked out on their
 * first read: a screen lists every category but opens one at a time.
 */
export type KioskCategory = {
  readonly key: string;
  readonly brand: string;
  readonly title: LocalText;
  readonly imageUrl: string | null;
  readonly groups: readonly KioskGroup[];
  readonly withheld: number;
  readonly picks?: readonly KioskPick[];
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
  /** The place (ordinal) of each of `shown`. */
  shownOrdinals: Int32Array;
  counter: number;
  /** Where in `shown` the items with a picture are. */
  pictured: number[];
};
const SHOWN = 1;
const COUNTER = 2;
type PreparedMenu = {
  sections: PreparedSection[];
  sectionsByKey: Map<string, number[]>;
  /**
   * Every place by its ordinal (walk order), in flat arrays, so a menu's keys are laid over the
   * catalog by one map read each: a key's first place, the next place of the same key (-1 at the
   * last), each place's section and state.
   */
  firstPlace: Map<string, number>;
  nextPlace: Int32Array;
  placeSection: Int32Array;
  placeState: Uint8Array;
  placePick: KioskPick[];
  count: number;
  /**
   * The last hiding laid over this catalog, kept by the hiding's own object: a kiosk shows one
   * menu at a time, so one is enough, and its marks are taken over by the next version's.
   */
  resolved: Resolved | null;
};

// A catalog is read once and never changed, while the venue's hiding, picks and collections change
// on their own: the catalog's part is worked out once per catalog, each hiding once per catalog
// (a kiosk's screen hands the same settings' objects on every render), and each answer once per
// hiding and list, so a call with an unchanged menu costs nothing.
const prepared = new WeakMap<readonly CatalogBrand[], PreparedMenu>();

function prepare(catalog: readonly CatalogBrand[]): PreparedMenu {
  const known = prepared.get(catalog);
  if (known) return known;
  const sections: PreparedSection[] = [];
  const sectionsByKey = new Map<string, number[]>();
  const firstPlace = new Map<string, number>();
  const next: number[] = [];
  const placeSection: number[] = [];
  const placeState: number[] = [];
  const placePick: KioskPick[] = [];
  let count = 0;
  for (const b of catalog) {
    const walk = (list: readonly CatalogSection[], parent: number, top: number) => {
      for (const s of list) {
        const at = sections.length;
        const key = itemKey(b.brand, s.id);
        const topKey = top < 0 ? key : sections[top]!.key;
        const shown: CatalogItem[] = [];
        const shownOrdinals: number[] = [];
        const pictured: number[] = [];
        let counter = 0;
        for (const item of s.items) {
          const state = kioskState(item);
          const itemAt = itemKey(b.brand, item.id);
          const pick = { brand: b.brand, item, category: topKey };
          const ordinal = count++;
          next.push(-1);
          // An item in two places is rare: its chain is followed to the end to add this one.
          let before = firstPlace.get(itemAt);
          if (before === undefined) firstPlace.set(itemAt, ordinal);
          else {
            while (next[before]! >= 0) before = next[before]!;
            next[before] = ordinal;
          }
          placeSection.push(at);
          placeState.push(state === 'shown' ? SHOWN : state === 'counter' ? COUNTER : 0);
          placePick.push(pick);
          if (state === 'counter') counter += 1;
          if (state !== 'shown') continue;
          if (item.imageUrl) pictured.push(shown.length);
          shown.push(item);
          shownOrdinals.push(ordinal);
        }
        const entry: PreparedSection = {
          id: s.id, brand: b.brand, key, title: s.title, parent, top: top < 0 ? at : top, end: at + 1,
          shown, shownOrdinals: Int32Array.from(shownOrdinals), counter, pictured,
        };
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
  const out: PreparedMenu = {
    sections, sectionsByKey, firstPlace, nextPlace: Int32Array.from(next), placeSection: Int32Array.from(placeSection),
    placeState: Uint8Array.from(placeState), placePick, count, resolved: null,
  };
  prepared.set(catalog, out);
  return out;
}

/** A menu's hiding laid over a prepared catalog: which sections a guest sees, and which items it takes away where. */
type Marks = {
  hiddenSection: Uint8Array;
  visible: Uint8Array;
  hiddenItem: Uint8Array;
  /** Per section, how many of its shown items the hidden ones take away. */
  touched: Int32Array;
  counterHidden: Int32Array;
};
type Resolved = {
  hidden: KioskHidden;
  menu: PreparedMenu;
  /**
   * Null once the next version took them over: an answer of this one read after that lays its
   * hiding again, into marks of its own.
   */
  marks: Marks | null;
  /** The last answers worked out over this hiding, with the lists they were worked out from. */
  categories: { collections: readonly KioskCollection[]; collectionsOnly: boolean; out: readonly KioskCategory[] } | null;
  picks: { featured: readonly string[]; out: readonly KioskPick[] } | null;
};

function freshMarks(menu: PreparedMenu): Marks {
  const n = menu.sections.length;
  return { hiddenSection: new Uint8Array(n), visible: new Uint8Array(n), hiddenItem: new Uint8Array(menu.count), touched: new Int32Array(n), counterHidden: new Int32Array(n) };
}

function overlay(menu: PreparedMenu, hidden: KioskHidden, marks: Marks): Marks {
  const { hiddenSection, visible, hiddenItem, touched, counterHidden } = marks;
  const n = menu.sections.length;
  for (const key of hidden.categories) for (const at of menu.sectionsByKey.get(key) ?? []) hiddenSection[at] = 1;
  for (let i = 0; i < n; i += 1) {
    const parent = menu.sections[i]!.parent;
    visible[i] = hiddenSection[i] === 0 && (parent < 0 || visible[parent] === 1) ? 1 : 0;
  }
  const { firstPlace, nextPlace, placeSection, placeState } = menu;
  for (const key of hidden.items) {
    for (let at = firstPlace.get(key) ?? -1; at >= 0; at = nextPlace[at]!) {
      if (hiddenItem[at] === 1) continue;
      hiddenItem[at] = 1;
      const state = placeState[at];
      const section = placeSection[at]!;
      if (state === SHOWN) touched[section] = touched[section]! + 1;
      else if (state === COUNTER) counterHidden[section] = counterHidden[section]! + 1;
    }
  }
  return marks;
}

function resolveHidden(menu: PreparedMenu, hidden: KioskHidden): Resolved {
  const known = menu.resolved;
  if (known?.hidden === hidden) return known;
  // The marks of the version before are cleared and used again rather than made anew.
  let marks: Marks;
  if (known?.marks) {
    marks = known.marks;
    known.marks = null;
    marks.hiddenSection.fill(0);
    marks.hiddenItem.fill(0);
    marks.touched.fill(0);
    marks.counterHidden.fill(0);
  } else marks = freshMarks(menu);
  const out: Resolved = { hidden, menu, marks: overlay(menu, hidden, marks), categories: null, picks: null };
  menu.resolved = out;
  return out;
}

const marksOf = (r: Resolved): Marks => r.marks ?? (r.marks = overlay(r.menu, r.hidden, freshMarks(r.menu)));

/** A section's items a guest sees: the prepared list itself unless a hidden item sits in it. */
function shownItems(menu: PreparedMenu, marks: Marks, at: number): readonly CatalogItem[] {
  const s = menu.sections[at]!;
  const taken = marks.touched[at]!;
  if (taken === 0) return s.shown;
  const { shown, shownOrdinals } = s;
  // Made at its length and filled: one allocation.
  const out = new Array<CatalogItem>(shown.length - taken);
  let kept = 0;
  for (let i = 0; i < shown.length; i += 1) if (marks.hiddenItem[shownOrdinals[i]!] === 0) out[kept++] = shown[i]!;
  return out;
}

/** Where a key first sits in a shown section, with its top-level category; null when a guest may not see it. */
function shownPick(menu: PreparedMenu, marks: Marks, key: string): KioskPick | null {
  const { firstPlace, nextPlace, placeSection, placeState, placePick } = menu;
  for (let at = firstPlace.get(key) ?? -1; at >= 0; at = nextPlace[at]!) {
    if (placeState[at] === SHOWN && marks.visible[placeSection[at]!] === 1 && marks.hiddenItem[at] === 0) return placePick[at]!;
  }
  return null;
}

/** Of the wanted keys, those a guest may see, by key. */
function shownWanted(r: Resolved, wanted: readonly string[]): Map<string, KioskPick> {
  const marks = marksOf(r);
  const out = new Map<string, KioskPick>();
  for (const key of wanted) {
    const pick = shownPick(r.menu, marks, key);
    if (pick) out.set(key, pick);
  }
  return out;
}

/** The picks of the keys from `from` on that a guest may see, in the keys' order. */
function inOrder(r: Resolved, keys: readonly string[], from = 0): KioskPick[] {
  const marks = marksOf(r);
  const out: KioskPick[] = [];
  for (let i = from; i < keys.length; i += 1) {
    const pick = shownPick(r.menu, marks, keys[i]!);
    if (pick) out.push(pick);
  }
  return out;
}

// The answer's lazy parts keep where they come from under symbols, out of the names a caller reads.
const FROM: unique symbol = Symbol('resolved');
const AT: unique symbol = Symbol('at');
const HELD: unique symbol = Symbol('held');
const KEYS: unique symbol = Symbol('keys');
const NO_GROUPS: readonly KioskGroup[] = Object.freeze([]);

/** A brand's top-level section: its groups are the visible sections of its subtree that show an item. */
class SectionCategory implements KioskCategory {
  readonly key: string;
  readonly brand: string;
  readonly title: LocalText;
  readonly imageUrl: string | null;
  readonly withheld: number;
  private readonly [FROM]: Resolved;
  private readonly [AT]: number;
  private [HELD]: readonly KioskGroup[] | null;
  constructor(r: Resolved, top: number, imageUrl: string | null, withheld: number) {
    const s = r.menu.sections[top]!;
    this.key = s.key;
    this.brand = s.brand;
    this.title = s.title;
    this.imageUrl = imageUrl;
    this.withheld = withheld;
    this[FROM] = r;
    this[AT] = top;
    this[HELD] = null;
  }

  get groups(): readonly KioskGroup[] {
    return (this[HELD] ??= groupsOf(this[FROM], this[AT]));
  }
}

function groupsOf(r: Resolved, top: number): KioskGroup[] {
  const marks = marksOf(r);
  const sections = r.menu.sections;
  const groups: KioskGroup[] = [];
  for (let at = top; at < sections[top]!.end; at += 1) {
    if (marks.visible[at] === 0) continue;
    const items = shownItems(r.menu, marks, at);
    if (items.length > 0) groups.push({ id: sections[at]!.id, title: at === top ? null : sections[at]!.title, items });
  }
  return groups;
}

/** A collection with a shown pick: its picks are its keys a guest may see, from the first one found. */
class CollectionCategory implements KioskCategory {
  readonly key: string;
  readonly brand: string;
  readonly title: LocalText;
  readonly imageUrl: string | null;
  readonly groups: readonly KioskGroup[];
  readonly withheld: number;
  private readonly [FROM]: Resolved;
  private readonly [KEYS]: readonly string[];
  private readonly [AT]: number;
  private [HELD]: readonly KioskPick[] | null;
  constructor(r: Resolved, c: KioskCollection, at: number, first: KioskPick) {
    this.key = `collection:${c.id}`;
    this.brand = '';
    this.title = c.title;
    this.imageUrl = first.item.imageUrl ?? null;
    this.groups = NO_GROUPS;
    this.withheld = 0;
    this[FROM] = r;
    this[KEYS] = c.items;
    this[AT] = at;
    this[HELD] = null;
  }

  get picks(): readonly KioskPick[] {
    return (this[HELD] ??= inOrder(this[FROM], this[KEYS], this[AT]));
  }
}

/**
 * The collections first (those with a shown pick), then each brand's top-level sections unless
 * only collections are shown. The answer is shared by every call with the same menu: never changed.
 */
export function kioskCategories(catalog: readonly CatalogBrand[], menu: KioskMenu): readonly KioskCategory[] {
  const r = resolveHidden(prepare(catalog), menu.hidden);
  const known = r.categories;
  if (known && known.collections === menu.collections && known.collectionsOnly === menu.collectionsOnly) return known.out;
  const out = categoriesOf(r, menu);
  r.categories = { collections: menu.collections, collectionsOnly: menu.collectionsOnly, out };
  return out;
}

// Only what the list of categories shows is worked out here: which ones a guest sees, their
// pictures and counter notes. Their item lists wait for the category's first read, so a new menu
// version copies none.
function categoriesOf(r: Resolved, menu: KioskMenu): KioskCategory[] {
  const marks = marksOf(r);
  const out: KioskCategory[] = [];
  for (const c of menu.collections) {
    for (let at = 0; at < c.items.length; at += 1) {
      const first = shownPick(r.menu, marks, c.items[at]!);
      if (!first) continue;
      out.push(new CollectionCategory(r, c, at, first));
      break;
    }
  }
  if (menu.collectionsOnly) return out;
  const { visible, touched, counterHidden, hiddenItem } = marks;
  const sections = r.menu.sections;
  for (let top = 0; top < sections.length; top = sections[top]!.end) {
    if (visible[top] === 0) continue;
    let shows = false;
    let withheld = 0;
    let imageUrl: string | null = null;
    for (let at = top; at < sections[top]!.end; at += 1) {
      if (visible[at] === 0) continue;
      const s = sections[at]!;
      withheld += s.counter - counterHidden[at]!;
      if (s.shown.length === touched[at]) continue;
      shows = true;
      if (imageUrl === null) {
        for (const p of s.pictured) {
          if (hiddenItem[s.shownOrdinals[p]!] === 1) continue;
          imageUrl = s.shown[p]!.imageUrl;
          break;
        }
      }
    }
    if (shows || withheld > 0) out.push(new SectionCategory(r, top, imageUrl, withheld));
  }
  return out;
}

/** The featured items, in their order, that the kiosk shows; shared like the categories. */
export function kioskPicks(catalog: readonly CatalogBrand[], menu: KioskMenu): readonly KioskPick[] {
  const r = resolveHidden(prepare(catalog), menu.hidden);
  if (r.picks && r.picks.featured === menu.featured) return r.picks.out;
  const out = inOrder(r, menu.featured);
  r.picks = { featured: menu.featured, out };
  return out;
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
  const { firstPlace, placePick } = prepare(catalog);
  return (brand, itemId) => placePick[firstPlace.get(itemKey(brand, itemId)) ?? -1]?.item ?? null;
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
  const { firstPlace, placePick } = prepare(catalog);
  const about = timing === 'after_add' && added ? [added] : basket;
  const keys = about.map((l) => itemKey(l.brand, l.itemId));
  const interest = new Set(keys.flatMap((k) => placePick[firstPlace.get(k) ?? -1]?.category ?? []));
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
