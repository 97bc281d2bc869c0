// The pre-orders list draws only the rows near its box's view, keeps each group a named region
// with each row's place in it, reaches a row out of view by scrolling, and keeps the focused row
// drawn when it scrolls away.
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { DEFAULT_FONT_SCALE } from '../platform/preferences';
import { giveScrollingBoxes } from '../testing/boxes';
import { mount, settle, type Mounted } from '../testing/dom';
import { GroupedRows, type RowGroup } from './GroupedRows';

// jsdom lays nothing out: the box and its entries are given heights, and the box scrolls when asked to.
const VIEW_PX = 600;
const ENTRY_PX = 58;
// Each entry's height; a test may set its own.
let entryPx = (_entry: HTMLElement) => ENTRY_PX;
giveScrollingBoxes('pre-list', VIEW_PX, 'pre-list__entry', (entry) => entryPx(entry));
let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  entryPx = () => ENTRY_PX;
  document.documentElement.style.fontSize = '';
});

type Pre = { id: string; name: string };
const group = (key: string, count: number): RowGroup<Pre> => ({
  key, label: `Group ${key}`, heading: `Heading ${key}`, rows: Array.from({ length: count }, (_, i) => ({ id: `${key}-${i}`, name: `${key} ${i}` })),
});
// Each row's renders, by name.
const renders = new Map<string, number>();
const drawRow = (p: Pre) => {
  renders.set(p.name, (renders.get(p.name) ?? 0) + 1);
  return <button type="button">{p.name}</button>;
};
const rowKey = (p: Pre) => p.id;
const list = (groups: RowGroup<Pre>[]) => <GroupedRows groups={groups} rowKey={rowKey} renderRow={drawRow} />;

const box = () => view!.container.querySelector<HTMLElement>('.pre-list')!;
const buttons = () => [...view!.container.querySelectorAll('button')].map((b) => b.textContent);
const button = (name: string) => [...view!.container.querySelectorAll('button')].find((b) => b.textContent === name);
const regions = () => [...view!.container.querySelectorAll('[role=region]')].map((r) => r.getAttribute('aria-label'));
async function scrollTo(top: number) {
  await act(async () => box().scrollTo({ top }));
  await settle();
}

describe('the grouped rows of a long list', () => {
  it('draws a screenful of 2,000 rows in named groups, each row with its place, and reaches the last by scrolling', async () => {
    view = await mount(list([group('a', 5), group('b', 1995)]));
    await settle();
    const first = buttons();
    expect(first.slice(0, 6)).toEqual(['a 0', 'a 1', 'a 2', 'a 3', 'a 4', 'b 0']);
    expect(first.length).toBeLessThan(30);
    expect(regions()).toEqual(['Group a', 'Group b']);
    expect(view.container.querySelector('h2')?.textContent).toBe('Heading a');
    const row = button('b 0')!.closest('li')!;
    expect([row.getAttribute('aria-posinset'), row.getAttribute('aria-setsize')]).toEqual(['1', '1995']);
    // The whole list's height stands, so the scroll bar is the list's.
    expect(view.container.querySelector<HTMLElement>('.pre-list__inner')!.style.height).toBe(`${2002 * ENTRY_PX + 2001 * 8}px`);

    await scrollTo(2002 * (ENTRY_PX + 8) - VIEW_PX);
    expect(button('b 1994')).toBeDefined();
    expect(button('a 0')).toBeUndefined();
    expect(regions()).toEqual(['Group b']);
    const last = button('b 1994')!.closest('li')!;
    expect(last.getAttribute('aria-posinset')).toBe('1995');
    // Drawn in the list's order, so Tab and a screen reader go through them as listed.
    const drawn = buttons().map((name) => Number(name!.slice(2)));
    expect(drawn).toEqual([...drawn].sort((x, y) => x - y));
  });

  it('keeps the focused row drawn, in its place in the order, while the list scrolls away from it', async () => {
    view = await mount(list([group('a', 300)]));
    await settle();
    await act(async () => button('a 2')!.focus());
    await scrollTo(150 * (ENTRY_PX + 8));
    const drawn = buttons();
    expect(drawn[0]).toBe('a 2');
    expect(drawn).toContain('a 150');
    expect(drawn).not.toContain('a 3');
    expect(document.activeElement?.textContent).toBe('a 2');

    // Once the focus leaves the list, the row goes with the others out of view.
    await act(async () => (document.activeElement as HTMLElement).blur());
    await settle();
    expect(buttons()).not.toContain('a 2');
  });
});

describe('the render that brings the rows', () => {
  // The web view's next frame, held until the test paints it.
  let frames: FrameRequestCallback[] = [];
  const paint = async () => {
    const due = frames;
    frames = [];
    await act(async () => due.forEach((frame) => frame(0)));
    await settle();
  };
  // As the page opens it: the list's box first, the rows with the answer.
  const opened = async (groups: RowGroup<Pre>[]) => {
    const mounted = await mount(list([]));
    await mounted.rerender(list(groups));
    return mounted;
  };
  const placed = () => new Map([...view!.container.querySelectorAll('button')].map((b) => [b.textContent, b.closest('li')!.style.transform]));

  it('draws the entries in view alone, and those beyond the box once that frame is painted, moving none in view', async () => {
    vi.stubGlobal('requestAnimationFrame', (frame: FrameRequestCallback) => frames.push(frame));
    view = await opened([group('v', 300)]);
    // The heading and the rows a 600 px box holds at 58 px and the gap each.
    const inView = Array.from({ length: 9 }, (_, i) => `v ${i}`);
    expect(buttons()).toEqual(inView);
    const before = placed();

    await paint();
    const after = placed();
    expect(buttons().slice(0, 9)).toEqual(inView);
    expect(buttons().length).toBeGreaterThan(9);
    for (const name of inView) expect(after.get(name)).toBe(before.get(name));
  });

  it('draws a list opened again at the heights last measured, each row in view once', async () => {
    vi.stubGlobal('requestAnimationFrame', (frame: FrameRequestCallback) => frames.push(frame));
    // The heading measures 58 px, not the 36 estimated: the first opening draws its rows again once measured.
    view = await opened([group('again', 300)]);
    expect(renders.get('again 0')).toBe(2);
    const first = buttons();
    await view.unmount();

    renders.clear();
    view = await opened([group('again', 300)]);
    expect(buttons()).toEqual(first);
    expect(first.map((name) => renders.get(name!))).toEqual(first.map(() => 1));
  });

  it('draws the first opening once at the default font scale, each entry at the height the program lays it out', async () => {
    vi.stubGlobal('requestAnimationFrame', (frame: FrameRequestCallback) => frames.push(frame));
    // The program's heights at its default scale: headings 45 px, rows 59.
    document.documentElement.style.fontSize = `${DEFAULT_FONT_SCALE}px`;
    entryPx = (entry) => (entry.tagName === 'H2' ? 45 : 59);
    renders.clear();
    view = await opened([group('first', 300)]);
    // The heading and the rows a 600 px box holds at those heights and the gap each.
    const first = buttons();
    expect(first).toEqual(Array.from({ length: 9 }, (_, i) => `first ${i}`));
    expect(first.map((name) => renders.get(name!))).toEqual(first.map(() => 1));
    expect(placed().get('first 1')).toBe(`translateY(${45 + 8 + 59 + 8}px)`);
  });
});
