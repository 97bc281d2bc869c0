import { describe, expect, it } from 'vitest';

import { member } from '../platform/guards';
import { readPlatformMenu } from './platform-menu';

describe('reading the whole platform menu', () => {
  const pages = (total: number) => {
    const asked: [number, number | undefined][] = [];
    const client = {
      getPlatformMenu: async (_platform: string, page: number, size?: number) => {
        asked.push([page, size]);
        return { items: [{ sku: `S${page}`, name: `Item ${page}` }, { bad: true }], page, totalPages: total, fetchedAt: `t${page}` };
      },
    };
    return { asked, client };
  };
  const named = (v: unknown) => (typeof member(v, 'name') === 'string' ? String(member(v, 'sku')) : null);

  it('reads at most 20 pages of 100, saying which page comes next, and leaves out what it cannot read', async () => {
    const { asked, client } = pages(25);
    const progress: string[] = [];
    const menu = await readPlatformMenu(client, 'wolt', named, (p, n) => progress.push(`${p}/${n}`));
    expect(asked).toHaveLength(20);
    expect(asked.every(([, size]) => size === 100)).toBe(true);
    expect(asked[0]).toEqual([1, 100]);
    expect([menu.items.length, menu.items[menu.items.length - 1], menu.fetchedAt, menu.totalPages, menu.truncated]).toEqual([20, 'S20', 't1', 25, true]);
    expect(progress.slice(0, 2)).toEqual(['2/20', '3/20']);
  });

  it('asks for the further pages a few at a time and keeps them in page order, whichever answers first', async () => {
    let open = 0;
    let most = 0;
    const client = {
      getPlatformMenu: async (_platform: string, page: number) => {
        open++;
        most = Math.max(most, open);
        // Later pages answer first.
        await new Promise((done) => setTimeout(done, (12 - page) * 2));
        open--;
        return { items: [{ sku: `S${page}`, name: `Item ${page}` }], totalPages: 12 };
      },
    };
    const menu = await readPlatformMenu(client, 'wolt', named);
    expect(menu.items).toEqual(Array.from({ length: 12 }, (_, i) => `S${i + 1}`));
    expect(most).toBe(4);
  });

  it('reads Bolt in one page without a page size', async () => {
    const { asked, client } = pages(3);
    const menu = await readPlatformMenu(client, 'bolt', named);
    expect([asked, menu.truncated, menu.items.length]).toEqual([[[1, undefined]], false, 1]);
  });
});
