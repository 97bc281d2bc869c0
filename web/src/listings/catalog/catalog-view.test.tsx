import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../../ipc';
import { installStandIn, storedJsonReads, type Handler } from '../../testing/bridge';
import { mount, settle, type Mounted } from '../../testing/dom';
import { listingRecord, listingRowsOf } from '../../testing/listing-rows';
import { unit } from '../../testing/stock';
import { setListingsLink } from '../link';
import { CatalogView, type CatalogClient } from './CatalogView';

let view: Mounted | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  setTransport(undefined);
  setListingsLink(() => null);
});

const NOW = Date.parse('2026-06-10T10:00:00Z');

function clientWith(items: unknown[], mappings?: Record<string, string>): CatalogClient {
  const refused = () => Promise.reject(new Error('not here'));
  return {
    getPlatformMenu: async () => ({ items, page: 1, totalPages: 1, fetchedAt: '2026-06-10T09:59:00Z' }),
    getPlatformCategories: refused,
    listMenuMappings: mappings ? async () => ({ mappings: Object.entries(mappings).map(([externalItemId, posVariantId]) => ({ externalItemId, posVariantId })) }) : refused,
    getPlatformSettings: refused,
    editCatalogItems: refused,
    authorMenu: refused,
  } as unknown as CatalogClient;
}

type Given = { lastPublished?: unknown; platform?: string; mappings?: Record<string, string>; handlers?: Record<string, Handler>; stored?: Record<string, string> };

/** Opens the listing's catalog with `items`, and answers the text of the first row and of its detail. */
async function opened(items: unknown[], { lastPublished = null, platform = 'wolt', mappings, handlers = {}, stored = {} }: Given = {}) {
  installStandIn({
    read_settings: storedJsonReads(stored, { 'intake.lastPublished': lastPublished }),
    get_catalog: () => null,
    ...handlers,
  });
  const row = listingRowsOf(listingRecord({ platform }), NOW)[0]!;
  view = await mount(<CatalogView row={row} client={clientWith(items, mappings)} />);
  for (let i = 0; i < 4; i++) await settle();
  const rowButton = [...view.container.querySelectorAll<HTMLButtonElement>('.platform-catalog__row')][0]!;
  const rowText = rowButton.textContent ?? '';
  await act(async () => rowButton.click());
  const dialog = document.querySelector('[role="dialog"]');
  return { rowText, detail: dialog?.textContent ?? '', dialog };
}

const item = (extra: Record<string, unknown>) => ({ sku: 'burger', name: 'Burger', price: 1290, currency: 'EUR', available: true, images: [], categories: [], ...extra });

