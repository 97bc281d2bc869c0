import { describe, expect, it } from 'vitest';

import { readColour } from './floor';

describe('computed colours as the floor check reads them', () => {
  it.each([
    ['rgb(42, 46, 43)', { r: 42, g: 46, b: 43, a: 1 }],
    ['rgba(255, 255, 255, 0.5)', { r: 255, g: 255, b: 255, a: 0.5 }],
    ['rgb(300 -2 10.6 / 40%)', null],
    ['rgb(254.6 0 10.4 / 40%)', { r: 255, g: 0, b: 10, a: 0.4 }],
    ['transparent', null],
    ['color(srgb 1 0 0)', null],
  ])('%s', (text, colour) => expect(readColour(text)).toEqual(colour));
});
