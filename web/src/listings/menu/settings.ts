// The Menu page's own settings, without the page: which photos reached the platform, the
// languages a listing takes, the price list it publishes at, the labels kept off it and the
// categories of a menu edited in place. The page hands in its reads and writes what these answer.
import { isObject } from '../../platform/guards';
import type { MenuItem } from './compare';
import type { PlatformItem, PriceList } from './convert';
import { inLabelOrder, LABEL_SLUGS, type LabelSlug } from './labels';
import { takesLanguage } from './model';
import { livesOnTerminal } from './photos';

// ---- the photo check ----------------------------------------------------------------------------

export type PhotoCheck =
  | { kind: 'nothing_served' }
  | { kind: 'all_arrived'; count: number }
  | { kind: 'some_missing'; arrived: number; total: number; missing: string[]; cannotArrive: string[] };

/**
 * Which of the items' photos the platform holds: an item's photo has arrived when the platform's
 * item of that code lists an image. A missing photo that lives on this terminal, and was not handed
 * over on this visit, has nothing the platform could fetch.
 */
export function checkPhotos(items: readonly PlatformItem[], platformItems: readonly MenuItem[], uploaded: ReadonlyMap<string, string>): PhotoCheck {
  if (platformItems.length === 0) return { kind: 'nothing_served' };
  const withImages = new Set(platformItems.filter((p) => p.sku && (p.images?.length ?? 0) > 0).map((p) => p.sku));
  const photographed = items.filter((i) => i.imageUrl);
  const missing = photographed.filter((i) => !withImages.has(i.sku));
  if (missing.length === 0) return { kind: 'all_arrived', count: photographed.length };
  const address = (i: PlatformItem) => uploaded.get(i.imageUrl!) ?? i.imageUrl!;
  return {
    kind: 'some_missing',
    arrived: photographed.length - missing.length,
    total: photographed.length,
    missing: missing.map((i) => i.name),
    cannotArrive: missing.filter((i) => livesOnTerminal(address(i))).map((i) => i.name),
  };
}

// ---- languages ----------------------------------------------------------------------------------

/**
 * The `languages` patch after switching one venue language: the venue languages that stay on, or
 * null (every language goes) when all are on. The base language is always on.
 */
export function languagesPatch(venueLanguages: readonly string[], listingLanguages: readonly string[] | null, language: string, on: boolean): string[] | null {
  const base = venueLanguages[0];
  const kept = venueLanguages.filter((l) => (l === language ? on : l === base || takesLanguage(listingLanguages, l)));
  return kept.length === venueLanguages.length ? null : kept;
}

// ---- the price list -----------------------------------------------------------------------------

/** The lists a listing may publish at: in the venue's or the platform's currency, and the one bound. */
export function selectableLists(lists: readonly PriceList[], venueCurrency: string, platformCurrency: string | null, boundId: string | null): PriceList[] {
  return lists.filter((l) => {
    const currency = l.currency || venueCurrency;
    return l.id === boundId || currency === venueCurrency || (platformCurrency !== null && currency === platformCurrency);
  });
}

export type PriceListNote =
  | { kind: 'markup_blocks'; percent: number }
  | { kind: 'markup_on_top'; percent: number }
  | { kind: 'missing_list' }
  | { kind: 'hint_same_currency' }
  | { kind: 'hint_other_currency'; currency: string };

/** What the chooser says, and whether it can be used. */
export function priceListState(list: PriceList | null, boundId: string | null, markupPercent: number | undefined, venueCurrency: string): { disabled: boolean; notes: PriceListNote[] } {
  const markup = markupPercent !== undefined && markupPercent !== 0 ? markupPercent : null;
  const notes: PriceListNote[] = [];
  const disabled = markup !== null && boundId === null;
  if (disabled) notes.push({ kind: 'markup_blocks', percent: markup });
  if (markup !== null && boundId !== null) notes.push({ kind: 'markup_on_top', percent: markup });
  if (boundId !== null && !list) notes.push({ kind: 'missing_list' });
  if (list) notes.push(list.currency && list.currency !== venueCurrency ? { kind: 'hint_other_currency', currency: list.currency } : { kind: 'hint_same_currency' });
  return { disabled, notes };
}

/** "intake.priceListBindings" with the listing bound to `listId`; base prices (null) remove the entry. */
export function withBinding(document: unknown, key: string, listId: string | null): Record<string, unknown> {
  const next = { ...(isObject(document) ? document : {}) };
  if (listId === null) delete next[key];
  else next[key] = listId;
  return next;
}

// ---- labels -------------------------------------------------------------------------------------

export type LabelRow = { slug: LabelSlug; tag: string | null; on: boolean };

/** One row per label: the platform's tag, and on when the platform shows it and it is not kept off. */
export function labelRows(labelTags: Partial<Record<LabelSlug, string>>, excluded: readonly LabelSlug[]): LabelRow[] {
  const off = new Set(excluded);
  return LABEL_SLUGS.map((slug) => {
    const tag = labelTags[slug] ?? null;
    return { slug, tag, on: tag !== null && !off.has(slug) };
  });
}

/** "intake.platformLabels" after switching one label of the listing: an empty list removes the entry. */
export function withLabel(document: unknown, key: string, excluded: readonly LabelSlug[], slug: LabelSlug, on: boolean): { document: Record<string, unknown>; excluded: LabelSlug[] } {
  const next = { ...(isObject(document) ? document : {}) };
  const kept = inLabelOrder(on ? excluded.filter((s) => s !== slug) : [...excluded, slug]);
  if (kept.length === 0) delete next[key];
  else next[key] = kept;
  return { document: next, excluded: kept };
}

// ---- categories of a menu edited in place -------------------------------------------------------

export type CategoryRow = { name: string; items: number };

/**
 * The categories of the platform's menu with their item counts, sorted: the names its items carry,
 * and the platform's own categories that hold no item yet (those are the ones that can go).
 */
export function platformCategories(items: readonly MenuItem[], tree: unknown): CategoryRow[] {
  const counts = new Map<string, number>();
  for (const item of items) {
    for (const name of new Set((item.categories ?? []).map((c) => c.name))) counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  const listed = isObject(tree) && Array.isArray(tree.categories) ? tree.categories : [];
  for (const c of listed) {
    const name = isObject(c) && typeof c.name === 'string' ? c.name.trim() : '';
    if (name !== '' && !counts.has(name)) counts.set(name, 0);
  }
  return [...counts].map(([name, n]) => ({ name, items: n })).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}
