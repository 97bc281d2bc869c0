import { afterEach, describe, expect, it } from 'vitest';

import { giveScrollingBoxes } from '../../testing/boxes';
import { mount, settle, type Mounted } from '../../testing/dom';
import { CatalogTree, treeRows } from './CatalogTab';
import { allItems, menuDraft, type MenuDraft } from './model';

const t = (key: string) => key;

function bigMenu(sections: number, perSection: number): MenuDraft {
  const document = {
    brands: [{
      brand: 'house',
      sections: Array.from({ length: sections }, (_, s) => ({
        id: `s${s}`, title: `Section ${s}`,
        items: Array.from({ length: perSection }, (_, i) => ({ id: `i${s}-${i}`, name: `Item ${s}-${i}`, priceMinor: 100 + i })),
      })),
    }],
  };
  return menuDraft('house', document, 2, 'en');
}

// jsdom lays nothing out: the tree's scroller and its lines are given heights, and it scrolls when asked to.
const VIEW_PX = 440;
giveScrollingBoxes('catalog-tree__scroller', VIEW_PX, 'catalog-tree__line', 44);
let shown: Mounted | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const names = (root: HTMLElement) => [...root.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') ?? b.textContent);

describe('the catalog tree', () => {
  it('lists each section, then its items, then its own sections, each a level deeper', () => {
    const menu = menuDraft('house', {
      brands: [{ brand: 'house', sections: [
        { id: 'food', title: 'Food', items: [{ id: 'soup', name: 'Soup', priceMinor: 450 }],
          sections: [{ id: 'hot', title: 'Hot', items: [{ id: 'stew', name: 'Stew', priceMinor: 700 }] }] },
        { id: 'drinks', title: 'Drinks', items: [{ id: 'cola', name: 'Cola', priceMinor: 250 }] },
      ] }],
    }, 2, 'en');
    expect(treeRows(menu.sections).map((row) => [row.kind === 'section' ? row.section.title : row.item.name, row.depth])).toEqual([
      ['Food', 0], ['Soup', 1], ['Hot', 1], ['Stew', 2], ['Drinks', 0], ['Cola', 1],
    ]);
  });

  it('draws only the lines in view of a 2,000-item menu, and brings a line chosen elsewhere into view', async () => {
    const menu = bigMenu(20, 100);
    const selected: string[] = [];
    const tree = (key: string | null) => (
      <CatalogTree sections={menu.sections} selected={key ? { kind: 'item', key } : null} onSelect={(s) => selected.push(s!.key)} t={t} word="item" />
    );
    shown = await mount(tree(null));
    await settle();
    const drawn = names(shown.container);
    expect(drawn.slice(0, 3)).toEqual(['Section 0', 'Item 0-0', 'Item 0-1']);
    expect(drawn.length).toBeLessThan(40);
    // The whole list's height stands, so the scroll bar is the menu's.
    expect(shown.container.querySelector<HTMLElement>('.catalog-tree__list')!.style.height).toBe(`${2020 * 44}px`);

    shown.container.querySelectorAll('button')[1]!.click();
    expect(selected).toEqual([allItems(menu)[0]!.key]);

    const last = allItems(menu)[1999]!;
    await shown.rerender(tree(last.key));
    await settle();
    const line = [...shown.container.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === 'Item 19-99');
    expect(line?.getAttribute('aria-pressed')).toBe('true');
    expect(names(shown.container)).not.toContain('Item 0-0');
  });
});
