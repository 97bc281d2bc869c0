// Keeps a take-away or delivery order's packaging lines in step with its dishes, one round at a
// time; the same round for the same order state is never sent twice, so a refused change does
// not loop.
import { useEffect, useMemo, useRef } from 'react';

import type { OrderView } from '../../generated/records';
import type { CatalogBrand } from '../../order/catalog/catalog';
import { brandItems } from '../../order/catalog/catalog';
import { pricedItem, type PriceList } from '../../order/catalog/pricing';
import type { Submit } from './add';
import { handChangedOn } from './frame';
import { dineInRemovals, packagingApplies, packagingRound, roundSignature, type BrandItems, type PackagingChange } from './packaging';

async function send(submit: Submit, orderId: string, change: PackagingChange): Promise<void> {
  if (change.kind === 'add') {
    await submit('item.add', { orderId, catalogItemId: change.item.id, brand: change.brand, qty: change.qty, unitPriceMinor: change.item.priceMinor, modifiers: [] });
  } else if (change.kind === 'set') {
    await submit('item.set_qty', { orderItemId: change.lineId, qty: change.qty });
  } else {
    await submit('item.remove', { orderItemId: change.lineId });
  }
}

export function usePackagingLines({ order, catalog, priceList, enabled, submit, reread }: {
  order: OrderView | null;
  catalog: CatalogBrand[] | null;
  priceList: PriceList | null;
  enabled: boolean;
  submit: Submit;
  reread: () => Promise<void>;
}): void {
  const items: BrandItems = useMemo(
    () => new Map((catalog ?? []).map((brand) => [brand.brand, brandItems(brand).map((item) => pricedItem(item, priceList))])),
    [catalog, priceList],
  );
  const running = useRef(false);
  const lastRound = useRef<string | null>(null);
  const lastType = useRef<{ id: string; type: string } | null>(null);

  useEffect(() => {
    if (!order || !catalog) return;
    const before = lastType.current;
    lastType.current = { id: order.id, type: order.orderType };
    const turnedDineIn = enabled && before?.id === order.id && before.type !== 'dine_in' && order.orderType === 'dine_in';
    const handChanged = handChangedOn(order.id);
    const changes = turnedDineIn
      ? dineInRemovals(order, items, handChanged)
      : packagingApplies(order, enabled)
        ? packagingRound(order, items, handChanged)
        : [];
    if (changes.length === 0 || running.current) return;
    const signature = roundSignature(order, changes);
    if (signature === lastRound.current) return;
    lastRound.current = signature;
    running.current = true;
    void (async () => {
      try {
        for (const change of changes) await send(submit, order.id, change);
      } finally {
        running.current = false;
        await reread();
      }
    })();
  }, [order, catalog, items, enabled, submit, reread]);
}
