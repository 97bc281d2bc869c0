import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StockUnitView } from '../generated/records';
import type { CatalogItem } from '../order/catalog/catalog';
import type { Listing } from '../intake/records';
import {
  platformQuantity, sendStock, setStockSync, StockScheduler, stockItems, stockSyncKey, stockTargets,
  type StockItem, type StockResult, type StockTarget,
} from './stock';

const unit = (catalogItemId: string, onHandMilli: number | null, reservedMilli = 0): StockUnitView => ({
  id: `item:house:${catalogItemId}`, brand: 'house', catalogItemId, name: null, unit: null, onHandMilli, reservedMilli, inKitchenMilli: 0,
  countedAt: onHandMilli === null ? null : '2026-03-14T08:00:00Z', nextExpiry: null, updatedAt: null, location: null, archivedAt: null,
  packMilli: null, packCode: null, reorderMilli: null, parMilli: null, costMilli: null, costSource: null, components: [], yieldMilli: null, mode: null,
});
const item = (id: string, soldBy: string | null, extra: Partial<CatalogItem> = {}) => ({ id, soldBy, active: true, inStock: true, ...extra }) as CatalogItem;

describe('what the stock sync sends', () => {
  it.each([
    [1250, 'kg', { quantity: 1250, quantityUnit: 'g' }],
    [2500, 'l', { quantity: 2500, quantityUnit: 'ml' }],
    [1_250_999, 'g', { quantity: 1250, quantityUnit: 'g' }],
    [3999, 'ml', { quantity: 3, quantityUnit: 'ml' }],
    [2999, null, { quantity: 2 }],
    [-4000, null, { quantity: 0 }],
  ] as const)('%i thousandths sold by %s', (milli, soldBy, sent) => {
    expect(platformQuantity(milli, soldBy)).toEqual(sent);
  });

  it('sends counted products only, out of stock as 0, on hand less reserved, sorted by platform id', () => {
    const items = [item('flour', 'kg'), item('soda', null, { inStock: false }), item('jam', null), item('gone', null, { active: false }), item('never', null)];
    const units = [unit('flour', 1250), unit('soda', 12_000), unit('jam', 5000, 2000), unit('gone', 3000), unit('never', null)];
    const mappings = ['flour', 'soda', 'jam', 'gone', 'never'].map((id) => ({ externalItemId: `p-${id}`, posVariantId: id }));
    expect(stockItems('house', units, items, mappings)).toEqual([
      { sku: 'p-flour', quantity: 1250, quantityUnit: 'g' },
      { sku: 'p-gone', quantity: 0 },
      { sku: 'p-jam', quantity: 3 },
      { sku: 'p-soda', quantity: 0 },
    ]);
  });

  it('refuses one platform id mapped to two different counts', () => {
    const mappings = [{ externalItemId: 'p-1', posVariantId: 'a' }, { externalItemId: 'p-1', posVariantId: 'b' }];
    expect(() => stockItems('house', [unit('a', 1000), unit('b', 2000)], [item('a', null), item('b', null)], mappings)).toThrow('Conflicting stock mappings for p-1');
  });
});

const store = (platform: string, venueType: 'store' | 'restaurant', enabled = true) => ({ platform, venueType, enabled }) as Listing;
const settings = { intakeOn: true, inventoryOn: true, baseUrl: 'http://bridge', venueMap: [{ bridgeVenueId: 'v 1', brands: ['house'] }], stored: {} };

