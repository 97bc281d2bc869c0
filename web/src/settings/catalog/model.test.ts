import { describe, expect, it } from 'vitest';

import {
  addItem, addSection, allItems, findItem, itemNoun, menuDocument, menuDraft, menuProblems, moveItem, newGroup, newOption, readPrice,
  renameGroup, renameItem, renameOption, renameSection, savedMenu, shapeOf, shownFields, updateItem, withShape, EDITOR_FIELDS, type MenuDraft,
} from './model';

const stored = {
  version: 3,
  brands: [
    { brand: 'other', sections: [{ id: 'x', title: 'X', items: [] }] },
    {
      brand: 'house',
      color: '#f00',
      sections: [{
        id: 'food',
        title: { en: 'Food', ka: 'საჭმელი' },
        extra: true,
        items: [
          { id: 'soup', name: { en: 'Soup' }, priceMinor: 450, imageUrl: 'local:ab', costMinor: 120, prepMinutes: 5, labels: ['vegan'],
            modifications: [{ slug: 'size', label: 'Size', type: 'choose-one', required: false, defaults: ['small'], stockComponents: [],
              options: [{ slug: 'small', label: 'Small', priceDeltaMinor: 0, stockComponents: [{ unit: 'g', per: 1 }] }] }] },
          ['legacy', 'Legacy', 100],
        ],
        sections: [{ id: 'hot', title: 'Hot', items: [{ id: 'stew', name: 'Stew', priceMinor: 700, modifications: [] }], sections: [] }],
      }],
    },
  ],
};

const draft = () => menuDraft('house', structuredClone(stored), 2, 'en');
type Sections = { sections: { items: Record<string, unknown>[] }[] }[];

describe('the menu written back', () => {
  it('keeps every member it does not edit, and the other brands as they were', () => {
    expect(menuDocument(draft(), 2, 'en')).toEqual(stored);
  });

  it('starts an empty menu for a brand with nothing stored, beside the others', () => {
    const menu = menuDraft('new', stored, 2, 'en');
    expect(menu.sections).toEqual([]);
    expect(menuDocument(menu, 2, 'en').brands).toEqual([...stored.brands, { brand: 'new', sections: [] }]);
    expect(menuDocument(menuDraft('house', null, 2, 'en'), 2, 'en')).toEqual({ brands: [{ brand: 'house', sections: [] }] });
  });

  it('writes an edited name in the language over the others, and the typed price', () => {
    let menu = draft();
    const soup = allItems(menu)[0]!;
    menu = renameItem(menu, soup.key, 'Soupe');
    menu = updateItem(menu, soup.key, (i) => ({ ...i, priceText: '4,75' }));
    const section = (menuDocument(menu, 2, 'fr').brands as Sections)[1]!.sections[0]!;
    expect(section.items[0]).toMatchObject({ id: 'soup', name: { en: 'Soup', fr: 'Soupe' }, priceMinor: 475 });
  });
});

