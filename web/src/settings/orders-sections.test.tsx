// The Orders tab's tile, details and delivery sections and its links, on a stand-in venue.
import { act } from 'react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { OrdersTab } from '../orders/OrdersTab';
import { SaveBar } from './SaveBar';
import { resetSectionStore, sectionStore } from '../ui/settings-sections';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
  resetSectionStore();
});

function Where() {
  const state: unknown = useLocation().state;
  return <output data-testid="where">{JSON.stringify(state)}</output>;
}

async function open(stored: Record<string, unknown>) {
  const bridge = installStandIn({
    read_settings: ({ keys }) => Object.fromEntries((keys as string[]).map((key) => [key, stored[key] ?? null])),
    set_venue_config: () => [],
  });
  sectionStore.setActiveTab('orders');
  view = await mount(<MemoryRouter><OrdersTab /><SaveBar /><Where /></MemoryRouter>);
  await settleUntil(() => document.body.textContent?.includes('On the tile') === true, 'the tab');
  return bridge;
}

const switchNamed = (name: string) => [...document.querySelectorAll<HTMLInputElement>('input[role="switch"]')].find((i) => i.closest('label')?.textContent === name);
const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === name || b.getAttribute('aria-label') === name);
const click = async (el: HTMLElement | undefined) => {
  if (!el) throw new Error('nothing to click');
  await act(async () => el.click());
  await settle();
};

describe('the Orders tab', { timeout: 30_000 }, () => {
  it('writes each tile and details switch in its one save, the tile switches by view', async () => {
    const bridge = await open({ 'orders.catalogView': 'cards', 'inventory.enabled': true });
    expect([switchNamed('Item photos'), switchNamed('Item code (SKU)')].map(Boolean)).toEqual([true, false]);
    expect(document.body.textContent).toContain('How many are on the shelf, from Inventory.');
    for (const name of ['Item photos', 'Allergen chips', 'Allergens', 'Stock', 'Product facts']) await click(switchNamed(name));
    await click(button('List'));
    expect([switchNamed('Item photos'), switchNamed('Item code (SKU)')].map(Boolean)).toEqual([false, true]);
    await click(switchNamed('Item code (SKU)'));
    await click(button('Save'));
    await settleUntil(() => bridge.callsOf('set_venue_config').length > 0, 'the save');
    const [write] = bridge.callsOf('set_venue_config');
    const entries = new Map(write?.entries as [string, string][]);
    expect(entries.size).toBe(23);
    expect(['orders.catalogView', 'orders.showItemPhotos', 'orders.showAllergenChips', 'orders.showItemCode', 'orders.detailsAllergens', 'orders.detailsStock', 'orders.detailsProduct']
      .map((key) => entries.get(key))).toEqual(['list', 'false', 'false', 'false', 'false', 'false', 'false']);
  });

  it('offers the drawer for a driver\'s cash while delivery is ticked, and stores nothing of it', async () => {
    const bridge = await open({ 'service.manualOrderTypes': ['dine_in', 'delivery'] });
    const select = [...document.querySelectorAll('select')].find((s) => s.labels?.[0]?.textContent === 'Cash a driver collects goes to');
    expect([...(select?.options ?? [])].map((o) => [o.textContent, o.disabled])).toEqual([['The drawer', false], ["The driver's own pouch (not available yet)", true]]);
    expect(document.body.textContent).toContain('Inventory is off at this venue, so there is no Stock tab until it is switched on.');
    const delivery = [...document.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')].find((i) => i.closest('label')?.textContent === 'Delivery');
    await click(delivery);
    expect(document.body.textContent).not.toContain('Cash a driver collects goes to');
    await click(button('Save'));
    await settleUntil(() => bridge.callsOf('set_venue_config').length > 0, 'the save');
    const keys = (bridge.callsOf('set_venue_config')[0]?.entries as [string, string][]).map(([key]) => key);
    expect(keys.filter((key) => /driver|cash/i.test(key))).toEqual([]);
  });

  it('"Open Settings → Stations" and "Open Settings → Staff" open those tabs', async () => {
    await open({});
    await click(button('Open Settings → Stations'));
    expect(document.querySelector('[data-testid="where"]')?.textContent).toBe('{"tab":"stations"}');
    await click(button('Open Settings → Staff'));
    expect(document.querySelector('[data-testid="where"]')?.textContent).toBe('{"tab":"staff"}');
  });
});
