import { describe, expect, it } from 'vitest';

import { wallGrid, wallPreviewBoxes } from './wall-layout';

describe('the camera wall grid', () => {
  it.each([
    // count, columns, rows
    [1, 1, 1],
    [2, 1, 2],
    [3, 2, 2],
    [4, 2, 2],
    [5, 2, 3],
    [9, 3, 3],
    [10, 3, 4],
  ])('%i pictures take %i columns and %i rows', (count, cols, rows) => {
    const grid = wallGrid(count);
    expect([grid.cols, grid.rows]).toEqual([cols, rows]);
    expect(grid.cols * grid.boxWidth).toBeLessThanOrEqual(1280 + 1e-6);
    expect(grid.rows * grid.boxHeight).toBeLessThanOrEqual(800 + 1e-6);
  });

  it('keeps each box at 16:9', () => {
    const grid = wallGrid(4);
    expect(grid.boxWidth / grid.boxHeight).toBeCloseTo(16 / 9);
  });
});

describe('the preview boxes', () => {
  const n = (i: number) => `Camera ${i}`;
  it.each([
    ['four numbered boxes without cameras', [], false, '4', ['Camera 1', 'Camera 2', 'Camera 3', 'Camera 4']],
    ['one box per camera', ['Door', 'Bar', 'Yard'], false, '2', ['Door', 'Bar', 'Yard']],
    ['a page of cameras when turning pages', ['Door', 'Bar', 'Yard'], true, '2', ['Door', 'Bar']],
    ['no more boxes than cameras', ['Door'], true, '6', ['Door']],
    ['the page size without cameras', [], true, '6', ['Camera 1', 'Camera 2', 'Camera 3', 'Camera 4', 'Camera 5', 'Camera 6']],
    ['one per camera when the page size is no number', ['Door', 'Bar'], true, 'x', ['Door', 'Bar']],
    ['four when the page size is 0', [], true, '0', ['Camera 1', 'Camera 2', 'Camera 3', 'Camera 4']],
  ] as const)('%s', (_, cameras, rotate, size, boxes) => {
    expect(wallPreviewBoxes(cameras, rotate, size, n)).toEqual(boxes);
  });
});