describe('switching automatic stock', () => {
  it.each([
    ['no enabled store listing', [store('bolt', 'store', false), store('wolt', 'store')], 'Automatic stock requires an enabled Bolt store listing'],
    ['a restaurant listing', [store('bolt', 'restaurant')], 'Automatic stock requires an enabled Bolt store listing'],
  ])('refuses with %s, and writes nothing', async (_name, listings, refusal) => {
    const write = vi.fn(async () => undefined);
    await expect(setStockSync('v 1', 'house', true, { settings: async () => settings, listings: async () => listings, write, scheduler: null })).rejects.toThrow(refusal);
    expect(write).not.toHaveBeenCalled();
  });

  it('stores brand and bridge, and the target follows the setting', async () => {
    const write = vi.fn(async (_key: string, _value: unknown) => undefined);
    const scheduler = { invalidate: vi.fn(), report: vi.fn() };
    await setStockSync('v 1', 'house', true, { settings: async () => settings, listings: async () => [store('bolt', 'store')], write, scheduler });
    expect(write).toHaveBeenCalledWith('intake.stockSync.v%201.bolt', { brand: 'house', baseUrl: 'http://bridge' });
    expect(scheduler.invalidate).toHaveBeenCalledWith('intake.stockSync.v%201.bolt');
    const stored = { [stockSyncKey('v 1')]: { brand: 'house', baseUrl: 'http://bridge' } };
    expect(stockTargets({ ...settings, stored })).toEqual([{ key: 'intake.stockSync.v%201.bolt', bridgeVenueId: 'v 1', brand: 'house', baseUrl: 'http://bridge' }]);
    expect(stockTargets({ ...settings, stored, baseUrl: 'http://elsewhere' })).toEqual([]);
    expect(stockTargets({ ...settings, stored, inventoryOn: false })).toEqual([]);
  });

  it('sends nothing when the target changed while the items were read', async () => {
    const target: StockTarget = { key: stockSyncKey('v 1'), bridgeVenueId: 'v 1', brand: 'house', baseUrl: 'http://bridge' };
    const edit = vi.fn(async () => ({ edited: 1 }));
    const deps = { listings: async () => [store('bolt', 'store')], edit, targets: async () => [{ ...target, brand: 'deli' }] };
    await expect(sendStock(target, [{ sku: 'p', quantity: 1 }], deps))
      .rejects.toThrow('The stock sync target changed while the update was in flight — nothing was sent.');
    expect(edit).not.toHaveBeenCalled();
  });
});

describe('the stock scheduler', () => {
  const target: StockTarget = { key: 'k', bridgeVenueId: 'v', brand: 'house', baseUrl: 'http://bridge' };
  let items: StockItem[];
  let sent: StockItem[][];
  let results: StockResult[];
  let failNext: boolean;
  let scheduler: StockScheduler;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.parse('2026-03-14T12:00:00Z'));
    items = [{ sku: 'p', quantity: 3 }];
    sent = [];
    results = [];
    failNext = false;
    scheduler = new StockScheduler({
      targets: async () => [target],
      read: async () => items,
      send: async (_t, i) => {
        if (failNext) {
          failNext = false;
          throw new Error('bridge down');
        }
        sent.push(i);
      },
      report: (_key, r) => results.push(r),
      now: () => Date.now(),
    });
  });
  afterEach(() => {
    scheduler.stop();
    vi.useRealTimers();
  });

  it('does not send unchanged stock again within 300 s, and sends a change at the next pass', async () => {
    scheduler.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(15_000 * 19);
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(sent).toHaveLength(2);
    items = [{ sku: 'p', quantity: 2 }];
    await vi.advanceTimersByTimeAsync(15_000);
    expect(sent[sent.length - 1]).toEqual([{ sku: 'p', quantity: 2 }]);
    expect(results[results.length - 1]).toMatchObject({ phase: 'idle', count: 1 });
  });

  it('brings the next pass to 2 s after a stock event', async () => {
    scheduler.start();
    await vi.advanceTimersByTimeAsync(0);
    scheduler.invalidate('k');
    await vi.advanceTimersByTimeAsync(1_999);
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toHaveLength(2);
  });

  it('reports a failure and retries it after 30 s', async () => {
    failNext = true;
    scheduler.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(results[results.length - 1]).toMatchObject({ phase: 'error', message: 'bridge down' });
    await vi.advanceTimersByTimeAsync(15_000);
    expect(sent).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(sent).toHaveLength(1);
    expect(results[results.length - 1]).toMatchObject({ phase: 'idle' });
  });
});
