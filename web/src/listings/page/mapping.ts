// The mapping of a listing's platform products to catalog items: what is mapped (and which side
// vanished), what the bridge's reconciliation suggests, what is left on either side and where the
// prices differ. A suggestion stands only on a shared barcode or the platform's SKU being the
// catalog item's id: two products that merely sound alike are never matched for the manager.
import { isObject, member } from '../../platform/guards';
import type { CatalogBrand, CatalogItem, CatalogSection, LocalText } from '../../order/catalog/catalog';
import type { Mapping } from '../stock';

export type PlatformProduct = { sku: string; name: string; price: number | null; currency: string | null; barcodes: string[] };
export type CatalogProduct = { id: string; name: string; priceMinor: number; section: string; barcodes: string[]; active: boolean; available: boolean };
export type Suggestion = { externalItemId: string; posVariantId: string; by: 'barcode' | 'sku'; platformName: string };

const text = (value: unknown) => (typeof value === 'string' ? value : null);
const strings = (value: unknown) => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string' && v.trim() !== '') : []);

/** The platform's menu items of one page answer; entries without a SKU are left out. */
export function readPlatformProducts(page: unknown): PlatformProduct[] {
  const items = member(page, 'items');
  if (!Array.isArray(items)) return [];
  return items.flatMap((item) => {
    const sku = text(member(item, 'sku'));
    if (!sku) return [];
    const price = member(item, 'price');
    return [{
      sku, name: text(member(item, 'name')) ?? sku, price: typeof price === 'number' && Number.isSafeInteger(price) ? price : null,
      currency: text(member(item, 'currency')), barcodes: strings(member(item, 'barcodes')),
    }];
  });
}

const plain = (name: LocalText, language: string) => (typeof name === 'string' ? name : name[language] ?? Object.values(name)[0] ?? '');

/** The brand's items with the section each sits in, depth first. */
export function catalogProducts(brand: CatalogBrand | undefined, language: string): CatalogProduct[] {
  const out: CatalogProduct[] = [];
  const walk = (sections: readonly CatalogSection[]) => {
    for (const s of sections) {
      for (const item of s.items) out.push(productOf(item, plain(s.title, language), language));
      walk(s.sections);
    }
  };
  if (brand) walk(brand.sections);
  return out;
}

function productOf(item: CatalogItem, section: string, language: string): CatalogProduct {
  return { id: item.id, name: plain(item.name, language), priceMinor: item.priceMinor, section, barcodes: item.barcodes, active: item.active, available: item.active && item.inStock };
}

/** The catalog as the bridge's reconciliation takes it: active items only. */
export function reconcileItems(products: readonly CatalogProduct[], currency: string) {
  return products.filter((p) => p.active).map((p) => ({
    sku: p.id, name: p.name, basePrice: p.priceMinor, currency, available: p.available, categoryPath: [p.section], posRef: { variantId: p.id },
    ...(p.barcodes[0] ? { gtin: p.barcodes[0] } : {}),
  }));
}

/** How a platform product and a catalog item match without their names: a barcode both carry, or the SKU being the id. */
export function matchBasis(platform: PlatformProduct, catalog: CatalogProduct): Suggestion['by'] | null {
  if (platform.barcodes.some((b) => catalog.barcodes.includes(b))) return 'barcode';
  return platform.sku === catalog.id ? 'sku' : null;
}

type Pair = { externalItemId: string; posVariantId: string };
const pairOf = (value: unknown): Pair | null => {
  const externalItemId = text(member(value, 'externalItemId'));
  const posVariantId = text(member(value, 'posVariantId'));
  return externalItemId && posVariantId ? { externalItemId, posVariantId } : null;
};

/**
 * The report's matches that hold by barcode or SKU here, for products not mapped yet; whatever
 * the bridge matched on anything else (a name) is dropped. One suggestion per platform product.
 */
export function suggestions(report: unknown, platform: readonly PlatformProduct[], catalog: readonly CatalogProduct[], mappings: readonly Mapping[]): Suggestion[] {
  const listed = member(report, 'matched');
  if (!Array.isArray(listed)) return [];
  const bySku = new Map(platform.map((p) => [p.sku, p]));
  const byId = new Map(catalog.filter((c) => c.active).map((c) => [c.id, c]));
  const mapped = new Set(mappings.map((m) => m.externalItemId));
  const out = new Map<string, Suggestion>();
  for (const entry of listed) {
    const pair = pairOf(entry);
    if (!pair || mapped.has(pair.externalItemId) || out.has(pair.externalItemId)) continue;
    const p = bySku.get(pair.externalItemId);
    const c = byId.get(pair.posVariantId);
    const by = p && c ? matchBasis(p, c) : null;
    if (by && p) out.set(pair.externalItemId, { ...pair, by, platformName: p.name });
  }
  return [...out.values()];
}

