import { afterEach, describe, expect, it } from 'vitest';

import type { OrderItemView, OrderView } from '../../generated/records';
import { mount, settle, type Mounted } from '../../testing/dom';
import { readCatalog } from '../../order/catalog/catalog';
import type { Submit } from './add';
import { packagingTouched } from './frame';
import { usePackagingLines } from './usePackagingLines';

const catalog = readCatalog(JSON.stringify({ brands: [{ brand: 'main', sections: [{ id: 's', items: [
  { id: 'burger', name: 'Burger', priceMinor: 800, packagingItems: [{ itemId: 'box', qty: 1 }] },
  { id: 'box', name: 'Box', priceMinor: 30, packagingClass: 'container' },
] }] }] }));

const burgers = (orderId: string, qty: number) =>
  ({ id: orderId, status: 'open', orderType: 'take_away', brand: 'main', tabName: null, tenders: [], discounts: [],
    items: [{ id: `${orderId}-b`, catalogItemId: 'burger', brand: 'main', qty, status: 'pending', toGo: true } as OrderItemView] }) as unknown as OrderView;

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

function Packaging({ order, submit }: { order: OrderView; submit: Submit }) {
  usePackagingLines({ order, catalog, priceList: null, enabled: true, submit, reread: async () => undefined });
  return null;
}

describe('packaging rounds on the till', () => {
  it('sends a refused round once for the same order state, and again once the order changes', async () => {
    const sent: unknown[] = [];
    const refuse: Submit = async (kind, payload) => {
      sent.push([kind, payload]);
      return null;
    };
    view = await mount(<Packaging order={burgers('o1', 2)} submit={refuse} />);
    await settle();
    // The same state read again (a new record of equal content) does not send the round again.
    await view.rerender(<Packaging order={burgers('o1', 2)} submit={refuse} />);
    await settle();
    expect(sent).toEqual([['item.add', { orderId: 'o1', catalogItemId: 'box', brand: 'main', qty: 2, unitPriceMinor: 30, modifiers: [] }]]);
    await view.rerender(<Packaging order={burgers('o1', 3)} submit={refuse} />);
    await settle();
    expect(sent).toHaveLength(2);
  });

  it('leaves a box changed by hand on that order alone', async () => {
    const sent: unknown[] = [];
    packagingTouched('o2', 'box');
    view = await mount(<Packaging order={burgers('o2', 2)} submit={async (kind) => (sent.push(kind), null)} />);
    await settle();
    expect(sent).toEqual([]);
  });

  it.each([
    ['a collected pre-order keeps what it was taken with', 'no_kitchen', false],
    ['a P- tab whose line went to the kitchen is packed as any take-away', 'pending', true],
  ])('%s', async (_, status, packed) => {
    const sent: unknown[] = [];
    const order = burgers('o3', 1);
    const collected = { ...order, tabName: 'P-0007', items: order.items.map((l) => ({ ...l, status })) } as OrderView;
    view = await mount(<Packaging order={collected} submit={async (kind) => (sent.push(kind), null)} />);
    await settle();
    expect(sent).toEqual(packed ? ['item.add'] : []);
  });
});
