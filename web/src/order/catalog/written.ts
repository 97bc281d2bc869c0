// The menus this window has just written, read as the till reads them. The master stores a menu
// as it was written, only with each object's members in name order, so the till can take the
// written one when word of that very write comes back instead of reading the whole menu again:
// the reading is done while the write is under way rather than after it. Any other change (another
// device's, or a write whose word does not match) is read from the master as before.
import { isObject } from '../../platform/guards';
import { readCatalogDocument, type CatalogBrand } from './catalog';

type Written = { etag: string; catalog: CatalogBrand[] };
const written = new Map<string, Written>();

/** A copy with every object's members in name order, as the master writes them out. */
export function inNameOrder(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(inNameOrder);
  if (!isObject(value)) return value;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value).sort()) out[key] = inNameOrder(value[key]);
  return out;
}

/** Notes the menu text just sent for the brand under this etag (the last one per brand counts). */
export function noteWrittenMenu(brand: string, etag: string, payload: string): void {
  try {
    written.set(brand, { etag, catalog: readCatalogDocument(inNameOrder(JSON.parse(payload))) });
  } catch {
    written.delete(brand);
  }
}

/** The brand's menu as this window wrote it under `etag`, once; null for any other change. */
export function takeWrittenMenu(brand: string, etag: string): CatalogBrand[] | null {
  const mine = written.get(brand);
  if (!mine || mine.etag !== etag) return null;
  written.delete(brand);
  return mine.catalog;
}
