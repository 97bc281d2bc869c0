// A listing's whole menu as the bridge reads it back from the platform: pages of 100 up to 20
// pages; Bolt serves its menu in one page and takes no page size. Each caller reads the items
// its own way; one a caller cannot read is left out.
import { member } from '../platform/guards';
import type { BridgeClient } from './client';

export const MENU_PAGE_SIZE = 100;
export const MOST_MENU_PAGES = 20;
const ONE_PAGE_PLATFORMS = new Set(['bolt']);

export type PlatformMenuRead<T> = { items: T[]; fetchedAt: string | null; totalPages: number; truncated: boolean };

/** Reads every page up to the smaller of the bridge's page count and 20, telling `progress` before each further page. */
export async function readPlatformMenu<T>(
  client: Pick<BridgeClient, 'getPlatformMenu'>,
  platform: string,
  readItem: (value: unknown) => T | null,
  progress?: (page: number, pages: number) => void,
): Promise<PlatformMenuRead<T>> {
  const onePage = ONE_PAGE_PLATFORMS.has(platform);
  const first = await client.getPlatformMenu(platform, 1, onePage ? undefined : MENU_PAGE_SIZE);
  const given = member(first, 'totalPages');
  const totalPages = typeof given === 'number' && Number.isSafeInteger(given) ? Math.max(1, given) : 1;
  const fetchedAt = member(first, 'fetchedAt');
  const items = itemsOf(first, readItem);
  const last = onePage ? 1 : Math.min(totalPages, MOST_MENU_PAGES);
  for (let page = 2; page <= last; page++) {
    progress?.(page, last);
    items.push(...itemsOf(await client.getPlatformMenu(platform, page, MENU_PAGE_SIZE), readItem));
  }
  return { items, fetchedAt: typeof fetchedAt === 'string' ? fetchedAt : null, totalPages, truncated: !onePage && totalPages > MOST_MENU_PAGES };
}

function itemsOf<T>(answer: unknown, readItem: (value: unknown) => T | null): T[] {
  const items = member(answer, 'items');
  return (Array.isArray(items) ? items : []).flatMap((value) => {
    const item = readItem(value);
    return item === null ? [] : [item];
  });
}
