// A listing's whole menu as the bridge reads it back from the platform: pages of 100 up to 20
// pages; Bolt serves its menu in one page and takes no page size. Each caller reads the items
// its own way; one a caller cannot read is left out.
import { member } from '../platform/guards';
import type { BridgeClient } from './client';

export const MENU_PAGE_SIZE = 100;
export const MOST_MENU_PAGES = 20;
// At most this many pages are asked for at once.
const MENU_PAGES_AT_ONCE = 4;
const ONE_PAGE_PLATFORMS = new Set(['bolt']);

export type PlatformMenuRead<T> = { items: T[]; fetchedAt: string | null; totalPages: number; truncated: boolean };

/** Reads every page up to the smaller of the bridge's page count and 20, telling `progress` as each further page is asked for; one failed page fails the read. */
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
  // The further pages are asked for a few at a time rather than one after another (the pages are
  // most of a review's wait), and kept in page order.
  const pages: T[][] = [];
  let next = 2;
  const reader = async () => {
    for (let page = next++; page <= last; page = next++) {
      progress?.(page, last);
      pages[page - 2] = itemsOf(await client.getPlatformMenu(platform, page, MENU_PAGE_SIZE), readItem);
    }
  };
  await Promise.all(Array.from({ length: Math.min(MENU_PAGES_AT_ONCE, Math.max(0, last - 1)) }, reader));
  for (const page of pages) items.push(...page);
  return { items, fetchedAt: typeof fetchedAt === 'string' ? fetchedAt : null, totalPages, truncated: !onePage && totalPages > MOST_MENU_PAGES };
}

function itemsOf<T>(answer: unknown, readItem: (value: unknown) => T | null): T[] {
  const items = member(answer, 'items');
  return (Array.isArray(items) ? items : []).flatMap((value) => {
    const item = readItem(value);
    return item === null ? [] : [item];
  });
}