describe('ids', () => {
  it('come from the name for new elements, unique in their list, with the fallback word', () => {
    let menu = menuDraft('house', null, 2, 'en');
    let food: string;
    [menu, food] = addSection(menu, null);
    menu = renameSection(menu, food, 'Food');
    const ids: string[] = [];
    for (const name of ['Café Noir!', 'Café Noir!', '!!!', '']) {
      let key: string;
      [menu, key] = addItem(menu, food);
      menu = renameItem(menu, key, name);
      ids.push(findItem(menu, key)!.item.id);
    }
    expect(ids).toEqual(['caf-noir', 'caf-noir-2', 'item', 'item-2']);
    let inner: string;
    [menu, inner] = addSection(menu, food);
    expect(menu.sections[0]!.id).toBe('food');
    expect(menu.sections[0]!.sections.find((s) => s.key === inner)!.id).toBe('section');
  });

  it('stay as saved when a saved element is renamed', () => {
    let menu = draft();
    const soup = allItems(menu)[0]!;
    menu = renameItem(menu, soup.key, 'Espresso');
    menu = renameSection(menu, menu.sections[0]!.key, 'Mains');
    expect(findItem(menu, soup.key)!.item.id).toBe('soup');
    expect(menu.sections[0]!.id).toBe('food');
    const group = findItem(menu, soup.key)!.item.groups[0]!;
    expect(renameOption(group, 0, 'Tiny').options[0]!.slug).toBe('small');
    expect(renameGroup(findItem(menu, soup.key)!.item, 0, 'Portion').groups[0]!.slug).toBe('size');
  });

  it('of new groups and options follow their labels, and the defaults follow a renamed option', () => {
    const item = { ...allItems(draft())[0]!, groups: [] };
    let withGroup = { ...item, groups: [newGroup(item)] };
    expect(withGroup.groups[0]!.slug).toBe('group');
    withGroup = renameGroup(withGroup, 0, 'Extras');
    expect(withGroup.groups[0]!.slug).toBe('extras');
    let group = withGroup.groups[0]!;
    group = { ...group, options: [newOption(group)] };
    expect(group.options[0]!.slug).toBe('option');
    group = renameOption({ ...group, defaults: ['option'] }, 0, 'Cheese');
    expect(group.options[0]!.slug).toBe('cheese');
    expect(group.defaults).toEqual(['cheese']);
  });
});

describe('money texts', () => {
  it.each([
    ['4.50', { minor: 450 }], ['4,50', { minor: 450 }], [' 8 ', { minor: 800 }], ['0', { minor: 0 }],
    ['-1', { problem: 'negative' }], ['4.505', { problem: 'unreadable' }], ['', { problem: 'unreadable' }], ['abc', { problem: 'unreadable' }],
  ])('%j reads as %j', (typed, read) => {
    expect(readPrice(typed, 2)).toEqual(read);
  });
});

describe('problems', () => {
  const soupKey = (menu: MenuDraft) => allItems(menu)[0]!.key;
  it.each([
    ['a nameless item', (m: MenuDraft) => renameItem(m, soupKey(m), ' '), 'Food: a item has no name'],
    ['a negative price', (m: MenuDraft) => updateItem(m, soupKey(m), (i) => ({ ...i, priceText: '-1' })), 'Soup: the price cannot be negative'],
    ['a missing price', (m: MenuDraft) => updateItem(m, soupKey(m), (i) => ({ ...i, priceText: ' ' })), 'Soup: the price is missing'],
    ['an unreadable price', (m: MenuDraft) => updateItem(m, soupKey(m), (i) => ({ ...i, priceText: '4.5.0' })), 'Soup: the price “4.5.0” is not an amount'],
    ['an empty group', (m: MenuDraft) => updateItem(m, soupKey(m), (i) => ({ ...i, groups: [{ ...i.groups[0]!, options: [] }] })), 'Size has no options yet'],
    ['an unreadable number', (m: MenuDraft) => updateItem(m, soupKey(m), (i) => ({ ...i, numbers: { ...i.numbers, prepMinutes: '5m' } })), 'Soup: prepMinutes must be a whole number'],
  ])('%s blocks saving', (_what, edit, problem) => {
    expect(menuProblems(draft(), 2)).toEqual([]);
    expect(menuProblems(edit(draft()), 2)).toEqual([problem]);
  });
  it('names the catalog\'s own word for what it sells', () => {
    const menu = draft();
    expect(menuProblems(renameItem(menu, soupKey(menu), ''), 2, {}, 'dish')).toEqual(['Food: a dish has no name']);
  });

  it('moving an item keeps it whole', () => {
    const menu = draft();
    const soup = allItems(menu)[0]!;
    const moved = moveItem(menu, soup.key, menu.sections[0]!.sections[0]!.key);
    expect(findItem(moved, soup.key)!.section.id).toBe('hot');
    expect(allItems(moved).map((i) => i.id)).toEqual(['stew', 'soup']);
  });
});

