import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import type { BridgeClient } from '../intake/client';
import { installStandIn, type Handler } from '../testing/bridge';
import { readStockItems } from './stock-sync';

const target = { key: 'intake.stockSync.v1.bolt', bridgeVenueId: 'v1', brand: 'house', baseUrl: 'http://127.0.0.1:9' };
const catalog = JSON.stringify({ brands: [{ brand: 'house', sections: [{ id: 's', name: 'Shelf', items: [{ id: 'jam', name: 'Jam', priceMinor: 300 }] }] }] });
const clients = () => ({ listMenuMappings: async () => ({ mappings: [] }) }) as unknown as BridgeClient;
const refused = (message: string) => () => {
  throw { kind: 'rejected', rejection: { code: 'NO_SUCH_CODE', message, reason: null, permission: null } };
};

describe('reading what the stock sync sends', () => {
  afterEach(() => setTransport(undefined));

  it.each([
    ['the stock read fails', { inventory_stock: refused('stock ledger is locked'), get_catalog: () => catalog }, 'stock ledger is locked'],
    ['the catalog read fails', { inventory_stock: () => [], get_catalog: refused('catalog store is locked') }, 'catalog store is locked'],
    ['the catalog is empty', { inventory_stock: () => [], get_catalog: () => null }, 'The catalog or the stock could not be read.'],
  ] as [string, Record<string, Handler>, string][])('raises its own message when %s', async (_case, handlers, message) => {
    installStandIn({ read_settings: () => ({ 'inventory.enabled': true }), ...handlers });
    await expect(readStockItems(target, clients)).rejects.toThrow(message);
  });
});
