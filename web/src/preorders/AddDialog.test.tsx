import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { readCatalog } from '../order/catalog/catalog';
import { mount, type Mounted } from '../testing/dom';
import { AddDialog, type Picked } from './AddDialog';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const buttonNamed = (name: string) =>
  [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === name) as HTMLButtonElement | undefined;
const click = (element: HTMLElement) => act(async () => element.click());
const type = (input: HTMLInputElement, text: string) =>
  act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });

const brands = readCatalog(JSON.stringify({ brands: [
  { brand: 'bakery', sections: [{ id: 'cakes', title: 'Cakes', items: [
    { id: 'cake', name: 'Cake', priceMinor: 2000, modifications: [
      { slug: 'size', label: 'Size', type: 'choose-one', required: true, options: [{ slug: 'small', label: 'Small', priceDeltaMinor: 0 }, { slug: 'large', label: 'Large', priceDeltaMinor: 500 }] },
    ] },
    { id: 'bread', name: 'Bread', priceMinor: 300, inStock: false },
    { id: 'cheese', name: 'Cheese', priceMinor: 900, soldBy: 'kg' },
  ] }] },
  { brand: 'pizza', sections: [{ id: 'pies', title: 'Pies', items: [{ id: 'margherita', name: 'Margherita', priceMinor: 1000 }] }] },
] }));
const names = [{ slug: 'bakery', name: 'Bakery', color: null }, { slug: 'pizza', name: 'Pizza Place', color: null }];
const tenPercent = { id: 'up', name: 'Up', prices: {}, adjustBp: 1000 };

async function open() {
  const picked = vi.fn<(p: Picked) => void>();
  view = await mount(<AddDialog brands={brands} names={names} list={tenPercent} onPick={picked} onClose={() => undefined} />);
  return picked;
}

describe('the add dialog', () => {
  it('shows one brand at a time by its buttons, and a search across brands with the brand before the section', async () => {
    await open();
    expect(buttonNamed('Cake')).toBeDefined();
    expect(buttonNamed('Margherita')).toBeUndefined();
    await click(buttonNamed('Pizza Place')!);
    expect(buttonNamed('Margherita')).toBeDefined();
    expect(buttonNamed('Cake')).toBeUndefined();
    await type(document.querySelector('input[type="search"]') as HTMLInputElement, 'a');
    expect(buttonNamed('Pizza Place')).toBeUndefined();
    const headings = [...document.querySelectorAll('h3')].map((h) => h.textContent);
    expect(headings).toEqual(['Pizza Place · Pies', 'Bakery · Cakes']);
  });

  it('picks a plain item at once at its listed price; one out of stock now can still be ordered for later', async () => {
    const picked = await open();
    expect(document.body.textContent).toContain('$3.30');
    await click(buttonNamed('Bread')!);
    expect(picked).toHaveBeenCalledWith(expect.objectContaining({ brand: 'bakery', modifiers: [], note: '' }));
    expect(picked.mock.calls[0]![0].item.id).toBe('bread');
  });

  it('asks for the options of an item with groups, with no to-go choice, and picks the chosen ones with the note', async () => {
    const picked = await open();
    await click(buttonNamed('Cake')!);
    expect(picked).not.toHaveBeenCalled();
    expect(document.body.textContent).not.toContain('Pack to go');
    await click(buttonNamed('Large +$5.50')!);
    await type([...document.querySelectorAll('label input')].pop() as HTMLInputElement, '  Happy birthday ');
    await click(buttonNamed('Add')!);
    expect(picked).toHaveBeenCalledTimes(1);
    const [{ brand, modifiers, note }] = picked.mock.calls[0]!;
    expect({ brand, modifiers, note }).toEqual({ brand: 'bakery', note: 'Happy birthday', modifiers: [{ groupId: 'size', modifierId: 'large', name: 'Large', priceDeltaMinor: 550, kind: 'add' }] });
  });

  it('keeps an item sold by weight disabled with the reason, and opens the item sheet from a tile', async () => {
    const picked = await open();
    expect(buttonNamed('Cheese')!.disabled).toBe(true);
    expect(document.body.textContent).toContain('Items sold by weight cannot be pre-ordered yet.');
    await click(buttonNamed('Details for Cake')!);
    expect(document.querySelectorAll('[role="dialog"]').length).toBe(2);
    expect(picked).not.toHaveBeenCalled();
  });
});
