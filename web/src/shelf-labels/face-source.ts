// What a pass draws each bound label from, once its reads are in: every brand's menu indexed by
// item id, the price list in force, the stock and the pictures held. Kept apart from the reads
// so that a pass's own work can be measured without them.
import type { SettingsRead } from '../generated/records';
import { isObject } from '../platform/guards';
import { daypartAt, preOrderList } from '../order/catalog/dayparts';
import { faceOf, sameValue, type FaceInputs, type FaceOptions, type UnitBasis } from './faces';
import type { FaceSource } from './loop';
import { digitsWhenUnknown } from '../format/digits';

export const FACE_SETTINGS = [
  'brands', 'catalog.languages', 'venue.currency', 'venue.currencyDigits', 'venue.country', 'inventory.enabled',
  'packaging.enabled', 'pricing.bindings', 'catalog.priceLists', 'dayparts',
] as const satisfies readonly (keyof SettingsRead)[];

export type FaceStock = Map<string, { onHandMilli: number; reservedMilli: number; reorderMilli: number | null }>;

// Countries whose shelves price by the pound and ounce.
const POUND_COUNTRIES = new Set(['US', 'LR', 'MM']);

type Item = Record<string, unknown>;

/** A menu's items by id, the first in the menu's own order (a section's items before its subsections). */
function itemIndex(sections: unknown, into = new Map<string, Item>()): Map<string, Item> {
  for (const section of Array.isArray(sections) ? sections : []) {
    if (!isObject(section)) continue;
    for (const item of Array.isArray(section.items) ? section.items : [])
      if (isObject(item) && typeof item.id === 'string' && !into.has(item.id)) into.set(item.id, item);
    itemIndex(section.sections, into);
  }
  return into;
}

/** The pictures the menus' items show on a label. */
export function menuPictures(menus: ReadonlyMap<string, unknown>): string[] {
  const urls = (sections: unknown): string[] =>
    (Array.isArray(sections) ? sections : []).filter(isObject).flatMap((s) => [
      ...(Array.isArray(s.items) ? s.items : []).filter(isObject).flatMap((i) => [i.labelImageUrl, i.imageUrl].filter((u): u is string => typeof u === 'string' && u !== '')),
      ...urls(s.sections),
    ]);
  return [...menus.values()].flatMap(urls);
}

export interface FaceReads {
  read: SettingsRead;
  /** Each brand's sections, as its catalog document holds them. */
  menus: ReadonlyMap<string, unknown>;
  /** The text each brand's menu was parsed from, where it is known: a brand without one has its
   * faces made afresh at every pass. */
  texts?: ReadonlyMap<string, string>;
  /** Whether every brand's menu was read. */
  complete: boolean;
  stock: FaceStock;
  held: ReadonlySet<string>;
  now: Date;
  /** The channel of the order type labels price for. */
  channel: string;
}

type Unit = FaceStock extends Map<string, infer U> ? U : never;

// What every face of a pass reads besides its item, its options and its stock.
interface Shared {
  base: Omit<FaceInputs, 'stock' | 'imageHeld' | 'packagingItem'>;
  packaging: boolean;
  held: ReadonlySet<string>;
}
const sameHeld = (a: ReadonlySet<string>, b: ReadonlySet<string>) => {
  if (a.size !== b.size) return false;
  for (const url of a) if (!b.has(url)) return false;
  return true;
};
const sameShared = (a: Shared, b: Shared) => a.packaging === b.packaging && sameValue(a.base, b.base) && sameHeld(a.held, b.held);
const sameUnit = (a: Unit | undefined, b: Unit | undefined) =>
  a === b || (a !== undefined && b !== undefined && a.onHandMilli === b.onHandMilli && a.reservedMilli === b.reservedMilli && a.reorderMilli === b.reorderMilli);

// The faces made since a brand's menu text and the shared reads last changed, by the options
// (as their JSON text) and the item: a pass over an unchanged shelf hands each label the very face
// it had, so neither a face is made nor its content compared. Any change of the menu text, a
// setting, the list in force or the pictures held starts the brand's faces afresh; an item's
// stock is compared at each look-up.
interface Kept {
  face: Record<string, unknown> | null;
  unit: Unit | undefined;
}
interface BrandFaces {
  text: string;
  shared: Shared;
  byOptions: Map<string, Map<string, Kept>>;
}
let lastShared: Shared | undefined;
let lastBase: Omit<FaceInputs, 'stock'> | undefined;
const keptFaces = new Map<string, BrandFaces>();

