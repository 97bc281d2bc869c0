// The platform's whole menu, as the bridge reads it back: pages of 100 up to 20 pages; one platform
// serves its menu in one page and takes no page size.
import { isObject } from '../../platform/guards';
import { readMenuItem, type MenuItem } from './compare';

export const PAGE_SIZE = 100;
export const MOST_PAGES = 20;
const ONE_PAGE_PLATFORMS = new Set(['bolt']);

export type WholeMenu = { items: MenuItem[]; fetchedAt: string | null; totalPages: number; truncated: boolean };
export type MenuPageReader = (page: number, pageSize?: number) => Promise<unknown>;

export async function readWholeMenu(platform: string, readPage: MenuPageReader, progress?: (page: number, pages: number) => void): Promise<WholeMenu> {
  const onePage = ONE_PAGE_PLATFORMS.has(platform);
  const first = await (onePage ? readPage(1) : readPage(1, PAGE_SIZE));
  const totalPages = isObject(first) && typeof first.totalPages === 'number' ? first.totalPages : 1;
  const fetchedAt = isObject(first) && typeof first.fetchedAt === 'string' ? first.fetchedAt : null;
  const items = itemsOf(first);
  const last = onePage ? 1 : Math.min(totalPages, MOST_PAGES);
  for (let page = 2; page <= last; page++) {
    progress?.(page, last);
    items.push(...itemsOf(await readPage(page, PAGE_SIZE)));
  }
  return { items, fetchedAt, totalPages, truncated: !onePage && totalPages > MOST_PAGES };
}

function itemsOf(answer: unknown): MenuItem[] {
  const items = isObject(answer) && Array.isArray(answer.items) ? answer.items : [];
  return items.flatMap((value) => {
    const item = readMenuItem(value);
    return item ? [item] : [];
  });
}

/** The one currency the platform's items carry; none when they carry several or none. */
export function platformCurrency(items: readonly MenuItem[]): string | null {
  const seen = new Set(items.flatMap((i) => (i.currency ? [i.currency] : [])));
  return seen.size === 1 ? [...seen][0]! : null;
}
