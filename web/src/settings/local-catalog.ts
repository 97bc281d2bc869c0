// The venue's local catalog is the brands' cached menus: a change is written per changed brand,
// each with a fresh "local-" etag, so the catalog index and the till follow at once.
import type { StoredMenu } from './catalog-walk';

export function localEtag(instant: string): string {
  return `local-${instant}`;
}

/** The brands named in "brands", each once, in order. */
export function brandSlugs(brands: unknown): string[] {
  if (!Array.isArray(brands)) return [];
  const slugs: string[] = [];
  for (const brand of brands) {
    const slug = typeof brand === 'object' && brand !== null && 'slug' in brand ? Reflect.get(brand, 'slug') : undefined;
    if (typeof slug === 'string' && slug !== '' && !slugs.includes(slug)) slugs.push(slug);
  }
  return slugs;
}

/** One `set_catalog_cache` per brand whose menu differs from what was read. */
export function catalogWrites(before: readonly StoredMenu[], after: readonly StoredMenu[], instant: string): { brand: string; etag: string; payload: string }[] {
  return after.flatMap(({ brand, menu }) => {
    const read = before.find((b) => b.brand === brand);
    const payload = JSON.stringify(menu);
    return read && JSON.stringify(read.menu) === payload ? [] : [{ brand, etag: localEtag(instant), payload }];
  });
}
