import { isObject } from '../../platform/guards';

// The fingerprint of a published menu: per item one hash per group of properties, and one hash of
// the order of categories and items. The hash is cyrb53 over a canonical JSON text, so the same
// menu always hashes the same whatever order its objects' keys were built in.

/** cyrb53 (seed 0) of the text's UTF-16 code units, in base 36. */
export function cyrb53(text: string): string {
  let h1 = 3735928559;
  let h2 = 1103547991;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ unit, 2654435761);
    h2 = Math.imul(h2 ^ unit, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507);
  h1 ^= Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507);
  h2 ^= Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
}

/** Absent is `u`; lists and objects are written member by member, object keys in code-unit order. */
export function canonicalJson(value: unknown): string {
  if (value === undefined) return 'u';
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(',')}]`;
  if (!isObject(value)) return JSON.stringify(value);
  const entries = Object.entries(value)
    .filter(([, v]) => v !== undefined)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  return `{${entries.map(([k, v]) => `${JSON.stringify(k)}:${canonicalJson(v)}`).join(',')}}`;
}

export const hashOf = (value: unknown): string => cyrb53(canonicalJson(value));

export const GROUPS = ['text', 'price', 'options', 'badges', 'promotion', 'hours', 'fees', 'category', 'photo'] as const;
export type Group = (typeof GROUPS)[number];

/** What a fingerprint needs of a platform item. */
export type Hashable = {
  sku: string;
  name: string;
  nameLocalized?: Record<string, string>;
  description?: string;
  descriptionLocalized?: Record<string, string>;
  basePrice: number;
  currency: string;
  sellingUnit?: string;
  modifierGroups?: unknown;
  labels?: readonly string[];
  promotionPercent?: number;
  noDiscounts?: boolean;
  sellingHours?: unknown;
  fees?: unknown;
  categoryPath: readonly string[];
  imageUrl?: string;
};

export type Fingerprint = { items: Record<string, Partial<Record<Group, string>>>; layout: string };

export function groupValues(item: Hashable): Record<Group, unknown> {
  return {
    text: [item.name, item.nameLocalized, item.description, item.descriptionLocalized],
    price: [item.basePrice, item.currency, item.sellingUnit],
    options: item.modifierGroups,
    badges: item.labels,
    promotion: [item.promotionPercent, item.noDiscounts],
    hours: item.sellingHours,
    fees: item.fees,
    category: item.categoryPath,
    photo: item.imageUrl,
  };
}

export function fingerprint(items: readonly Hashable[]): Fingerprint {
  const out: Fingerprint['items'] = {};
  for (const item of items) {
    const values = groupValues(item);
    out[item.sku] = Object.fromEntries(GROUPS.map((g) => [g, hashOf(values[g])]));
  }
  return { items: out, layout: hashOf(items.map((i) => [i.categoryPath, i.sku])) };
}
