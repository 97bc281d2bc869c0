// The brand's cached menu as the till reads it. The document is read leniently: an item or a
// field of the wrong shape is dropped or takes its default, so one bad entry does not empty the
// till's catalog.
import type { BrandDoc } from '../../generated/records';
import { isObject } from '../../platform/guards';
import { readSellingHours, type SellingWindow } from './selling-hours';

export type LocalText = string | Record<string, string>;
export type ModifierOption = { slug: string; label: LocalText; priceDeltaMinor: number };
export type ModifierGroup = {
  slug: string;
  label: LocalText;
  type: 'choose-one' | 'choose-any';
  required: boolean;
  defaults: string[];
  options: ModifierOption[];
};
export type PackagingNeed = { itemId: string; qty: number };
export type CatalogItem = {
  id: string;
  name: LocalText;
  priceMinor: number;
  active: boolean;
  inStock: boolean;
  minimumAge: number | null;
  soldBy: string | null;
  priceBasis: number;
  modifications: ModifierGroup[];
  allergens: string[];
  labels: string[];
  imageUrl: string | null;
  itemCode: string | null;
  barcodes: string[];
  packagingClass: string | null;
  packagingItems: PackagingNeed[];
  /** When it sells; none means always. */
  sellingHours: SellingWindow[];
  /** The id of its tax rate; none means the venue's default. */
  taxRate: string | null;
  /** What one costs the venue, when costed. */
  costMinor: number | null;
  netWeightGrams: number | null;
  grossWeightGrams: number | null;
  volumeMl: number | null;
  /** The brand the item was found under. */
  sourceBrand: string;
};
export type CatalogSection = { id: string; title: LocalText; items: CatalogItem[]; sections: CatalogSection[] };
export type CatalogBrand = { brand: string; sections: CatalogSection[] };

export const MEASURE_UNITS = [
  'kg', 'g', 'jin', 'lb', 'oz', 'l', 'ml', 'floz', 'gal', 'm', 'cm', 'ft', 'yd', 'sqm', 'sqft', 'min', 'h', 'day',
] as const;
export const PACKAGING_CLASSES = ['container', 'cup', 'deposit'];

const str = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const whole = (value: unknown): number | null => (typeof value === 'number' && Number.isSafeInteger(value) ? value : null);
const positive = (value: unknown): number | null => {
  const n = whole(value);
  return n !== null && n > 0 ? n : null;
};
const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

function localText(value: unknown): LocalText {
  if (typeof value === 'string') return value;
  if (isObject(value)) return Object.fromEntries(Object.entries(value).filter((e): e is [string, string] => typeof e[1] === 'string'));
  return '';
}

/** A localised text in the language, then its base language, then English, then the first one given. */
export function localised(text: LocalText, language: string): string {
  if (typeof text === 'string') return text;
  const base = language.split('-')[0] ?? language;
  return text[language] ?? text[base] ?? text.en ?? Object.values(text)[0] ?? '';
}

/** Every language's text, for searching. */
export const allTexts = (text: LocalText): string[] => (typeof text === 'string' ? [text] : Object.values(text));

function group(value: unknown): ModifierGroup[] {
  if (!isObject(value)) return [];
  const slug = str(value.slug);
  if (!slug || !Array.isArray(value.options)) return [];
  const options = value.options.filter(isObject).flatMap((option) => {
    const optionSlug = str(option.slug);
    if (!optionSlug) return [];
    return [{ slug: optionSlug, label: localText(option.label ?? option.name ?? optionSlug), priceDeltaMinor: whole(option.priceDeltaMinor) ?? 0 }];
  });
  return [{
    slug,
    label: localText(value.label ?? value.name ?? slug),
    type: value.type === 'choose-any' ? 'choose-any' : 'choose-one',
    required: value.required === true,
    defaults: strings(value.defaults),
    options,
  }];
}

function packagingNeeds(value: unknown): PackagingNeed[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isObject).flatMap((need) => {
    const itemId = str(need.itemId);
    const qty = whole(need.qty) ?? 1;
    return itemId && qty >= 1 ? [{ itemId, qty }] : [];
  });
}

