// Packaging lines (boxes, cups, deposits) kept in step with the dishes of a take-away or delivery
// order. A packaging item staff changed by hand on the order is left alone from then on, so a box
// removed by hand is not added back.
import type { OrderItemView, OrderView } from '../../generated/records';
import { isPackaging, type CatalogItem } from '../../order/catalog/catalog';
import { cameFromPreOrder } from '../../preorders';

export type PackagingChange =
  | { kind: 'add'; item: CatalogItem; brand: string; qty: number }
  | { kind: 'set'; lineId: string; qty: number }
  | { kind: 'remove'; lineId: string };

export type PackagingOrder = Pick<OrderView, 'id' | 'status' | 'orderType' | 'brand' | 'tabName' | 'items' | 'tenders'>;
/** Each brand's catalog items. */
export type BrandItems = ReadonlyMap<string, readonly CatalogItem[]>;

const PACKED_TYPES = ['take_away', 'delivery'];
const LIVE = (line: OrderItemView) => line.status !== 'voided' && line.status !== 'comped';

/** A pre-order keeps the packaging it was taken with. */
export function packagingApplies(order: PackagingOrder | null, enabled: boolean): order is PackagingOrder {
  return enabled && order !== null && order.status === 'open' && PACKED_TYPES.includes(order.orderType) && !cameFromPreOrder(order);
}

/** Item ids that some dish of the catalog lists as its packaging. */
export function listedPackaging(catalog: BrandItems): Set<string> {
  const listed = new Set<string>();
  for (const items of catalog.values()) for (const item of items) for (const need of item.packagingItems) listed.add(need.itemId);
  return listed;
}

const brandOf = (line: OrderItemView, order: PackagingOrder) => line.brand || order.brand || '';

/** The changes that bring the order's packaging lines in step with its dishes. */
export function packagingRound(order: PackagingOrder, catalog: BrandItems, handChanged: ReadonlySet<string>): PackagingChange[] {
  const listed = listedPackaging(catalog);
  const find = (brand: string, id: string) => catalog.get(brand)?.find((item) => item.id === id);
  const totals = new Map<string, { item: CatalogItem; brand: string; qty: number }>();
  for (const line of order.items.filter(LIVE)) {
    const brand = brandOf(line, order);
    const dish = find(brand, line.catalogItemId);
    if (!dish || isPackaging(dish) || listed.has(dish.id)) continue;
    for (const need of dish.packagingItems) {
      const box = find(brand, need.itemId);
      if (!box) continue;
      const total = totals.get(box.id) ?? { item: box, brand, qty: 0 };
      total.qty += need.qty * line.qty;
      totals.set(box.id, total);
    }
  }
  const changes: PackagingChange[] = [];
  for (const [id, total] of totals) {
    if (handChanged.has(id)) continue;
    const line = order.items.find((l) => LIVE(l) && l.catalogItemId === id);
    if (!line) changes.push({ kind: 'add', item: total.item, brand: total.brand, qty: total.qty });
    else if (line.qty !== total.qty) changes.push({ kind: 'set', lineId: line.id, qty: total.qty });
  }
  for (const line of order.items.filter(LIVE)) {
    if (!totals.has(line.catalogItemId) && !handChanged.has(line.catalogItemId) && listed.has(line.catalogItemId)) {
      changes.push({ kind: 'remove', lineId: line.id });
    }
  }
  return changes;
}

/** The unsent automatic packaging lines to remove when an order turns dine-in before any payment. */
export function dineInRemovals(order: PackagingOrder, catalog: BrandItems, handChanged: ReadonlySet<string>): PackagingChange[] {
  if (order.status !== 'open' || order.tenders.length > 0 || order.orderType !== 'dine_in') return [];
  const listed = listedPackaging(catalog);
  return order.items
    .filter((l) => (l.status === 'pending' || l.status === 'no_kitchen') && listed.has(l.catalogItemId) && !handChanged.has(l.catalogItemId))
    .map((l) => ({ kind: 'remove', lineId: l.id }));
}

/** The same changes for the same order state are submitted once. */
export function roundSignature(order: PackagingOrder, changes: PackagingChange[]): string {
  return JSON.stringify([
    order.id,
    order.items.map((l) => [l.id, l.qty, l.status]),
    changes.map((c) => (c.kind === 'add' ? ['add', c.item.id, c.qty] : c)),
  ]);
}
