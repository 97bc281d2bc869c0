// The badges a platform item carries, in the one fixed order every label list here keeps.
import { isObject } from '../../platform/guards';

export const LABEL_SLUGS = [
  'spicy', 'spicy_mild', 'spicy_medium', 'spicy_hot', 'vegetarian', 'vegan', 'gluten_free', 'lactose_free', 'halal', 'kosher',
  'alcohol', 'children', 'new', 'signature', 'bulky', 'donation', 'energy', 'medical', 'tobacco', 'adult', 'double_deals',
  'combo_special_item', 'no_targeted_discount',
] as const;
export type LabelSlug = (typeof LABEL_SLUGS)[number];

const KNOWN = new Set<string>(LABEL_SLUGS);
export const isLabelSlug = (value: unknown): value is LabelSlug => typeof value === 'string' && KNOWN.has(value);

// Tags that name a badge; the spice grades come only from a spice level.
const TAG_LABELS: Record<string, LabelSlug> = { gf: 'gluten_free' };
for (const slug of LABEL_SLUGS) if (!slug.startsWith('spicy_') && slug !== 'alcohol') TAG_LABELS[slug] = slug;

export const inLabelOrder = (labels: Iterable<LabelSlug>): LabelSlug[] => {
  const set = new Set(labels);
  return LABEL_SLUGS.filter((slug) => set.has(slug));
};

/** The labels of a catalog item from its tags, spice level and minimum age. */
export function itemLabels(tags: readonly string[], spiceLevel: number | null, minimumAge: number | null): LabelSlug[] {
  const found = new Set<LabelSlug>();
  const trimmed = tags.map((t) => t.trim().toLowerCase());
  for (const tag of trimmed) {
    const slug = TAG_LABELS[tag];
    if (slug) found.add(slug);
  }
  if (spiceLevel !== null && spiceLevel >= 1) {
    found.delete('spicy');
    found.add(spiceLevel >= 3 ? 'spicy_hot' : spiceLevel === 2 ? 'spicy_medium' : 'spicy_mild');
  }
  if (minimumAge !== null && minimumAge >= 18 && !trimmed.includes('tobacco') && !trimmed.includes('adult')) found.add('alcohol');
  return inLabelOrder(found);
}

/** A listing's `labelTags`, known slugs only; null when the listing does not say. */
export function readLabelTags(catalogCapabilities: unknown): Partial<Record<LabelSlug, string>> | null {
  const tags = isObject(catalogCapabilities) ? catalogCapabilities.labelTags : undefined;
  if (!isObject(tags)) return null;
  return Object.fromEntries(Object.entries(tags).filter((e): e is [LabelSlug, string] => isLabelSlug(e[0]) && typeof e[1] === 'string'));
}

/** The listing's entry of "intake.platformLabels": known slugs only, in label order. */
export function readExcludedLabels(document: unknown, key: string): LabelSlug[] {
  const entry = isObject(document) ? document[key] : undefined;
  return Array.isArray(entry) ? inLabelOrder(entry.filter(isLabelSlug)) : [];
}
