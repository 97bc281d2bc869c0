import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { OfflineOrderView } from '../../generated/records';
import { ReplayRefusalView } from '../../offline/ReplayRefusalView';
import { mount, settle, type Mounted } from '../../testing/dom';
import { readCatalog } from '../../order/catalog/catalog';
import { setTransport } from '../../ipc';
import { resetStaffState, staffState } from '../../staff/state';
import { installStandIn } from '../../testing/bridge';
import { ItemDetailsDialog } from '../../order/entry/ItemDetailsDialog';
import { ItemOptionsDialog } from '../../order/entry/ItemOptionsDialog';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const buttonNamed = (name: string) =>
  [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === name) as HTMLButtonElement;
const click = (element: HTMLElement) => act(async () => element.click());

const [burger] = readCatalog(JSON.stringify({ brands: [{ brand: 'main', sections: [{ id: 's', items: [
  { id: 'burger', name: 'Burger', priceMinor: 800, modifications: [{ slug: 'extras', label: 'Extras', type: 'choose-any', options: [{ slug: 'cheese', label: 'Cheese', priceDeltaMinor: 150 }] }] },
] }] }] }))[0]!.sections[0]!.items;

describe('the options dialog', () => {
  it('shows the item total with the chosen extra and adds its modifier', async () => {
    const confirmed = vi.fn();
    view = await mount(<ItemOptionsDialog item={burger!} dineIn={false} onConfirm={confirmed} onClose={() => undefined} />);
    expect(document.body.textContent).not.toContain('Item total');
    await click(buttonNamed('Cheese +$1.50'));
    expect(document.querySelector('[role="status"]')?.textContent).toBe('Item total $9.50');
    expect(buttonNamed('Cheese +$1.50').getAttribute('aria-pressed')).toBe('true');
    expect(document.body.textContent).not.toContain('Pack to go');
    await click(buttonNamed('Add'));
    expect(confirmed).toHaveBeenCalledWith({
      modifiers: [{ groupId: 'extras', modifierId: 'cheese', name: 'Cheese', priceDeltaMinor: 150, kind: 'add' }],
      note: null, toGo: false, scope: 'all',
    });
  });
});

describe("a replay refusal of the shown order", () => {
  const row = (localOrderId: string, orderId: string): OfflineOrderView => ({
    localOrderId, tableId: null, tabName: null, sentToKitchen: true, status: 'rejected', errors: [], refusals: [], priceListId: null, charges: [], guestCount: null, orderId,
    items: [{ name: 'Soup', qty: 1, unitPriceMinor: 350, lineTotalMinor: 350, refusal: { code: 'STALE', message: 'price mismatch for Soup: sent 350, menu says 380' } }],
  });

  it('reads the price change, and Dismiss dismisses it', async () => {
    const dismiss = vi.fn();
    view = await mount(<ReplayRefusalView view={row('offline-1', 'order-9')} onDismiss={dismiss} />);
    expect(document.querySelector('[role="alert"]')?.textContent).toContain('Queued at $3.50; the price is now $3.80.');
    await click(buttonNamed('Dismiss'));
    expect(dismiss).toHaveBeenCalledTimes(1);
  });
});

describe("the details' product facts", () => {
  afterEach(() => {
    resetStaffState();
    setTransport(undefined);
  });

  const items = readCatalog(JSON.stringify({ brands: [{ brand: 'main', sections: [{ id: 's', items: [
    { id: 'burger', name: 'Burger', priceMinor: 800, costMinor: 300, netWeightGrams: 250, packagingItems: [{ itemId: 'box', qty: 1 }] },
    { id: 'box', name: 'Box', priceMinor: 30, packagingClass: 'container' },
  ] }] }] }))[0]!.sections[0]!.items;

  it.each([
    ['one who may see costs', ['catalog.cost'], true],
    ['one who may not', ['order.write'], false],
  ])('cost and margin are shown to %s', async (_, permissions, shown) => {
    installStandIn({ get_venue_config: () => null, get_permissions: () => permissions });
    staffState.login({ id: 's1', name: 'Ana', role: 'owner', active: true, hasPin: true });
    await staffState.refreshPermissions();
    view = await mount(<ItemDetailsDialog item={items[0]!} items={items} brands={[]} category={null} photo={null} show={{ allergens: true, product: true }} onClose={() => undefined} />);
    await click(buttonNamed('Product'));
    await settle();
    const facts = document.querySelector('[role="tabpanel"]')!.textContent!;
    expect(facts).toContain('Packaging1 × Box');
    expect(facts).toContain('Net weight250 g');
    expect(facts.includes('Cost$3.00Margin$5.00 (62.5% of the price)')).toBe(shown);
    expect(facts.includes('Cost')).toBe(shown);
  });

  it('names the spice level in its own words, not as the catalog label reads', async () => {
    installStandIn({ get_venue_config: () => null, get_permissions: () => [] });
    const [hot] = readCatalog(JSON.stringify({ brands: [{ brand: 'main', sections: [{ id: 's', items: [
      { id: 'wings', name: 'Wings', priceMinor: 900, labels: ['spicy_hot', 'vegan'] },
    ] }] }] }))[0]!.sections[0]!.items;
    view = await mount(<ItemDetailsDialog item={hot!} items={[hot!]} brands={[]} category={null} photo={null} show={{ allergens: true, product: true }} onClose={() => undefined} />);
    await settle();
    const paragraphs = [...document.querySelectorAll('[role="dialog"] p')].map((p) => p.textContent);
    expect(paragraphs).toContain('Hot');
    expect(paragraphs).not.toContain('Very spicy');
  });
});