describe('shapes', () => {
  it.each([
    ['restaurant', ['description', 'allergens', 'minimumAge', 'prepMinutes', 'sellingHours'], 'dish'],
    ['retail', ['itemCode', 'barcodes', 'soldBy', 'priceBasis', 'costMinor', 'netWeightGrams', 'grossWeightGrams', 'volumeMl'], 'product'],
  ] as const)('%s writes its fields and noun for the brand only', (shape, fields, noun) => {
    const { fields: f, nouns: n } = withShape({ other: ['description'] }, { other: 'thing' }, 'house', shape);
    expect(f).toEqual({ other: ['description'], house: fields });
    expect(n).toEqual({ other: 'thing', house: noun });
    expect(shapeOf(f, n, 'house')).toBe(shape);
    expect(shownFields(f, 'house')).toEqual(fields);
    expect(itemNoun(n, 'house')).toBe(noun);
    expect(shapeOf(f, n, 'other')).toBe('absent');
  });

  it('absent takes the brand out: every field, and "item"', () => {
    const { fields, nouns } = withShape({ house: ['itemCode'] }, { house: 'product' }, 'house', 'absent');
    expect(fields).toEqual({});
    expect(nouns).toEqual({});
    expect(shownFields(fields, 'house')).toEqual([...EDITOR_FIELDS]);
    expect(itemNoun(nouns, 'house')).toBe('item');
  });
});

describe('the menu read back after a save', () => {
  const withoutHandles = (menu: MenuDraft) => JSON.parse(JSON.stringify(menu, (key, value) => (key === 'key' ? undefined : value)));

  it('reads back as the written document would, under the draft’s handles', () => {
    const draft = menuDraft('house', stored, 2, 'en');
    const [, stew] = allItems(draft);
    let edited = updateItem(draft, stew!.key, (item) => ({ ...item, priceText: '7.5', name: ' Beef stew ' }));
    const [withNew, key] = addItem(edited, edited.sections[0]!.key);
    edited = renameItem(withNew, key, 'Bread');
    const [withSection, sectionKey] = addSection(edited, null);
    edited = renameSection(withSection, sectionKey, '  Desserts ');
    edited = moveItem(edited, key, sectionKey);
    edited = updateItem(edited, allItems(edited)[0]!.key, (item) => renameGroup(item, 0, 'Portion'));
    const document = menuDocument(edited, 2, 'en');
    const back = savedMenu(edited, draft, document, 2, 'en');
    expect(withoutHandles(back)).toEqual(withoutHandles(menuDraft('house', document, 2, 'en')));
    expect(allItems(back).map((i) => i.key)).toEqual(allItems(edited).map((i) => i.key));
    expect(back.sections.map((s) => s.key)).toEqual(edited.sections.map((s) => s.key));
    expect(findItem(back, key)!.item).toMatchObject({ id: 'bread', fresh: false });
    expect(back.sections[1]).toMatchObject({ id: 'desserts', title: 'Desserts', fresh: false });
  });

  it('keeps each unchanged item, and each saved as drafted, as its own object', () => {
    const draft = menuDraft('house', stored, 2, 'en');
    const [soup, stew] = allItems(draft);
    const edited = updateItem(draft, stew!.key, (item) => ({ ...item, priceText: '7.50' }));
    const back = savedMenu(edited, draft, menuDocument(edited, 2, 'en'), 2, 'en');
    expect(allItems(back)[0]).toBe(soup);
    expect(allItems(back)[1]).toBe(allItems(edited)[1]);
    // Typed otherwise than it reads back: the item is drawn again as stored.
    const typed = updateItem(draft, stew!.key, (item) => ({ ...item, priceText: '7.5' }));
    const reread = allItems(savedMenu(typed, draft, menuDocument(typed, 2, 'en'), 2, 'en'))[1]!;
    expect(reread).not.toBe(allItems(typed)[1]);
    expect(reread.priceText).toBe('7.50');
  });
});
