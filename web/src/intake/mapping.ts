// A bridge order as the core receives it: packaging modifiers split into lines of their own, each
// line's catalog item and brand resolved against the venue's brands, the fields renamed.
import { isObject } from '../platform/guards';
import type { ExternalOrderView } from '../generated/records';
import type { BridgeOrder, PickedLine } from './records';

export type BrandContext = {
  fallbackBrand: string;
  brands: ReadonlySet<string>;
  /** Catalog item id to brand; items found in two brands are left out. */
  brandIndex?: ReadonlyMap<string, string>;
  /** Ids of the catalog items whose packaging class is container, cup or deposit. */
  packaging: ReadonlySet<string>;
};

type Line = BridgeOrder['items'][number];

export type ReceivedItem = {
  externalId: string;
  brand: string;
  catalogItemId?: string;
  name: string;
  qty: number;
  unitPriceMinor: number;
  unitPriceOriginalMinor?: number;
  unitPriceExpectedMinor?: number;
  modifiers: { name: string; priceDeltaMinor: number; priceDeltaOriginalMinor?: number; priceDeltaExpectedMinor?: number }[];
  note?: string;
  measure?: { quantityMilli: number; unit: string };
};

export type ReceivePayload = {
  externalOrderId: string;
  platform: string;
  bridgeVenueId: string;
  displayCode?: string;
  brand?: string;
  orderType: 'take_away' | 'delivery';
  channel: 'takeaway' | 'delivery';
  acceptDeadline?: string;
  scheduledFor?: string;
  readyBy?: string;
  isPreOrder: boolean;
  paymentType: string;
  customerName?: string;
  customerPhone?: string;
  customerNote?: string;
  deliveredBy?: 'venue';
  deliveryAddress?: BridgeOrder['deliveryAddress'];
  platformBrand?: { key: string; name?: string };
  isTest?: true;
  remake?: BridgeOrder['remake'];
  items: ReceivedItem[];
  currency: string;
  totalMinor: number;
  itemsTotalMinor: number;
  feesMinor?: number;
  promotions?: { name?: string; type?: string; discountMinor?: number; venueSponsoredMinor?: number }[] | null;
};

function splitPackaging(line: Line, packaging: ReadonlySet<string>): Line[] {
  if (packaging.size === 0) return [line];
  const kept = line.modifiers.filter((m) => !packaging.has(m.externalId));
  const split: Line[] = line.modifiers
    .filter((m) => packaging.has(m.externalId))
    .map((m) => ({
      externalId: `${line.externalId}/${m.externalId}`,
      sku: m.externalId,
      name: m.name,
      quantity: line.quantity,
      unitPrice: m.price,
      ...(m.priceOriginal !== undefined ? { unitPriceOriginal: m.priceOriginal } : {}),
      modifiers: [],
      mappedVariantId: null,
    }));
  return [{ ...line, modifiers: kept }, ...split];
}

function catalogItemOf(line: Line, index: ReadonlyMap<string, string> | undefined): string | undefined {
  if (line.mappedVariantId && (!index || index.has(line.mappedVariantId))) return line.mappedVariantId;
  if (line.sku && index?.has(line.sku)) return line.sku;
  return undefined;
}

function itemOf(line: Line, context: BrandContext): ReceivedItem {
  const catalogItemId = catalogItemOf(line, context.brandIndex);
  const brand = line.brand && context.brands.has(line.brand)
    ? line.brand
    : (catalogItemId && context.brandIndex?.get(catalogItemId)) || context.fallbackBrand;
  const item: ReceivedItem = {
    externalId: line.externalId, brand, name: line.name, qty: line.quantity, unitPriceMinor: line.unitPrice,
    modifiers: line.modifiers.map((m) => ({
      name: m.name, priceDeltaMinor: m.price,
      ...(m.priceOriginal !== undefined ? { priceDeltaOriginalMinor: m.priceOriginal } : {}),
      ...(m.priceExpected !== undefined ? { priceDeltaExpectedMinor: m.priceExpected } : {}),
    })),
  };
  if (catalogItemId) item.catalogItemId = catalogItemId;
  if (line.unitPriceOriginal !== undefined) item.unitPriceOriginalMinor = line.unitPriceOriginal;
  if (line.unitPriceExpected !== undefined) item.unitPriceExpectedMinor = line.unitPriceExpected;
  if (line.notes) item.note = line.notes;
  if (line.measure && line.measure.quantity > 0) item.measure = { quantityMilli: Math.round(line.measure.quantity * 1000), unit: line.measure.unit };
  return item;
}

