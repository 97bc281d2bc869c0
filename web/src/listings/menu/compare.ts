// What a publication would change on the platform: the items to publish (with the listing's rules
// applied) against the items the platform reads back, and, for what the platform does not read
// back, against this terminal's last publication there.
import { isObject } from '../../platform/guards';
import type { Listed, Window } from './convert';
import type { Group } from './hash';
import type { LabelSlug } from './labels';
import type { Drift, LastPublished } from './record';

/** One item of the platform's menu as read back; an absent key means the platform does not read it back. */
export type MenuItem = {
  sku?: string;
  name: string;
  price: number;
  labels?: string[];
  promotionPercent?: number;
  noDiscounts?: boolean;
  fees?: { sku?: string; name: string; price: number; multiplier?: number }[];
  currency?: string;
  available?: boolean;
  images?: string[];
  categories?: { name: string }[];
};

export type Source = 'platform' | 'last';
export type Review = {
  added: { sku: string; name: string; price: number }[];
  removed: { sku: string; name: string; price: number }[];
  renamed: { sku: string; from: string; to: string }[];
  repriced: { sku: string; name: string; from: number; to: number }[];
  relabelled: { sku: string; name: string; from: string[]; to: string[] }[];
  fees: { sku: string; name: string; from: string; to: string; source: Source }[];
  hours: { sku: string; name: string; from: number; to: number }[];
  promotions: { sku: string; name: string; from: Promotion; to: Promotion; source: Source }[];
  /** Changed since the last publication and in none of the lists above. */
  more: { sku: string; name: string; groups: Group[] }[];
  reordered: boolean;
  unchanged: number;
};
export type Promotion = { percent?: number; noDiscounts: boolean };

const sorted = (values: readonly string[]) => [...values].sort();
const feeKey = (fees: readonly { key: string; amount: number; multiplier?: number }[]) =>
  [...fees].sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0)).map((f) => `${f.key}:${f.amount}:${f.multiplier ?? 1}`).join(',');
const hoursKey = (windows: readonly Window[]) => windows.map((w) => `${w.day}:${w.open}-${w.close}`).sort().join(',');

/** One platform item of a menu page, leniently: what does not fit is left out. */
export function readMenuItem(value: unknown): MenuItem | null {
  if (!isObject(value) || typeof value.name !== 'string') return null;
  const item: MenuItem = { name: value.name, price: typeof value.price === 'number' ? value.price : 0 };
  if (typeof value.sku === 'string') item.sku = value.sku;
  if (Array.isArray(value.labels)) item.labels = value.labels.filter((l): l is string => typeof l === 'string');
  if (typeof value.promotionPercent === 'number') item.promotionPercent = value.promotionPercent;
  if (typeof value.noDiscounts === 'boolean') item.noDiscounts = value.noDiscounts;
  if (Array.isArray(value.fees)) {
    item.fees = value.fees.filter(isObject).map((f) => ({
      ...(typeof f.sku === 'string' ? { sku: f.sku } : {}), name: String(f.name ?? ''), price: typeof f.price === 'number' ? f.price : 0,
      ...(typeof f.multiplier === 'number' ? { multiplier: f.multiplier } : {}),
    }));
  }
  if (typeof value.currency === 'string') item.currency = value.currency;
  if (typeof value.available === 'boolean') item.available = value.available;
  if (Array.isArray(value.images)) item.images = value.images.filter((i): i is string => typeof i === 'string');
  if (Array.isArray(value.categories)) {
    item.categories = value.categories.filter(isObject).flatMap((c) => (typeof c.name === 'string' ? [{ name: c.name }] : []));
  }
  return item;
}

