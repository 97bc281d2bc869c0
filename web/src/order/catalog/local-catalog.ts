// The venue's local catalog is the brands' cached menus: a change is written per changed brand,
// each with a fresh "local-" etag, so the catalog index and the till follow at once.
import { commands } from '../../generated/bindings';
import { noteWrittenMenu } from './written';
import type { BrandDoc, PriceListsDoc } from '../../generated/records';
import { readSetting } from '../../platform/client';
import { jsonOrNull, unwrapResult, writeSetting } from '../../platform/settings';
import { settingsActor } from '../../staff/settings-actor';
import type { StoredMenu } from './catalog-walk';

export function localEtag(instant: string): string {
  return `local-${instant}`;
}

/** The brands named in "brands" as the engine read them (each once, in order). */
export const brandSlugs = (brands: readonly BrandDoc[] | null | undefined): string[] => (brands ?? []).map((b) => b.slug);

/** A menu's text: the one it came with (a caller that has it spares writing out a large menu again), else its JSON. */
const textOf = ({ menu, text }: StoredMenu) => text ?? JSON.stringify(menu);

/** One `set_catalog_cache` per brand whose menu differs from what was read. */
export function catalogWrites(before: readonly StoredMenu[], after: readonly StoredMenu[], instant: string): { brand: string; etag: string; payload: string }[] {
  return after.flatMap((menu) => {
    const read = before.find((b) => b.brand === menu.brand);
    const payload = textOf(menu);
    return read && textOf(read) === payload ? [] : [{ brand: menu.brand, etag: localEtag(instant), payload }];
  });
}

/** The cached menu of each brand in "brands" that has one. */
export async function readLocalCatalog(): Promise<StoredMenu[]> {
  const slugs = brandSlugs(await readSetting('brands'));
  const menus: StoredMenu[] = [];
  for (const brand of slugs) {
    const text = unwrapResult(await commands.getCatalog({ brand }));
    const menu = jsonOrNull(typeof text === 'string' ? text : null);
    if (menu !== null) menus.push({ brand, menu });
  }
  return menus;
}

/**
 * Writes each brand whose menu changed, one `set_catalog_cache` each; `done` names the brands
 * already written by an earlier attempt, which are not written again, and gains each brand as
 * its write lands.
 */
export async function writeLocalCatalog(before: readonly StoredMenu[], after: readonly StoredMenu[], done: Set<string> = new Set()): Promise<void> {
  for (const write of catalogWrites(before, after, new Date().toISOString())) {
    if (done.has(write.brand)) continue;
    const answer = commands.setCatalogCache(write);
    // Read as the till reads it while the master stores it.
    noteWrittenMenu(write.brand, write.etag, write.payload);
    unwrapResult(await answer);
    done.add(write.brand);
  }
}

/** The price-list document with a fresh "local-" version, as a write of it stamps. */
export function stampedPriceLists(document: PriceListsDoc): PriceListsDoc {
  return { ...document, version: localEtag(new Date().toISOString()) };
}

export async function writePriceLists(document: PriceListsDoc): Promise<void> {
  await writeSetting(settingsActor(), 'catalog.priceLists', stampedPriceLists(document));
}
