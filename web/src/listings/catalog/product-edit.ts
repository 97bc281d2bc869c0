// A product edited in place on a platform whose menu the terminal edits item by item: the
// languages offered, the one `upsertItem` a save sends, and the languages the catalog holds.
import { displayText } from '../menu/convert';
import type { Localized, PlatformCategory, PlatformItem } from './platform-catalog';

/** The part of a tag before "-" or "_", lower case: "en-GB" and "en_us" are both "en". */
export const baseOf = (tag: string) => tag.split(/[-_]/)[0]!.toLowerCase();

/**
 * The languages of the form: the product's own translations, then the venue's menu languages
 * whose base language the product does not already carry.
 */
export function productLanguages(item: Pick<PlatformItem, 'nameLocalized' | 'descriptionLocalized'> | null, venueLanguages: readonly string[]): string[] {
  const out: string[] = [];
  const bases = new Set<string>();
  const add = (tag: string) => {
    if (tag.trim() === '' || bases.has(baseOf(tag))) return;
    bases.add(baseOf(tag));
    out.push(tag);
  };
  for (const tag of Object.keys({ ...item?.nameLocalized, ...item?.descriptionLocalized })) add(tag);
  for (const tag of venueLanguages) add(tag);
  return out;
}

export type OptionForm = { name: string; code: string; extra: string };
export type GroupForm = { name: string; exactlyOne: boolean; options: OptionForm[] };
export type ProductForm = {
  sku: string;
  name: string;
  description: string;
  /** Per language tag, the typed name and description; an empty text removes that language. */
  translations: Record<string, { name: string; description: string }>;
  price: string;
  category: string;
  /** Null leaves the platform's option groups as they are. */
  groups: GroupForm[] | null;
};

/** An amount in minor units as the price field shows it, in the currency's digits. */
export const typedAmount = (minor: number, digits: number) => (minor / 10 ** digits).toFixed(digits);

/**
 * The form for `item`, or for a new product when null: a new product has no option groups on the
 * platform to leave alone, so its (possibly empty) list always goes up.
 */
export function formOf(item: PlatformItem | null, languages: readonly string[], digits: number): ProductForm {
  const translations: ProductForm['translations'] = {};
  for (const tag of languages) translations[tag] = { name: item?.nameLocalized?.[tag] ?? '', description: item?.descriptionLocalized?.[tag] ?? '' };
  if (!item) return { sku: '', name: '', description: '', translations, price: '', category: '', groups: [] };
  return {
    sku: item.sku, name: item.name, description: item.description ?? '', translations,
    price: typedAmount(item.price, digits), category: item.categories[0]?.name ?? '', groups: null,
  };
}

/** One of the venue's catalog items, as a new product can be made from it. */
export type VenueItem = { id: string; name: string | Localized; priceMinor: number };

/** A catalog item picked for a new product: its id becomes the code, its name and price are copied. */
export function withPicked(form: ProductForm, picked: VenueItem, digits: number): ProductForm {
  return { ...form, sku: picked.id, name: displayText(picked.name) || picked.id, price: typedAmount(picked.priceMinor, digits) };
}

/** The current map with each typed language set, or removed when emptied; undefined when nothing is left. */
function merged(current: Localized | undefined, typed: ProductForm['translations'], pick: 'name' | 'description'): Localized | undefined {
  const out: Localized = { ...current };
  for (const [tag, texts] of Object.entries(typed)) {
    const text = texts[pick].trim();
    if (text === '') delete out[tag];
    else out[tag] = text;
  }
  return Object.keys(out).length > 0 ? out : undefined;
}

export type UpsertOp = { op: 'upsertItem'; item: Record<string, unknown> };

/**
 * The edit a save sends, or null while the form lacks a code, a name, a price of 0 or more or a
 * category. `parse` reads a typed amount in the currency's digits.
 */
export function upsertOf(form: ProductForm, current: PlatformItem | null, currency: string, parse: (typed: string) => number | undefined): UpsertOp | null {
  const basePrice = parse(form.price);
  const sku = form.sku.trim();
  const name = form.name.trim();
  if (sku === '' || name === '' || basePrice === undefined || basePrice < 0 || form.category === '') return null;
  const item: Record<string, unknown> = { sku, name, basePrice, currency, available: true, categoryPath: [form.category] };
  const names = merged(current?.nameLocalized, form.translations, 'name');
  if (names) item.nameLocalized = names;
  const description = form.description.trim();
  if (description !== '') item.description = description;
  const descriptions = merged(current?.descriptionLocalized, form.translations, 'description');
  if (descriptions) item.descriptionLocalized = descriptions;
  if (form.groups) {
    item.modifierGroups = form.groups.map((g) => ({
      id: g.name, name: g.name, min: g.exactlyOne ? 1 : 0, max: g.exactlyOne ? 1 : g.options.length,
      options: g.options.map((o) => ({ sku: o.code, name: o.name, price: parse(o.extra) ?? 0 })),
    }));
  }
  return { op: 'upsertItem', item };
}

/** The language tags the catalog holds in item names, descriptions and category names, sorted. */
export function catalogLanguages(items: readonly PlatformItem[], tree: readonly PlatformCategory[] | null): string[] {
  const tags = new Set<string>();
  const take = (map: Localized | undefined) => Object.keys(map ?? {}).forEach((tag) => tags.add(tag));
  for (const item of items) {
    take(item.nameLocalized);
    take(item.descriptionLocalized);
    item.categories.forEach((c) => take(c.nameLocalized));
  }
  (tree ?? []).forEach((c) => take(c.nameLocalized));
  return [...tags].sort();
}

/** The text in `language` where the platform holds it, else the original. */
export function inLanguage(original: string, map: Localized | undefined, language: string): string {
  return (language && map?.[language]?.trim()) || original;
}

export type TranslationMark = 'yours' | 'platform' | 'changed';

/** The venue's text in `tag`: that very tag, else one of the same base language; none when empty. */
function venueText(name: string | Localized, tag: string): string | undefined {
  if (typeof name === 'string') return undefined;
  const exact = name[tag]?.trim();
  if (exact) return exact;
  return Object.entries(name).find(([key, text]) => baseOf(key) === baseOf(tag) && text.trim() !== '')?.[1].trim();
}

/**
 * How the platform's name in `tag` stands against the venue's own catalog item: the venue's
 * translation, one only the platform holds, or one changed on the platform. Null when either side
 * is unknown: no platform name in that language, or no catalog item to compare with.
 */
export function translationMark(platformName: string | undefined, venue: VenueItem | undefined, tag: string): TranslationMark | null {
  const theirs = platformName?.trim();
  if (!theirs || !venue) return null;
  const ours = venueText(venue.name, tag);
  if (ours === undefined) return 'platform';
  return ours === theirs ? 'yours' : 'changed';
}

/**
 * The catalog item behind a platform code: the one it is mapped to, else the one whose id it is (a
 * menu published from here carries the catalog item's id as its code).
 */
export function venueItemOf(sku: string, mappings: ReadonlyMap<string, string> | null, venue: readonly VenueItem[] | null): VenueItem | undefined {
  if (!venue || sku === '') return undefined;
  const mapped = mappings?.get(sku);
  return (mapped !== undefined ? venue.find((v) => v.id === mapped) : undefined) ?? venue.find((v) => v.id === sku);
}