export function compareWithPlatform(
  items: readonly Listed[], platform: readonly MenuItem[], labelTags: Partial<Record<LabelSlug, string>> | null,
  record: LastPublished | null, drift: Drift | null,
): Review {
  const review: Review = { added: [], removed: [], renamed: [], repriced: [], relabelled: [], fees: [], hours: [], promotions: [], more: [], reordered: drift?.reordered ?? false, unchanged: 0 };
  const theirs = new Map<string, MenuItem>();
  for (const p of platform) if (p.sku) theirs.set(p.sku, p);
  const listed = new Set(items.map((i) => i.sku));
  const inLists = new Set<string>();
  for (const item of items) {
    const p = theirs.get(item.sku);
    if (!p) {
      review.added.push({ sku: item.sku, name: item.publishedName, price: item.publishedPrice });
      inLists.add(item.sku);
      continue;
    }
    let changed = false;
    const last = record?.items[item.sku];
    if (p.name !== item.publishedName) {
      review.renamed.push({ sku: item.sku, from: p.name, to: item.publishedName });
      changed = true;
    }
    if (p.price !== item.publishedPrice) {
      review.repriced.push({ sku: item.sku, name: item.publishedName, from: p.price, to: item.publishedPrice });
      changed = true;
    }
    if (p.labels) {
      const mine = (item.labels ?? []).filter((l) => labelTags === null || labelTags[l] !== undefined);
      if (sorted(p.labels).join(',') !== sorted(mine).join(',')) {
        review.relabelled.push({ sku: item.sku, name: item.publishedName, from: sorted(p.labels), to: sorted(mine) });
        changed = true;
      }
    }
    const myFees = feeKey((item.fees ?? []).map((f) => ({ key: f.sku ?? f.id, amount: f.amountMinor, ...(f.multiplier ? { multiplier: f.multiplier } : {}) })));
    const feesBefore = p.fees
      ? { text: feeKey(p.fees.map((f) => ({ key: f.sku ?? f.name, amount: f.price, ...(f.multiplier ? { multiplier: f.multiplier } : {}) }))), source: 'platform' as const }
      : last ? { text: feeKey((last.fees ?? []).map((f) => ({ key: f.sku, amount: f.amountMinor, ...(f.multiplier ? { multiplier: f.multiplier } : {}) }))), source: 'last' as const } : null;
    if (feesBefore && feesBefore.text !== myFees) {
      review.fees.push({ sku: item.sku, name: item.publishedName, from: feesBefore.text, to: myFees, source: feesBefore.source });
      changed = true;
    }
    if (last && hoursKey(last.sellingHours ?? []) !== hoursKey(item.sellingHours ?? [])) {
      review.hours.push({ sku: item.sku, name: item.publishedName, from: last.sellingHours?.length ?? 0, to: item.sellingHours?.length ?? 0 });
      changed = true;
    }
    const reads = p.promotionPercent !== undefined || p.noDiscounts !== undefined;
    const before: Promotion | null = reads
      ? { ...(p.promotionPercent !== undefined ? { percent: p.promotionPercent } : {}), noDiscounts: p.noDiscounts === true }
      : last ? { ...(last.promotionPercent !== undefined ? { percent: last.promotionPercent } : {}), noDiscounts: last.noDiscounts === true } : null;
    const after: Promotion = { ...(item.promotionPercent !== undefined ? { percent: item.promotionPercent } : {}), noDiscounts: item.noDiscounts === true };
    if (before && (before.percent !== after.percent || before.noDiscounts !== after.noDiscounts)) {
      review.promotions.push({ sku: item.sku, name: item.publishedName, from: before, to: after, source: reads ? 'platform' : 'last' });
      changed = true;
    }
    if (changed) inLists.add(item.sku);
    else review.unchanged++;
  }
  for (const p of platform) {
    if (!p.sku || !listed.has(p.sku)) review.removed.push({ sku: p.sku ?? '', name: p.name, price: p.price });
  }
  if (drift) {
    const names = new Map(items.map((i) => [i.sku, i.publishedName]));
    for (const [sku, groups] of drift.changed) {
      if (!inLists.has(sku) && names.has(sku)) review.more.push({ sku, name: names.get(sku) ?? sku, groups });
    }
  }
  return review;
}

/** Nothing would change at all, order included. */
export const nothingChanges = (r: Review) =>
  r.added.length + r.removed.length + r.renamed.length + r.repriced.length + r.relabelled.length + r.fees.length + r.hours.length + r.promotions.length + r.more.length === 0 && !r.reordered;

export const stayingCount = (r: Review) => Math.max(0, r.unchanged - r.more.length);
