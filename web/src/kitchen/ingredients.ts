// What the ingredient view of the all-day panel needs: the stock components of every brand on the
// board and the stock list's names, read while the panel is open and again when either changes.
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import { readSettingOrNull, onAnyEvent } from '../platform/client';
import { catalogItems, componentsOf, type Components } from './allday';

export type IngredientData = { components: Components; units: { id: string; name: string | null; unit: string | null }[] };

/** None while inventory is off or no catalog on the board names a stock component. */
export async function readIngredientData(brands: readonly string[]): Promise<IngredientData | null> {
  if ((await readSettingOrNull('inventory.enabled')) !== true) return null;
  const components: Components = new Map();
  for (const brand of brands) {
    const result = await commands.getCatalog({ brand });
    if (result.status !== 'ok' || !result.data) continue;
    try {
      componentsOf(brand, catalogItems(JSON.parse(result.data)), components);
    } catch {
      // An unreadable catalog draws nothing; the dishes view still stands.
    }
  }
  if (components.size === 0) return null;
  const stock = await commands.inventoryStock();
  return { components, units: stock.status === 'ok' ? stock.data : [] };
}

export function useIngredientData(open: boolean, brands: readonly string[]): IngredientData | null {
  const [data, setData] = useState<IngredientData | null>(null);
  const key = [...brands].sort().join('\n');
  useEffect(() => {
    if (!open) return;
    let live = true;
    let reading = 0;
    const read = () => {
      const mine = ++reading;
      readIngredientData(key === '' ? [] : key.split('\n')).then(
        (next) => live && mine === reading && setData(next),
        () => undefined,
      );
    };
    read();
    const stop = onAnyEvent((event) => {
      if (event === null || event.type === 'catalog.updated' || event.type.startsWith('inventory.') || event.type === 'config.updated') read();
    });
    return () => {
      live = false;
      stop();
    };
  }, [open, key]);
  return open ? data : null;
}