describe("a product's detail", () => {
  it('shows its badges, promotion, selling hours and fees as the platform reads them back', async () => {
    const { detail } = await opened([item({
      labels: ['vegan', 'spicy', 'unknown'], promotionPercent: 15,
      sellingHours: [{ day: 0, open: '11:00', close: '15:00' }, { day: 0, open: '17:00', close: '22:00' }, { day: 6, open: '12:00', close: '20:00' }, { day: 9, open: '1', close: '2' }],
      fees: [{ name: 'Cup', price: 50, multiplier: 2 }],
    })]);
    expect(detail).toContain('Spicy, Vegan');
    expect(detail).not.toContain('unknown');
    expect(detail).toContain('15% promo mark');
    expect(detail).toContain('The platform discounts only while it runs a campaign for this listing.');
    expect(detail).toContain('Monday: 11:00–15:00, 17:00–22:00');
    expect(detail).toContain('Sunday: 12:00–20:00');
    expect(detail).toMatch(/\+ Cup €?0[.,]50\s?€? × 2/);
    expect(detail).not.toContain('the platform does not read fees back');
  });

  it('says an item without selling hours sells whenever the venue is open, and one without discounts says so', async () => {
    const { detail } = await opened([item({ noDiscounts: true })]);
    expect(detail).toContain('Whenever the venue is open');
    expect(detail).toContain('no discounts');
    expect(detail).not.toContain('Badges');
  });

  it('shows the fees last published from this terminal where the platform reads none back, in the row and the detail', async () => {
    const record = { 'v1/wolt': { at: '2026-06-09T10:00:00Z', items: { burger: { name: 'Burger', fees: [{ sku: 'cup', name: 'Cup', amountMinor: 30 }] } } } };
    const { rowText, detail } = await opened([item({})], { lastPublished: record });
    for (const text of [rowText, detail]) {
      expect(text).toMatch(/\+ Cup €?0[.,]30/);
      expect(text).toContain('published from this terminal; the platform does not read fees back');
    }
  });

  it('tells availability as last sent from here, with its return time', async () => {
    const { detail } = await opened([item({ available: false, availabilitySent: { state: 'unavailable', until: '2026-06-11T02:00:00Z' } })], { platform: 'bolt' });
    expect(detail).toMatch(/Sold out until .+ — as sent to the platform \(it does not report availability back\)/);
    expect(detail).not.toContain('Availability not reported');
  });

  it('names the product and its categories in the language chosen', async () => {
    installStandIn({ read_settings: () => ({}), get_venue_config: () => null, get_catalog: () => null });
    const drink = item({ name: 'Lemonade', nameLocalized: { de: 'Limonade' }, categories: [{ name: 'Drinks', nameLocalized: { de: 'Getränke' } }] });
    view = await mount(<CatalogView row={listingRowsOf(listingRecord(), NOW)[0]!} client={clientWith([drink])} />);
    for (let i = 0; i < 4; i++) await settle();
    const chooser = view.container.querySelector<HTMLSelectElement>('select[aria-label="Language"]')!;
    await act(async () => {
      chooser.value = 'de';
      chooser.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await act(async () => view!.container.querySelector<HTMLButtonElement>('.platform-catalog__row')!.click());
    const detail = document.querySelector('[role="dialog"]')!.textContent ?? '';
    expect(detail).toContain('Getränke');
    expect(detail).toContain('Limonade');
    expect(detail).not.toMatch(/Drinks|Lemonade/);
  });

  it('offers a chooser between several photos', async () => {
    const { dialog } = await opened([item({ images: ['https://img.test/a.jpg', 'https://img.test/b.jpg'] })]);
    const shown = () => dialog!.querySelector<HTMLImageElement>('.platform-catalog__image')!.getAttribute('src');
    expect(shown()).toBe('https://img.test/a.jpg');
    const second = [...dialog!.querySelectorAll('button')].find((b) => b.textContent === 'Photo 2')!;
    await act(async () => second.click());
    expect(shown()).toBe('https://img.test/b.jpg');
  });
});

describe('the stock the automatic updates send', () => {
  const catalog = JSON.stringify({ brands: [{ brand: 'house', sections: [{ id: 's', name: 'Shelf', items: [{ id: 'jam', name: 'Jam', priceMinor: 300 }, { id: 'tea', name: 'Tea', priceMinor: 200 }] }] }] });
  const items = ['jam', 'tea', 'cake'].map((sku) => item({ sku, name: sku }));
  const stockOn = (on: boolean): Given => ({
    platform: 'bolt',
    mappings: { jam: 'jam', tea: 'tea' },
    handlers: {
      read_settings: storedJsonReads(on ? { 'intake.stockSync.v1.bolt': JSON.stringify({ brand: 'house', baseUrl: 'http://127.0.0.1:9' }) } : {}, {
        'intake.enabled': true, 'inventory.enabled': true, 'intake.venueMap': [{ bridgeVenueId: 'v1', brands: ['house'] }], 'intake.bridge': { baseUrl: 'http://127.0.0.1:9' },
      }),
      get_catalog: () => catalog,
      inventory_stock: () => [unit({ id: 'item:house:jam', brand: 'house', catalogItemId: 'jam', unit: 'pcs', onHandMilli: 2700, reservedMilli: 500, countedAt: '2026-06-10T08:00:00Z' })],
    },
  });
  const rows = () => [...view!.container.querySelectorAll('.platform-catalog__row')].map((r) => r.textContent ?? '');

  it('shows what each product is sent, or why it is sent nothing, under a note that counts the unmapped', async () => {
    await opened(items, stockOn(true));
    expect(view!.container.textContent).toContain("Automatic stock updates are on: each product shows the count this terminal sends. The platform reads back no stock, so these are the terminal's figures. 1 product is not mapped and keeps the platform's own stock.");
    const [jam, tea, cake] = rows();
    expect(jam).toContain('· Stock sent: 2');
    expect(tea).toContain('· Not counted in Inventory — no stock sent');
    expect(cake).toContain('· Not mapped — stock not kept in step');
  });

  it('says nothing of stock while the venue does not send it', async () => {
    await opened(items, stockOn(false));
    expect(view!.container.textContent).not.toContain('Automatic stock updates are on');
    expect(rows().join()).not.toMatch(/Stock sent|Not counted|stock not kept/);
  });
});

describe('refreshing the catalog', () => {
  it('reads the menu again and refreshes the platform listings', async () => {
    let listingReads = 0;
    setListingsLink(() => ({ reread: async () => void listingReads++, clientFor: () => null }));
    const menuReads: number[] = [];
    installStandIn({ read_settings: () => ({}), get_venue_config: () => null, get_catalog: () => null });
    const client = { ...clientWith([item({})]), getPlatformMenu: async () => (menuReads.push(1), { items: [item({})], page: 1, totalPages: 1, fetchedAt: '2026-06-10T09:59:00Z' }) } as CatalogClient;
    view = await mount(<CatalogView row={listingRowsOf(listingRecord(), NOW)[0]!} client={client} />);
    for (let i = 0; i < 4; i++) await settle();
    expect([menuReads.length, listingReads]).toEqual([1, 0]);
    const refresh = [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Refresh from the platform')!;
    await act(async () => refresh.click());
    for (let i = 0; i < 4; i++) await settle();
    expect([menuReads.length, listingReads]).toEqual([2, 1]);
  });
});
