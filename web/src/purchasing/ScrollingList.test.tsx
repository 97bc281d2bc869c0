// The buyer's long lists drawn again at the height their rows measured: each row drawn once.
import { afterEach, describe, expect, it } from 'vitest';

import { giveScrollingBoxes } from '../testing/boxes';
import { mount, type Mounted } from '../testing/dom';
import { ScrollingList, typicalSize } from './ScrollingList';

let view: Mounted | undefined;
// Rows that wrap to two lines: 68 px, not the one line's 48 the list guesses; the box as tall as
// it grows in jsdom's 768 px window (40vh).
giveScrollingBoxes('purchasing-scroller', 308, 'purchasing-scroller__row', 68);
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const ROWS = Array.from({ length: 50 }, (_, i) => `row ${i}`);

// One mount: the rows it drew, where, and how many of the drawn rows' places and the list's
// height were written again after the first draw (the rows moved before the first paint).
async function drawn(className: string) {
  let moved = 0;
  const watch = new MutationObserver((records) => { moved += records.length; });
  watch.observe(document.body, { attributes: true, attributeFilter: ['style'], subtree: true });
  view = await mount(<ScrollingList className={className} rows={ROWS} rowKey={(r) => r} estimate={48} renderRow={(r) => <span>{r}</span>} />);
  moved += watch.takeRecords().length;
  watch.disconnect();
  const placed = [...view.container.querySelectorAll('li')].map((li) => li.style.transform);
  await view.unmount();
  view = undefined;
  return { moved, placed };
}

describe('ScrollingList', () => {
  it('draws a list opened again at the height its rows measured once, in place', async () => {
    const first = await drawn('again');
    // Guessed at 48, measured at 68: the rows were placed again where they belong.
    expect(first.moved).toBeGreaterThan(0);
    expect(first.placed[1]).toBe('translateY(76px)');
    const second = await drawn('again');
    expect(second).toEqual({ moved: 0, placed: first.placed });
    // Another list keeps its own, and another font scale wraps otherwise: each guesses again.
    expect((await drawn('another')).moved).toBeGreaterThan(0);
    document.documentElement.style.setProperty('--font-scale', '20px');
    try {
      expect((await drawn('again')).moved).toBeGreaterThan(0);
    } finally {
      document.documentElement.style.removeProperty('--font-scale');
    }
  });

  it.each([
    [[68, 68, 81, 68], 68],
    [[81, 68], 81],
    [[], null],
  ])('takes the height most rows share: %j', (sizes, typical) => {
    expect(typicalSize(sizes)).toBe(typical);
  });
});
