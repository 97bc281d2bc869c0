// The names of catalog items by id, for a screen that shows a line matched to the catalog (a
// platform order's lines on the Orders page and in the kitchen's review).
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import { isObject } from './guards';

/** The item names of these brands' menus; a brand whose menu cannot be read names nothing. */
export function useCatalogNames(brands: readonly string[]): ReadonlyMap<string, string> {
  const [names, setNames] = useState<ReadonlyMap<string, string>>(new Map());
  const key = [...new Set(brands)].sort().join(',');
  useEffect(() => {
    if (key === '') return;
    let live = true;
    void (async () => {
      const found = new Map<string, string>();
      for (const brand of key.split(',')) {
        const answer = await commands.getCatalog({ brand }).catch(() => null);
        if (answer?.status === 'ok' && answer.data) collectNames(parseJson(answer.data), found);
      }
      if (live) setNames(found);
    })();
    return () => {
      live = false;
    };
  }, [key]);
  return names;
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function collectNames(node: unknown, into: Map<string, string>): void {
  if (Array.isArray(node)) return node.forEach((n) => collectNames(n, into));
  if (!isObject(node)) return;
  const name = isObject(node.name) ? node.name.en : node.name;
  if (typeof node.id === 'string' && typeof name === 'string' && 'priceMinor' in node) into.set(node.id, name);
  for (const value of Object.values(node)) if (typeof value === 'object') collectNames(value, into);
}
