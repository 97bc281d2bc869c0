import { describe, expect, it } from 'vitest';

import { compactCardRem, effectiveMode, modulesOff } from './layouts';

describe('the settings layouts', () => {
  it('the list rail needs room; the board layouts do not', () => {
    expect([effectiveMode('rail', true), effectiveMode('rail', false), effectiveMode('compact', false), effectiveMode('grid', true)]).toEqual(['rail', 'grid', 'compact', 'grid']);
  });

  it.each<[number[], number, number]>([
    [[], 16, 9.25],
    [[80], 16, 9.25],
    [[110], 16, 10.25],
    [[111], 16, 10.5],
    [[60, 140], 14, 13.5],
  ])('compact cards for words %j at %ipx are %f rem', (words, root, rem) => expect(compactCardRem(words, root)).toBe(rem));

  it('the modules button counts the modules switched off', () => {
    expect(modulesOff({ floor: false, stations: true, timeclock: null, packaging: false }, 'FR')).toBe(2);
    expect(modulesOff({}, null)).toBe(0);
  });
});
