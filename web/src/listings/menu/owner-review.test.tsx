import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { translate } from '../../i18n/i18n';
import { mount } from '../../testing/dom';
import { compareWithPlatform } from './compare';
import { asListed, type PlatformItem } from './convert';
import { ReviewDialog } from './MenuPage';
import { ownerState, ownerWording, type ListingFacts, type ReviewState } from './model';

const K = 'corvanto.menu_page.';
const since = '2026-03-14T12:00:00Z';

describe('who publishes the menu instead of this terminal', () => {
  const cases: [string, Record<string, string>, string, boolean, boolean][] = [
    ['a named terminal', { kind: 'device', deviceId: 'd2', deviceName: 'Bar till' }, 'This listing carries the catalog of the terminal “Bar till”, since', false, true],
    ['a terminal without a name', { kind: 'device', deviceId: 'd2' }, 'This listing carries the catalog of another terminal, since', false, true],
    ['a named shop system', { kind: 'backend', backendName: 'Shopline' }, 'This listing carries the catalog of Shopline, a connected shop system, since', true, false],
    ['a shop system without a name', { kind: 'backend' }, 'This listing carries the catalog of a connected shop system, since', true, false],
    ["the service's own POS link", { kind: 'pos' }, "This listing carries the catalog of the ordering service's own POS connection, since", true, false],
    ['a connected system', { kind: 'session' }, 'This listing carries a catalog sent by a connected system, since', true, false],
    ['anything else', { kind: 'csv' }, 'This listing carries the catalog of another source, since', false, false],
  ];
  it.each(cases)('names %s, with what taking over costs', (_, publisher, who, automatic, reinstalled) => {
    const state = ownerState({ publisher: { ...publisher, kind: publisher.kind! }, since }, 'd1');
    if (state.state !== 'other') throw new Error(state.state);
    const wording = ownerWording(state);
    expect(translate(`${K}${wording.who}`, { name: state.name, since: 'then' })).toBe(`${who} then.`);
    expect(translate(`${K}${wording.cost}`).startsWith('That system publishes this menu by itself.')).toBe(automatic);
    expect(wording.reinstalled).toBe(reinstalled);
  });

  it('counts this terminal as the owner only by its own device id', () => {
    expect(ownerState({ publisher: { kind: 'device', deviceId: 'd1', deviceName: 'Bar till' }, since }, 'd1').state).toBe('mine');
    expect(ownerState(null, 'd1').state).toBe('unclaimed');
  });
});

describe('the review before a publish', () => {
  const item = (sku: string, over: Partial<PlatformItem> = {}): PlatformItem => ({ sku, name: sku, basePrice: 500, currency: 'EUR', available: true, categoryPath: ['Shelf'], ...over });
  const facts = (platform: string, venueType: 'store' | 'restaurant'): ListingFacts => ({
    bridgeVenueId: 'v1', platform, brand: 'b', venueType, currency: 'EUR', labelTags: {}, caps: {}, supportsMenuAuthoring: false, owner: null,
  });
  function review(items: PlatformItem[]): ReviewState {
    const listed = asListed(items, {});
    const counted = items.filter((i) => i.stockQuantity !== undefined).length;
    return {
      items, listed, toPublish: items, blocked: [], drift: null, languages: [], counted, flags: items.length - counted, inventoryOn: true,
      theirCurrency: null, ourCurrency: 'EUR', photos: { prepared: new Map(), undersized: [], stuck: [] },
      review: compareWithPlatform(listed, [], null, null, null),
    };
  }
  const shown = async (platform: string, venueType: 'store' | 'restaurant', items: PlatformItem[], labelTags: ListingFacts['labelTags'] = {}) => {
    const view = await mount(<ReviewDialog review={review(items)} facts={{ ...facts(platform, venueType), labelTags }} record={null} sending={false} onClose={() => undefined} onPublish={() => undefined} />);
    const text = document.body.textContent ?? '';
    await view.unmount();
    return text;
  };
  const counted = item('milk', { stockQuantity: 4 });
  const uncounted = (n: number) => Array.from({ length: n }, (_, i) => item(`jam${i}`));
  const photo = 'https://cdn.example.com/jam.jpg';

  it.each([
    ['a store with one uncounted product', 'wolt', 'store', [counted, ...uncounted(1)], '1 product has no stock count and will be out of stock on the platform. Count it in Inventory', true],
    ['a store with two', 'wolt', 'store', [counted, ...uncounted(2)], '2 products have no stock count and will be out of stock on the platform. Count them in Inventory', true],
    ['a store where everything is counted', 'wolt', 'store', [counted], 'no stock count and will be', false],
    ['a restaurant, which sends availability alone', 'wolt', 'restaurant', uncounted(2), 'no stock count and will be', false],
  ] as const)('warns of products a store will show out of stock: %s', async (_, platform, type, items, text, warned) => {
    expect((await shown(platform, type, [...items])).includes(text)).toBe(warned);
  });

  // The listed-items table draws the rows in its box's view: give the box a height to draw in.
  beforeEach(() => {
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get(this: HTMLElement) { return this.classList.contains('stock-scroller') ? 600 : 0; } });
  });
  afterEach(() => { Reflect.deleteProperty(HTMLElement.prototype, 'clientHeight'); });

  it("names each badge with the platform's tag, or says the platform shows none", async () => {
    const text = await shown('wolt', 'restaurant', [item('salad', { labels: ['gluten_free', 'signature', 'adult'] })], { gluten_free: 'GF' });
    expect(text).toContain('Gluten free → GF, Signature dish (no badge on this platform), Adult (18+) (no badge on this platform)');
  });

  it.each([
    ['a Bolt store whose items carry photos', 'bolt', 'store', [item('jam', { imageUrl: photo })], true],
    ['a Bolt store without photos', 'bolt', 'store', [item('jam')], false],
    ['a Bolt restaurant with photos', 'bolt', 'restaurant', [item('jam', { imageUrl: photo })], false],
    ['another platform', 'wolt', 'store', [item('jam', { imageUrl: photo })], false],
  ] as const)('tells that photos may show late: %s', async (_, platform, type, items, told) => {
    expect((await shown(platform, type, [...items])).includes('can finish processing new photos after the catalog is published')).toBe(told);
  });
});