/** The report as it goes back to be applied: only the matches that stand. */
export function reportToApply(report: unknown, standing: readonly Suggestion[]): Record<string, unknown> {
  const keep = new Set(standing.map((s) => `${s.externalItemId}\u0000${s.posVariantId}`));
  const listed = member(report, 'matched');
  const matched = Array.isArray(listed) ? listed.filter((m) => { const p = pairOf(m); return p !== null && keep.has(`${p.externalItemId}\u0000${p.posVariantId}`); }) : [];
  return { ...(isObject(report) ? report : {}), matched };
}

// ---- name likeness, shown as chips for the manager to choose from ----------------------------

function bigrams(name: string): string[] {
  const folded = name.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
  const out: string[] = [];
  for (const word of folded.split(' ')) {
    if (word.length === 1) out.push(word);
    for (let i = 0; i + 1 < word.length; i++) out.push(word.slice(i, i + 2));
  }
  return out;
}

/** How alike two names are, 0 to 100 (Dice's coefficient over letter pairs). */
export function nameLikeness(a: string, b: string): number {
  const x = bigrams(a);
  const y = bigrams(b);
  if (x.length === 0 || y.length === 0) return 0;
  const left = new Map<string, number>();
  for (const g of x) left.set(g, (left.get(g) ?? 0) + 1);
  let shared = 0;
  for (const g of y) {
    const n = left.get(g) ?? 0;
    if (n > 0) {
      shared++;
      left.set(g, n - 1);
    }
  }
  return Math.round((200 * shared) / (x.length + y.length));
}

const LIKENESS_FLOOR = 40;
const CHIPS = 3;

export function likeNames(name: string, catalog: readonly CatalogProduct[]): { product: CatalogProduct; pct: number }[] {
  return catalog.filter((c) => c.active).map((product) => ({ product, pct: nameLikeness(name, product.name) }))
    .filter((c) => c.pct >= LIKENESS_FLOOR).sort((a, b) => b.pct - a.pct).slice(0, CHIPS);
}

// ---- the whole view --------------------------------------------------------------------------

export type MappedPair = { externalItemId: string; posVariantId: string; platform: PlatformProduct | null; catalog: CatalogProduct | null };
export type PriceDifference = { sku: string; platform: number; pos: number };
export type MappingView = {
  mapped: MappedPair[];
  suggested: Suggestion[];
  unmappedPlatform: PlatformProduct[];
  catalogOnly: CatalogProduct[];
  priceDifferences: PriceDifference[];
};

export function mappingView(platform: readonly PlatformProduct[], catalog: readonly CatalogProduct[], mappings: readonly Mapping[], report: unknown, currency: string): MappingView {
  const bySku = new Map(platform.map((p) => [p.sku, p]));
  const byId = new Map(catalog.map((c) => [c.id, c]));
  const mapped = mappings.map((m) => ({ ...m, platform: bySku.get(m.externalItemId) ?? null, catalog: byId.get(m.posVariantId) ?? null }));
  const suggested = suggestions(report, platform, catalog, mappings);
  const taken = new Set([...mappings.map((m) => m.externalItemId), ...suggested.map((s) => s.externalItemId)]);
  const used = new Set([...mappings.map((m) => m.posVariantId), ...suggested.map((s) => s.posVariantId)]);
  const priceDifferences = mapped.flatMap((m) => {
    if (!m.platform || !m.catalog || m.platform.price === null) return [];
    if (m.platform.currency !== null && m.platform.currency !== currency) return [];
    return m.platform.price !== m.catalog.priceMinor ? [{ sku: m.externalItemId, platform: m.platform.price, pos: m.catalog.priceMinor }] : [];
  });
  return {
    mapped,
    suggested,
    unmappedPlatform: platform.filter((p) => !taken.has(p.sku)),
    catalogOnly: catalog.filter((c) => c.active && !used.has(c.id) && !bySku.has(c.id)),
    priceDifferences,
  };
}
