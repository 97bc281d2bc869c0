import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { readIngredientData } from './ingredients';

afterEach(() => setTransport(undefined));

const soup = { id: 'soup', name: 'Soup', stockComponents: [{ unit: 'A', perMilli: 333 }] };
const plain = { id: 'bread', name: 'Bread' };

describe('the ingredient view is offered', () => {
  it.each<[string, boolean, object[], boolean]>([
    ['with inventory on and components in a catalog', true, [soup], true],
    ['not with inventory off', false, [soup], false],
    ['not when no catalog names a component', true, [plain], false],
  ])('%s', async (_, inventory, items, offered) => {
    const standIn = installStandIn({
      read_settings: () => ({ 'inventory.enabled': inventory }),
      get_catalog: ({ brand }) => (brand === 'main' ? JSON.stringify({ sections: [{ items }] }) : null),
      inventory_stock: () => [{ id: 'A', name: 'Stock A', unit: 'l' }],
    });
    const data = await readIngredientData(['main', 'other']);
    expect(data !== null).toBe(offered);
    if (data) {
      expect(data.components.get('main/soup')).toEqual([{ unit: 'A', perMilli: 333 }]);
      expect(data.units).toEqual([{ id: 'A', name: 'Stock A', unit: 'l' }]);
    }
    // With inventory off nothing else is read.
    if (!inventory) expect(standIn.callsOf('get_catalog')).toEqual([]);
  });
});
