import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { mount, type Mounted } from '../testing/dom';
import { dismissToast, showToast, shownToasts } from '../platform/toasts';
import { Toasts } from './Toasts';

let view: Mounted | undefined;
afterEach(async () => {
  await act(async () => {
    for (const toast of [...shownToasts()]) dismissToast(toast.id);
  });
  await view?.unmount();
  view = undefined;
  vi.useRealTimers();
});

const titles = () => shownToasts().map((t) => t.title);
const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === name);

describe('toasts', () => {
  it('a toast replaced under its id stays its own full time', () => {
    vi.useFakeTimers();
    showToast({ id: 'queued', tone: 'info', title: 'first', ms: 1000 });
    vi.advanceTimersByTime(800);
    showToast({ id: 'queued', tone: 'info', title: 'second', ms: 1000 });
    expect(titles()).toEqual(['second']);
    vi.advanceTimersByTime(800);
    expect(titles()).toEqual(['second']);
    vi.advanceTimersByTime(200);
    expect(titles()).toEqual([]);
  });

  it('an action runs once and takes its toast away; errors can be dismissed, other tones cannot', async () => {
    const run = vi.fn();
    view = await mount(<Toasts />);
    await act(async () => {
      showToast({ tone: 'info', title: 'Open an order first', action: { label: 'New order', run } });
      showToast({ tone: 'error', title: 'Refused' });
      showToast({ tone: 'success', title: 'Told' });
    });
    expect([...document.querySelectorAll('[role="alert"], [role="status"]')].map((t) => [t.getAttribute('role'), t.querySelectorAll('button').length]))
      .toEqual([['status', 1], ['alert', 1], ['status', 0]]);
    await act(async () => button('New order')!.click());
    expect(run).toHaveBeenCalledTimes(1);
    expect(titles()).toEqual(['Refused', 'Told']);
    await act(async () => button('Dismiss')!.click());
    expect(titles()).toEqual(['Told']);
  });
});
