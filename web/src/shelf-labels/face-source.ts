// What a pass draws each bound label from, once its reads are in: every brand's menu indexed by
// item id, the price list in force, the stock and the pictures held. Kept apart from the reads
// so that a pass's own work can be measured without them.
import type { SettingsRead } from '../generated/records';
import { isObject } from '../platform/guards';
import { daypartAt, preOrderList } from '../order/catalog/dayparts';
import { faceOf, type FaceInputs, type UnitBasis } from './faces';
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
  /** Whether every brand's menu was read. */
  complete: boolean;
  stock: FaceStock;
  held: ReadonlySet<string>;
  now: Date;
  /** The channel of the order type labels price for. */
  channel: string;
}

export function faceSource({ read, menus, complete, stock, held, now, channel }: FaceReads): FaceSource {
  const currency = read['venue.currency'] ?? '';
  const minute = `${String(now.getHours()).padStart(2, '0')}:${String(now.getMinutes()).padStart(2, '0')}`;
  const list = preOrderList(read['pricing.bindings'] ?? null, read['catalog.priceLists'] ?? null, currency, {
    daypart: daypartAt(read.dayparts ?? [], minute),
    customerKind: null,
    customerGroup: null,
    orderType: 'take_away',
    channel,
  });
  const indexes = new Map<string, Map<string, Item>>();
  const indexOf = (brand: string) => {
    let index = indexes.get(brand);
    if (!index) indexes.set(brand, (index = itemIndex(menus.get(brand))));
    return index;
  };
  const base: Omit<FaceInputs, 'stock'> = {
    language: read['catalog.languages']?.[0] ?? 'en',
    currency,
    exponent: read['venue.currencyDigits'] ?? digitsWhenUnknown,
    conventions: { currency, digits: read['venue.currencyDigits'] ?? digitsWhenUnknown },
    list: list ? { prices: list.prices, adjustBp: list.adjustBp } : null,
    unitBasis: (POUND_COUNTRIES.has(read['venue.country'] ?? '') ? 'oz' : 'kg') satisfies UnitBasis,
    imageHeld: (url) => held.has(url),
  };
  // Each brand's inputs made once a pass; a label's own only where it has stock to show.
  const packaging = read['packaging.enabled'] === true;
  const inputsOf = new Map<string, FaceInputs>();
  return {
    face(brand, itemId, options) {
      const index = indexOf(brand);
      let inputs = inputsOf.get(brand);
      if (!inputs) inputsOf.set(brand, (inputs = packaging ? { ...base, packagingItem: (id: string) => index.get(id) } : base));
      const unit = options.stock && stock.size > 0 ? stock.get(`item:${brand}:${itemId}`) : undefined;
      return faceOf(index.get(itemId), itemId, unit ? { ...inputs, stock: unit } : inputs, options);
    },
    brandRead: (brand) => complete && menus.has(brand),
  };
}
