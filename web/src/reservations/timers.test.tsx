// The book's two clocks, on fake timers: a cancel or no-show armed by a first tap reverts after
// 3 s, a second tap within 400 ms is a bounce, and today's "now" line moves every 30 s.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { mount, type Mounted } from '../testing/dom';
import { ConfirmButton } from './BookingDialog';
import { START_VENUE } from './data';
import { Timeline } from './Timeline';

let view: Mounted | undefined;
beforeEach(() => vi.useFakeTimers());
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  vi.useRealTimers();
});

const wait = (ms: number) => act(async () => vi.advanceTimersByTime(ms));

describe("the book's clocks", () => {
  it('fires a second tap after 400 ms, ignores a bounce, and reverts 3 s after arming', async () => {
    const fired = vi.fn();
    view = await mount(<ConfirmButton label="Cancel booking" confirmLabel="Confirm cancel" disabled={false} onConfirmed={fired} />);
    const button = view.container.querySelector('button')!;
    const tap = () => act(async () => button.click());
    await tap();
    expect(button.textContent).toBe('Confirm cancel');
    await wait(300);
    await tap();
    expect(fired).not.toHaveBeenCalled();
    await wait(2_699);
    expect(button.textContent).toBe('Confirm cancel');
    await wait(1);
    expect(button.textContent).toBe('Cancel booking');
    await tap();
    await wait(500);
    await tap();
    expect(fired).toHaveBeenCalledTimes(1);
    expect(button.textContent).toBe('Cancel booking');
  });

  it("moves today's now line every 30 seconds", async () => {
    vi.setSystemTime(new Date(2026, 11, 24, 19, 0, 40));
    view = await mount(<Timeline venue={START_VENUE} listed={[]} day="2026-12-24" today writes={false} onOpen={() => undefined} onNew={() => undefined} />);
    const line = () => (view!.container.querySelector('.timeline__now') as HTMLElement).style.left;
    expect(line()).toBe(`${(19 * 60) * 2}px`);
    await wait(29_999);
    expect(line()).toBe(`${(19 * 60) * 2}px`);
    await wait(1);
    expect(line()).toBe(`${(19 * 60 + 1) * 2}px`);
  });
});
