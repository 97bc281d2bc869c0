// Which of a floor's lanes the timeline draws for a view of the page: those within the margin of
// it, a lane straddling an edge included, and none when the view is past the last lane.
import { describe, expect, it } from 'vitest';

import { lanesNear } from './Timeline';

const even = (n: number) => Array.from({ length: n }, () => 52);

describe('the lanes near the view', () => {
  it.each([
    // The header is 24 px; a margin of 100 px reaches that much further each way.
    ['the top of the page', even(60), 0, 200, 100, [0, 6]],
    ['the top of the page, no margin', even(60), 0, 200, 0, [0, 4]],
    ['scrolled down the floor', even(60), 1000, 1200, 100, [16, 25]],
    ['scrolled down the floor, no margin', even(60), 1000, 1200, 0, [18, 23]],
    ['a floor shorter than the view', even(3), 0, 800, 400, [0, 3]],
    ['a tall lane across the top edge', [52, 400, 52, 52], 500, 600, 50, [1, 4]],
    ['a view past the last lane', even(10), 5000, 5800, 400, [0, 0]],
    ['no lanes', [], 0, 800, 0, [0, 0]],
  ] as const)('%s', (_, heights, top, bottom, margin, range) => expect(lanesNear(heights, top, bottom, margin)).toEqual(range));
});
