// The master's running stock sync: the scheduler over the engine's stock and catalog reads and the
// running intake's bridge connections, with each target's last result for the settings to show.
import { commands } from '../generated/bindings';
import { translate } from '../i18n/i18n';
import type { BridgeClient } from '../intake/client';
import { brandItems, readCatalog } from '../order/catalog/catalog';
import { readSettings } from '../platform/client';
import { settingsFailureLine } from '../platform/failure-text';
import { intakeBridgeUrl } from '../platform/intake-link';
import { readStockSwitches, writeStockSwitch } from '../platform/listing-settings';
import {
  readMappings, readStockSetting, sendStock, setStockSync as switchStock, STOCK_PLATFORM, StockRefusal, StockScheduler, stockItems, stockSyncKey, stockTargets,
  type StockResult, type StockSettings, type StockTarget,
} from './stock';

type ClientFor = (bridgeVenueId: string) => BridgeClient | null;

async function stockSettings(): Promise<StockSettings> {
  const read = await readSettings(['intake.enabled', 'inventory.enabled', 'intake.venueMap']);
  const venueMap = (read['intake.venueMap'] ?? []).map((e) => ({ bridgeVenueId: e.bridgeVenueId, brands: e.brands }));
  const texts = await readStockSwitches(venueMap.map((v) => stockSyncKey(v.bridgeVenueId)));
  const stored = Object.fromEntries(Object.entries(texts).map(([key, text]) => [key, readStockSetting(text)]));
  return { intakeOn: read['intake.enabled'] === true, inventoryOn: read['inventory.enabled'] === true, baseUrl: await intakeBridgeUrl(), venueMap, stored };
}

function clientOf<C>(clientFor: (bridgeVenueId: string) => C | null, bridgeVenueId: string): C {
  const client = clientFor(bridgeVenueId);
  if (!client) throw new StockRefusal('corvanto.stock.not_configured');
  return client;
}

/** What a target's listing is sent now; a failed read raises its own message, so the settings say which read broke. */
export async function readStockItems(target: StockTarget, clientFor: (bridgeVenueId: string) => Pick<BridgeClient, 'listMenuMappings'> | null) {
  if ((await readSettings(['inventory.enabled']))['inventory.enabled'] !== true) return [];
  const [units, catalog, mappings] = await Promise.all([
    commands.inventoryStock(),
    commands.getCatalog({ brand: target.brand }),
    clientOf(clientFor, target.bridgeVenueId).listMenuMappings(STOCK_PLATFORM),
  ]);
  if (units.status !== 'ok') throw new Error(settingsFailureLine(units.error));
  if (catalog.status !== 'ok') throw new Error(settingsFailureLine(catalog.error));
  const items = catalog.data ? brandItems(readCatalog(catalog.data).find((b) => b.brand === target.brand)) : [];
  if (items.length === 0) throw new Error(translate('corvanto.stock.read_failed'));
  return stockItems(target.brand, units.data, items, readMappings(mappings));
}

/** The venue's stock target when its automatic stock updates are on, else null. */
export async function stockTargetOf(bridgeVenueId: string): Promise<StockTarget | null> {
  return stockTargets(await stockSettings()).find((t) => t.bridgeVenueId === bridgeVenueId) ?? null;
}

const results = new Map<string, StockResult>();
const listeners = new Set<() => void>();

/** Each stock target's last result, by its key. */
export function stockResults(): ReadonlyMap<string, StockResult> {
  return results;
}

export function subscribeStockResults(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

let running: StockScheduler | null = null;
let runningClients: ClientFor = () => null;

/** Starts the stock passes on the master; answers the function that stops them. */
export function startStockSync(clientFor: ClientFor): { scheduler: StockScheduler; stop: () => void } {
  const scheduler = new StockScheduler({
    targets: async () => stockTargets(await stockSettings()),
    read: (target) => readStockItems(target, clientFor),
    send: (target, items) => sendStock(target, items, {
      targets: async () => stockTargets(await stockSettings()),
      listings: async (venue) => (await clientOf(clientFor, venue).listVenuePlatforms()).platforms,
      edit: (venue, sent) => clientOf(clientFor, venue).editCatalogItems(STOCK_PLATFORM, sent),
    }),
    report: (key, result) => {
      results.set(key, result);
      for (const listener of [...listeners]) listener();
    },
    now: () => Date.now(),
  });
  running = scheduler;
  runningClients = clientFor;
  scheduler.start();
  return {
    scheduler,
    stop: () => {
      scheduler.stop();
      if (running === scheduler) {
        running = null;
        runningClients = () => null;
      }
    },
  };
}

/** Makes the running stock sync look at a target again soon (all targets without a key). */
export function recheckStock(key?: string): void {
  running?.invalidate(key);
}

/** Switches automatic stock for a bridge venue and brand, written as the signed-in person. */
export function setStockSync(actorStaffId: string | null, bridgeVenueId: string, brand: string, on: boolean): Promise<void> {
  return switchStock(bridgeVenueId, brand, on, {
    settings: stockSettings,
    listings: async (venue) => (await clientOf(runningClients, venue).listVenuePlatforms()).platforms,
    write: (key, value) => writeStockSwitch(actorStaffId, key, value),
    scheduler: running,
  });
}
