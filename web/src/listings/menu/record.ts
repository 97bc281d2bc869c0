// The listing's last-published record in "intake.lastPublished", and the drift of the catalog
// since then, told from the record's fingerprint.
import { isObject } from '../../platform/guards';
import type { PlatformItem, Window } from './convert';
import { fingerprint, GROUPS, type Fingerprint, type Group } from './hash';

export type RecordFee = { sku: string; name: string; amountMinor: number; multiplier?: number };
export type RecordItem = { name: string; fees?: RecordFee[]; sellingHours?: Window[]; promotionPercent?: number; noDiscounts?: boolean };
export type LastPublished = { at: string; items: Record<string, RecordItem>; fingerprint?: Fingerprint; refused?: string[] };

export const publishedKey = (bridgeVenueId: string, platform: string) => `${bridgeVenueId}/${platform}`;

/** The record of a publication of `items` (as sent, before any photo was replaced), with the codes refused. */
export function publishedRecord(items: readonly PlatformItem[], refused: readonly string[], at: string): LastPublished {
  const recorded: Record<string, RecordItem> = {};
  for (const item of items) {
    const entry: RecordItem = { name: item.name };
    if (item.fees && item.fees.length > 0) {
      entry.fees = item.fees.map((f) => ({
        sku: f.sku ?? f.id, name: f.name, amountMinor: f.amountMinor, ...(f.multiplier !== undefined && f.multiplier > 1 ? { multiplier: f.multiplier } : {}),
      }));
    }
    if (item.sellingHours && item.sellingHours.length > 0) entry.sellingHours = item.sellingHours;
    if (item.promotionPercent !== undefined) entry.promotionPercent = item.promotionPercent;
    if (item.noDiscounts) entry.noDiscounts = true;
    recorded[item.sku] = entry;
  }
  return { at, items: recorded, fingerprint: fingerprint(items), ...(refused.length > 0 ? { refused: [...refused] } : {}) };
}

function readFingerprint(value: unknown): Fingerprint | undefined {
  if (!isObject(value) || typeof value.layout !== 'string' || !isObject(value.items)) return undefined;
  const items: Fingerprint['items'] = {};
  for (const [sku, groups] of Object.entries(value.items)) {
    if (!isObject(groups)) continue;
    items[sku] = Object.fromEntries(GROUPS.flatMap((g) => {
      const hash = groups[g];
      return typeof hash === 'string' ? [[g, hash]] : [];
    }));
  }
  return { items, layout: value.layout };
}

/** The listing's record, or null when there is none that reads. */
export function readLastPublished(document: unknown, key: string): LastPublished | null {
  const entry = isObject(document) ? document[key] : undefined;
  if (!isObject(entry) || typeof entry.at !== 'string' || !isObject(entry.items)) return null;
  const items: Record<string, RecordItem> = {};
  for (const [sku, value] of Object.entries(entry.items)) {
    if (!isObject(value)) continue;
    const item: RecordItem = { name: typeof value.name === 'string' ? value.name : '' };
    if (Array.isArray(value.fees)) {
      item.fees = value.fees.filter(isObject).map((f) => ({
        sku: String(f.sku ?? ''), name: String(f.name ?? ''), amountMinor: typeof f.amountMinor === 'number' ? f.amountMinor : 0,
        ...(typeof f.multiplier === 'number' ? { multiplier: f.multiplier } : {}),
      }));
    }
    if (Array.isArray(value.sellingHours)) {
      item.sellingHours = value.sellingHours.filter(isObject).flatMap((w) =>
        typeof w.day === 'number' && typeof w.open === 'string' && typeof w.close === 'string' ? [{ day: w.day, open: w.open, close: w.close }] : []);
    }
    if (typeof value.promotionPercent === 'number') item.promotionPercent = value.promotionPercent;
    if (value.noDiscounts === true) item.noDiscounts = true;
    items[sku] = item;
  }
  const print = readFingerprint(entry.fingerprint);
  const refused = Array.isArray(entry.refused) ? entry.refused.filter((r): r is string => typeof r === 'string') : [];
  return { at: entry.at, items, ...(print ? { fingerprint: print } : {}), ...(refused.length > 0 ? { refused } : {}) };
}

export type Drift = { added: string[]; removed: string[]; changed: Map<string, Group[]>; reordered: boolean };

/** How the current platform items differ from the fingerprint of the last publication. */
export function driftSince(current: readonly PlatformItem[], record: LastPublished): Drift | null {
  const stored = record.fingerprint;
  if (!stored) return null;
  const now = fingerprint(current);
  const refused = new Set(record.refused ?? []);
  const added = Object.keys(now.items).filter((sku) => !(sku in stored.items) && !refused.has(sku));
  const removed = Object.keys(stored.items).filter((sku) => !(sku in now.items));
  const changed = new Map<string, Group[]>();
  for (const [sku, groups] of Object.entries(stored.items)) {
    const mine = now.items[sku];
    if (!mine) continue;
    const differ = GROUPS.filter((g) => groups[g] !== undefined && groups[g] !== mine[g]);
    if (differ.length > 0) changed.set(sku, differ);
  }
  let reordered = false;
  if (now.layout !== stored.layout) {
    const common = (codes: string[], other: Record<string, unknown>) => codes.filter((c) => c in other);
    const before = common(Object.keys(stored.items), now.items);
    const after = common(current.map((i) => i.sku), stored.items);
    reordered = before.length !== after.length || before.some((c, i) => c !== after[i]);
  }
  return { added, removed, changed, reordered };
}

/** The groups that changed anywhere, in group order. */
export const changedGroups = (drift: Drift): Group[] => {
  const seen = new Set([...drift.changed.values()].flat());
  return GROUPS.filter((g) => seen.has(g));
};

/** Whether anything published has changed since, or the order has. */
export const hasDrift = (drift: Drift): boolean => drift.added.length + drift.removed.length + drift.changed.size > 0 || drift.reordered;
