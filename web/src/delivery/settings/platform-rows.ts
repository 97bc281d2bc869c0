// What a Platforms row says of a listing's products: how many the platform lists (a "+" where the
// menu read stopped at its page limit) and how many of them are mapped, or only the stored mappings
// when the platform's menu cannot be read.
import type { WholeMenu } from '../../listings/menu/read-menu';
import { readMappings } from '../../listings/stock';

export type ProductsLine = { key: 'products'; listed: string; mapped: string } | { key: 'mappings_stored'; mapped: number };

export function productsLine(menu: Pick<WholeMenu, 'items' | 'truncated'> | null, mappings: unknown): ProductsLine | null {
  const mapped = mappings === null ? null : readMappings(mappings).length;
  if (menu) return { key: 'products', listed: `${menu.items.length}${menu.truncated ? '+' : ''}`, mapped: mapped === null ? '—' : String(mapped) };
  return mapped === null ? null : { key: 'mappings_stored', mapped };
}

/** The brand a listing's menu is published from: the venue's fallback brand, else its first. */
export const menuBrand = (venue: { brands: readonly string[]; fallbackBrand: string }): string | null => venue.fallbackBrand || venue.brands[0] || null;
