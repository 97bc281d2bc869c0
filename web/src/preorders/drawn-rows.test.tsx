// A long pre-orders list draws a screenful at once and the rest a few hundred rows a frame; a
// reload with fewer rows never takes rows away under the reader.
import { act } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import { mount, type Mounted } from '../testing/dom';
import { useDrawnRows } from './PreOrdersPage';

let view: Mounted | undefined;
beforeEach(() => vi.useFakeTimers());
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  vi.useRealTimers();
});

function Probe({ total }: { total: number }) {
  return <span>{useDrawnRows(total)}</span>;
}

const frame = () => act(async () => vi.advanceTimersByTime(16));

it('draws 60 rows, then 400 more a frame until all are drawn, and keeps them when the list shrinks', async () => {
  view = await mount(<Probe total={1000} />);
  const drawn = () => Number(view!.container.textContent);
  expect(drawn()).toBe(60);
  const seen: number[] = [];
  for (let i = 0; i < 5; i += 1) {
    await frame();
    seen.push(drawn());
  }
  expect(seen).toEqual([460, 860, 1260, 1260, 1260]);
  await view.rerender(<Probe total={1500} />);
  await frame();
  expect(drawn()).toBe(1660);
  await view.rerender(<Probe total={10} />);
  await frame();
  expect(drawn()).toBe(1660);
});
