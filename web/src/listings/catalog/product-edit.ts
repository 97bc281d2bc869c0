// A product edited in place on a platform whose menu the terminal edits item by item: the
// languages offered, the one `upsertItem` a save sends, and the languages the catalog holds.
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

export function formOf(item: PlatformItem, languages: readonly string[], digits: number): ProductForm {
  const translations: ProductForm['translations'] = {};
  for (const tag of languages) translations[tag] = { name: item.nameLocalized?.[tag] ?? '', description: item.descriptionLocalized?.[tag] ?? '' };
  return {
    sku: item.sku, name: item.name, description: item.description ?? '', translations,
    price: (item.price / 10 ** digits).toFixed(digits), category: item.categories[0]?.name ?? '', groups: null,
  };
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