function item(value: unknown, brand: string): CatalogItem[] {
  if (!isObject(value)) return [];
  const id = str(value.id);
  const price = whole(value.priceMinor);
  if (!id || price === null) return [];
  const soldBy = str(value.soldBy);
  const basis = whole(value.priceBasis);
  const age = whole(value.minimumAge);
  return [{
    id,
    name: localText(value.name),
    priceMinor: price,
    active: value.active !== false,
    inStock: value.inStock !== false,
    minimumAge: age !== null && age > 0 ? age : null,
    soldBy: MEASURE_UNITS.find((unit) => unit === soldBy) ?? null,
    priceBasis: basis !== null && basis >= 1 ? basis : 1,
    modifications: Array.isArray(value.modifications) ? value.modifications.flatMap(group) : [],
    allergens: strings(value.allergens),
    labels: strings(value.labels),
    imageUrl: str(value.imageUrl),
    itemCode: str(value.itemCode),
    barcodes: Array.isArray(value.barcodes)
      ? value.barcodes.flatMap((code) => (typeof code === 'string' ? [code] : isObject(code) && typeof code.code === 'string' ? [code.code] : []))
      : [],
    packagingClass: str(value.packagingClass),
    packagingItems: packagingNeeds(value.packagingItems),
    sellingHours: readSellingHours(value.sellingHours),
    taxRate: str(value.taxRate),
    costMinor: ((cost) => (cost !== null && cost >= 0 ? cost : null))(whole(value.costMinor)),
    netWeightGrams: positive(value.netWeightGrams),
    grossWeightGrams: positive(value.grossWeightGrams),
    volumeMl: positive(value.volumeMl),
    sourceBrand: brand,
  }];
}

function section(value: unknown, brand: string): CatalogSection[] {
  if (!isObject(value)) return [];
  return [{
    id: str(value.id) ?? '',
    title: localText(value.title),
    items: Array.isArray(value.items) ? value.items.flatMap((entry) => item(entry, brand)) : [],
    sections: Array.isArray(value.sections) ? value.sections.flatMap((entry) => section(entry, brand)) : [],
  }];
}

/** The brands of a catalog document's text; throws when the text is not JSON. */
export function readCatalog(text: string): CatalogBrand[] {
  return readCatalogDocument(JSON.parse(text));
}

/** The brands of a catalog document already parsed. */
export function readCatalogDocument(document: unknown): CatalogBrand[] {
  const brands = isObject(document) && Array.isArray(document.brands) ? document.brands : [];
  return brands.filter(isObject).flatMap((entry) => {
    const brand = str(entry.brand);
    if (!brand) return [];
    return [{ brand, sections: Array.isArray(entry.sections) ? entry.sections.flatMap((s) => section(s, brand)) : [] }];
  });
}

export const isPackaging = (item: CatalogItem) => item.packagingClass !== null && PACKAGING_CLASSES.includes(item.packagingClass);
export const isMeasured = (item: CatalogItem) => item.soldBy !== null;

/** Every item of the brand's sections, depth first. */
export function brandItems(brand: CatalogBrand | undefined): CatalogItem[] {
  const out: CatalogItem[] = [];
  const walk = (sections: CatalogSection[]) => {
    for (const s of sections) {
      out.push(...s.items);
      walk(s.sections);
    }
  };
  if (brand) walk(brand.sections);
  return out;
}

export type BrandInfo = { slug: string; name: LocalText; color: string | null };

/** The venue's brand list ("brands") as the engine read it; none read is no brand. */
export const brandsOf = (brands: readonly BrandDoc[] | null | undefined): BrandInfo[] =>
  (brands ?? []).map((b) => ({ slug: b.slug, name: b.names ?? b.name ?? b.slug, color: b.color || null }));

export const DEFAULT_BRAND = 'corvanto';

/** The brand shown: the one shown before when the venue still has it, else the first, else the venue's default. */
export function activeBrand(brands: BrandInfo[], shownBefore: string | null): string {
  if (shownBefore && brands.some((b) => b.slug === shownBefore)) return shownBefore;
  return brands[0]?.slug ?? DEFAULT_BRAND;
}