export function faceSource({ read, menus, texts, complete, stock, held, now, channel }: FaceReads): FaceSource {
  const currency = read['venue.currency'] ?? '';
  // The minute of the day only where a daypart asks for it.
  const dayparts = read.dayparts ?? [];
  const minute = () => `${String(now.getHours()).padStart(2, '0')}:${String(now.getMinutes()).padStart(2, '0')}`;
  const list = preOrderList(read['pricing.bindings'] ?? null, read['catalog.priceLists'] ?? null, currency, {
    daypart: dayparts.length > 0 ? daypartAt(dayparts, minute()) : null,
    customerKind: null,
    customerGroup: null,
    orderType: 'take_away',
    channel,
  });
  const plain: Shared['base'] = {
    language: read['catalog.languages']?.[0] ?? 'en',
    currency,
    exponent: read['venue.currencyDigits'] ?? digitsWhenUnknown,
    conventions: { currency, digits: read['venue.currencyDigits'] ?? digitsWhenUnknown },
    list: list ? { prices: list.prices, adjustBp: list.adjustBp } : null,
    unitBasis: (POUND_COUNTRIES.has(read['venue.country'] ?? '') ? 'oz' : 'kg') satisfies UnitBasis,
  };
  const packaging = read['packaging.enabled'] === true;
  const seen: Shared = { base: plain, packaging, held };
  // Shared reads as they were keep the faces' inputs as they were: the pictures held are the same.
  if (!lastShared || !lastBase || !sameShared(lastShared, seen)) {
    lastShared = seen;
    lastBase = { ...plain, imageHeld: (url) => held.has(url) };
  }
  return new PassFaces(menus, texts, complete, stock, lastBase, packaging, lastShared);
}

// A class, so that the look-up made for every label is one function kept compiled from pass to
// pass, not a closure made anew at each.
class PassFaces implements FaceSource {
  // Made only for a brand a label needs a face of that is not kept.
  private readonly indexes = new Map<string, Map<string, Item>>();
  // Each brand's inputs made once a pass; a label's own only where it has stock to show.
  private readonly inputsOf = new Map<string, FaceInputs>();
  private readonly keptOf = new Map<string, BrandFaces | null>();
  // Each options object's text, once a pass: a pass makes one a layout.
  private readonly optionTexts = new Map<FaceOptions, string>();
  // The faces of the brand asked for last, by the options object (one a layout): a shelf's labels
  // come in runs of a brand, their layouts mixed within it.
  private lastBrand: string | undefined;
  private readonly ofLastBrand = new Map<FaceOptions, Map<string, Kept> | undefined>();

  constructor(
    private readonly menus: ReadonlyMap<string, unknown>,
    private readonly texts: ReadonlyMap<string, string> | undefined,
    private readonly complete: boolean,
    private readonly stock: FaceStock,
    private readonly base: Omit<FaceInputs, 'stock'>,
    private readonly packaging: boolean,
    private readonly shared: Shared,
  ) {}

  private brandFaces(brand: string): BrandFaces | null {
    let kept = this.keptOf.get(brand);
    if (kept !== undefined) return kept;
    const text = this.texts?.get(brand);
    kept = keptFaces.get(brand) ?? null;
    if (text === undefined) kept = null;
    else if (!kept || kept.shared !== this.shared || kept.text !== text) keptFaces.set(brand, (kept = { text, shared: this.shared, byOptions: new Map() }));
    this.keptOf.set(brand, kept);
    return kept;
  }

  private facesOf(brand: string, options: FaceOptions): Map<string, Kept> | undefined {
    const kept = this.brandFaces(brand);
    let byItem: Map<string, Kept> | undefined;
    if (kept) {
      let text = this.optionTexts.get(options);
      if (text === undefined) this.optionTexts.set(options, (text = JSON.stringify(options)));
      byItem = kept.byOptions.get(text);
      if (!byItem) kept.byOptions.set(text, (byItem = new Map()));
    }
    if (brand !== this.lastBrand) {
      this.lastBrand = brand;
      this.ofLastBrand.clear();
    }
    this.ofLastBrand.set(options, byItem);
    return byItem;
  }

  face(brand: string, itemId: string, options: FaceOptions): Record<string, unknown> | null {
    const unit = options.stock && this.stock.size > 0 ? this.stock.get(`item:${brand}:${itemId}`) : undefined;
    const byItem = (brand === this.lastBrand ? this.ofLastBrand.get(options) : undefined) ?? this.facesOf(brand, options);
    const was = byItem?.get(itemId);
    if (was && (was.unit === unit || sameUnit(was.unit, unit))) return was.face;
    let index = this.indexes.get(brand);
    if (!index) this.indexes.set(brand, (index = itemIndex(this.menus.get(brand))));
    let inputs = this.inputsOf.get(brand);
    if (!inputs) {
      const menu = index;
      this.inputsOf.set(brand, (inputs = this.packaging ? { ...this.base, packagingItem: (id: string) => menu.get(id) } : this.base));
    }
    const face = faceOf(index.get(itemId), itemId, unit ? { ...inputs, stock: unit } : inputs, options);
    byItem?.set(itemId, { face, unit });
    return face;
  }

  brandRead(brand: string): boolean {
    return this.complete && this.menus.has(brand);
  }
}
