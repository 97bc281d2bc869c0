import { describe, expect, it } from 'vitest';

import { type Box, placeNotices } from './toast-place';

const view = { width: 1024, height: 768 };
const size = { width: 300, height: 60 };
const hit = (spot: { left: number; top: number }, box: Box) =>
  spot.left < box.left + box.width && box.left < spot.left + size.width && spot.top < box.top + box.height && box.top < spot.top + size.height;

// A settings page's save bar along the foot, its Save at the end; a form's last row just above it.
const saveBar: Box = { left: 208, top: 704, width: 816, height: 64 };
const lastRow: Box = { left: 240, top: 620, width: 760, height: 48 };

describe('where the corner notices go', () => {
  it.each([
    ['a page with nothing in the corner keeps the corner', [], false, { left: 708, top: 692 }],
    ['the same, right to left, at the foot\'s left', [], true, { left: 16, top: 692 }],
    ['a save bar lifts it just clear of the bar', [saveBar], false, { left: 708, top: 628 }],
  ])('%s', (_what, controls, rtl, spot) => {
    expect(placeNotices(size, view, controls, rtl)).toEqual({ ...spot, clear: true });
  });

  it('a form reaching down to the bar sends it past both, covering neither', () => {
    const spot = placeNotices(size, view, [saveBar, lastRow]);
    expect(spot.clear).toBe(true);
    expect([saveBar, lastRow].some((box) => hit(spot, box))).toBe(false);
    expect(spot.top + size.height).toBeLessThanOrEqual(lastRow.top);
  });

  it('a window full of controls gets the spot over the least of them, said to be not clear', () => {
    const grid: Box[] = [];
    for (let top = 0; top < view.height; top += 50) grid.push({ left: 0, top, width: view.width, height: 40 });
    grid.push({ left: 0, top: 600, width: view.width, height: 168 });
    const spot = placeNotices(size, view, grid);
    expect(spot.clear).toBe(false);
    expect(spot.top + size.height).toBeLessThanOrEqual(600);
  });
});
