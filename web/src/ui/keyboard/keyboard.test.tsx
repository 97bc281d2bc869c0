import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../../events';
import { setTransport } from '../../ipc';
import { installStandIn, type StandIn } from '../../testing/bridge';
import { mount, type Mounted } from '../../testing/dom';
import { TillDialog } from '../Dialog';
import { CLOSE_AFTER_MS, KeyboardProvider } from './KeyboardProvider';

let standIn: StandIn;
let shown: Mounted | null = null;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.useRealTimers();
  setTransport(undefined);
});

async function page(physical: boolean, body = (
  <form>
    <input aria-label="Name" type="text" />
    <input aria-label="Note" type="text" />
    <input aria-label="Amount" type="text" inputMode="decimal" />
    <button type="button" aria-label="Save">Save</button>
  </form>
)) {
  standIn = installStandIn({ check_physical_keyboard: () => physical, toggle_virtual_keyboard: () => null });
  shown = await mount(<KeyboardProvider>{body}</KeyboardProvider>);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  return (label: string) => shown!.container.querySelector<HTMLElement>(`[aria-label="${label}"]`)!;
}

async function wait(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const toggles = () => standIn.callsOf('toggle_virtual_keyboard').length;

describe('the on-screen keyboard without a real one', () => {
  it('opens on the first field, stays open from field to field and closes once the focus left them all', async () => {
    const field = await page(false);
    field('Name').focus();
    await wait(100);
    expect(toggles()).toBe(1);
    field('Note').focus();
    await wait(CLOSE_AFTER_MS * 2);
    expect(toggles()).toBe(1);
    field('Save').focus();
    await wait(CLOSE_AFTER_MS - 50);
    expect(toggles()).toBe(1);
    await wait(100);
    expect(toggles()).toBe(2);
  });

  it('brings a field the keyboard hides above it, leaves one in view still, and leaves the page still once the focus has moved on', async () => {
    const field = await page(false);
    const scrolled: string[] = [];
    // The keyboard takes the foot of the window: Name lies under it, Amount above it.
    const at = (top: number) => () => ({ top, bottom: top + 40, left: 0, right: 200, width: 200, height: 40, x: 0, y: top, toJSON: () => null }) as DOMRect;
    field('Name').getBoundingClientRect = at(innerHeight - 60);
    field('Amount').getBoundingClientRect = at(100);
    for (const label of ['Name', 'Note', 'Amount']) field(label).scrollIntoView = () => scrolled.push(label);
    field('Amount').focus();
    await wait(CLOSE_AFTER_MS + 100);
    expect(scrolled).toEqual([]);
    field('Name').focus();
    await wait(CLOSE_AFTER_MS + 100);
    expect(scrolled).toEqual(['Name']);
    field('Note').focus();
    await wait(100);
    field('Save').focus();
    await wait(CLOSE_AFTER_MS * 2);
    expect(scrolled).toEqual(['Name']);
  });

  it('does nothing with a real keyboard, and follows the keyboard plugged in or out', async () => {
    const field = await page(true);
    field('Name').focus();
    await wait(1000);
    expect(toggles()).toBe(0);
    expect(field('Amount').getAttribute('inputmode')).toBe('decimal');
    await act(async () => deliver('keyboard-state-changed', false));
    expect(field('Amount').getAttribute('inputmode')).toBe('none');
    field('Note').focus();
    await wait(100);
    expect(toggles()).toBe(1);
    await act(async () => deliver('keyboard-state-changed', true));
    expect(field('Amount').getAttribute('inputmode')).toBe('decimal');
  });

  it('gives a decimal field, drawn now or later, the input mode "none"', async () => {
    const field = await page(false);
    expect(field('Amount').getAttribute('inputmode')).toBe('none');
    const late = document.createElement('input');
    late.setAttribute('inputmode', 'numeric');
    shown!.container.appendChild(late);
    await wait(0);
    expect(late.getAttribute('inputmode')).toBe('none');
  });

  it('replaces a field\'s context menu by the one button that toggles the keyboard', async () => {
    const field = await page(false);
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 50 });
    await act(async () => field('Name').dispatchEvent(menu));
    expect(menu.defaultPrevented).toBe(true);
    const items = [...document.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent);
    expect(items).toEqual(['Toggle virtual keyboard']);
    await act(async () => (document.querySelector('[role="menuitem"]') as HTMLElement).click());
    expect(toggles()).toBe(1);
    expect(document.querySelector('[role="menu"]')).toBeNull();
    await act(async () => field('Save').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    expect(document.querySelector('[role="menu"]')).toBeNull();
  });
});

describe('a dialog opened without a real keyboard', () => {
  const dialog = (first: 'text' | 'button') => (
    <TillDialog title="Rename" onClose={() => undefined}>
      {first === 'text' ? <input aria-label="New name" type="text" autoFocus /> : <button type="button" autoFocus>Pick</button>}
    </TillDialog>
  );

  it.each<[boolean, 'text' | 'button', string]>([
    [false, 'text', 'DIALOG'],
    [false, 'button', 'BUTTON'],
    [true, 'text', 'INPUT'],
  ])('with a keyboard %s, a first %s leaves the focus on the %s', async (physical, first, focused) => {
    standIn = installStandIn({ check_physical_keyboard: () => physical, toggle_virtual_keyboard: () => null });
    shown = await mount(<KeyboardProvider><span /></KeyboardProvider>);
    await wait(0);
    await shown.rerender(<KeyboardProvider>{dialog(first)}</KeyboardProvider>);
    await wait(100);
    const active = document.activeElement as HTMLElement;
    expect(active.getAttribute('role') === 'dialog' ? 'DIALOG' : active.tagName).toBe(focused);
    // No keyboard opens on its own as a dialog opens.
    expect(toggles()).toBe(0);
  });
});