export function mapOrder(order: BridgeOrder, bridgeVenueId: string, context: BrandContext): ReceivePayload {
  const items = order.items.flatMap((line) => splitPackaging(line, context.packaging)).map((line) => itemOf(line, context));
  const brands = new Set(items.map((i) => i.brand));
  const pickup = order.fulfillment === 'customer_pickup';
  const out: ReceivePayload = {
    externalOrderId: order.id,
    platform: order.platform,
    bridgeVenueId,
    orderType: pickup ? 'take_away' : 'delivery',
    channel: pickup ? 'takeaway' : 'delivery',
    isPreOrder: order.isPreOrder,
    paymentType: order.paymentType,
    items,
    currency: order.totals.currency,
    totalMinor: order.totals.grandTotal,
    itemsTotalMinor: order.totals.itemsTotal,
  };
  if (order.displayCode !== undefined) out.displayCode = order.displayCode;
  if (brands.size === 1) out.brand = [...brands][0];
  if (order.acceptDeadline !== undefined) out.acceptDeadline = order.acceptDeadline;
  if (order.scheduledFor !== undefined) out.scheduledFor = order.scheduledFor;
  if (order.readyBy !== undefined) out.readyBy = order.readyBy;
  if (order.customer.name) out.customerName = order.customer.name;
  if (order.customer.phone) out.customerPhone = order.customer.phone;
  if (order.customer.note) out.customerNote = order.customer.note;
  if (order.fulfillment === 'merchant_delivery') out.deliveredBy = 'venue';
  if (order.deliveryAddress !== undefined) out.deliveryAddress = order.deliveryAddress;
  if (order.platformBrand) out.platformBrand = order.platformBrand.name === undefined ? { key: order.platformBrand.key } : { key: order.platformBrand.key, name: order.platformBrand.name };
  if (order.isTest === true) out.isTest = true;
  if (order.remake !== undefined) out.remake = order.remake;
  if (order.totals.fees !== undefined) out.feesMinor = order.totals.fees;
  if (order.promotions === null) out.promotions = null;
  else if (order.promotions !== undefined)
    out.promotions = order.promotions.map((p) => ({
      ...(p.name !== undefined ? { name: p.name } : {}),
      ...(p.type !== undefined ? { type: p.type } : {}),
      ...(p.discountMinor !== undefined ? { discountMinor: p.discountMinor } : {}),
      ...(p.venueSponsoredMinor !== undefined ? { venueSponsoredMinor: p.venueSponsoredMinor } : {}),
    }));
  return out;
}

/** The brand index and packaging items of the brands' menus: every object under an "items" list with an id. */
export function brandContextOf(menus: { brand: string; menu: unknown }[], brands: string[], fallbackBrand: string): BrandContext {
  const seen = new Map<string, string | null>();
  const packaging = new Set<string>();
  const walk = (node: unknown, brand: string) => {
    if (Array.isArray(node)) return node.forEach((n) => walk(n, brand));
    if (!isObject(node)) return;
    const record = node;
    if (typeof record.id === 'string' && ('priceMinor' in record || 'packagingClass' in record)) {
      const before = seen.get(record.id);
      seen.set(record.id, before === undefined || before === brand ? brand : null);
      if (['container', 'cup', 'deposit'].includes(String(record.packagingClass))) packaging.add(record.id);
    }
    for (const value of Object.values(record)) if (typeof value === 'object') walk(value, brand);
  };
  for (const { brand, menu } of menus) if (brands.includes(brand)) walk(menu, brand);
  const brandIndex = new Map([...seen].filter((e): e is [string, string] => e[1] !== null));
  return { fallbackBrand, brands: new Set(brands), brandIndex, packaging };
}

type PickedUnit = 'g' | 'kg' | 'ml' | 'l';
const isPickedUnit = (unit: string | undefined): unit is PickedUnit => unit === 'g' || unit === 'kg' || unit === 'ml' || unit === 'l';

/**
 * What the platform is told was packed when a picked order is ready: every line of the order, an
 * unavailable one at 0 with its replacement, a packed one at its count (never above the ordered,
 * with its weighed amount when it is sold by weight or volume), one nobody counted as ordered.
 * None when nothing was counted or marked unavailable.
 */
export function pickedLines(row: Pick<ExternalOrderView, 'items' | 'picking'>): PickedLine[] | null {
  const picking = row.picking;
  if (!picking || (picking.packed.length === 0 && picking.unavailable.length === 0)) return null;
  return row.items.map((line) => {
    if (picking.unavailable.includes(line.externalId)) {
      const r = picking.replacements.find((x) => x.forExternalId === line.externalId);
      return { externalId: line.externalId, amount: 0, ...(r ? { replacement: { sku: r.sku, name: r.name, quantity: r.qty, unitPriceMinor: r.unitPriceMinor } } : {}) };
    }
    const packed = picking.packed.find((c) => c.externalId === line.externalId);
    if (!packed) return { externalId: line.externalId, amount: line.qty };
    const unit = line.measure?.unit;
    const weighed = packed.qtyMilli != null && packed.qtyMilli > 0 && isPickedUnit(unit) ? { measure: { quantity: packed.qtyMilli / 1000, unit } } : {};
    return { externalId: line.externalId, amount: Math.min(packed.count, line.qty), ...weighed };
  });
}
