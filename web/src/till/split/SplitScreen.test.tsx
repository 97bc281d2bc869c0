import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import type { OrderView } from '../../generated/records';
import { installStandIn } from '../../testing/bridge';
import { mount, settle, type Mounted } from '../../testing/dom';
import { SplitScreen, type SplitPart } from './SplitScreen';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const named = (name: string) =>
  [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === name) as HTMLButtonElement;

describe('an even split', () => {
  it('splits by the ways asked for, never by the preview of the ways before', async () => {
    // Each preview waits until the test answers it, as a busy master would.
    const previews: { ways: number; answer: () => void }[] = [];
    installStandIn({
      even_split_preview: ({ ways }) =>
        new Promise((resolve) => {
          const n = Number(ways);
          previews.push({ ways: n, answer: () => resolve(Array.from({ length: n }, () => 1000)) });
        }),
    });
    const confirmed: SplitPart[][] = [];
    const order = { id: 'o1', totalMinor: 3000, guestCount: null, items: [] } as unknown as OrderView;
    view = await mount(
      <SplitScreen order={order} fiscalPath="none" onConfirm={async (parts) => (confirmed.push(parts), true)} onCancel={() => undefined} />,
    );
    await settle();
    act(() => previews[0]!.answer());
    await settle();
    expect(named('Split the bill').disabled).toBe(false);

    act(() => named('One way more').click());
    await settle();
    // The two-way preview is still on hand; the three-way one has not come back.
    expect(named('Split the bill').disabled).toBe(true);
    act(() => named('Split the bill').click());
    expect(confirmed).toEqual([]);

    act(() => previews.find((p) => p.ways === 3)!.answer());
    await settle();
    act(() => named('Split the bill').click());
    await settle();
    expect(confirmed.map((parts) => parts.length)).toEqual([3]);
  });
});
