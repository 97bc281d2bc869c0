import { describe, expect, it } from 'vitest';

import { nearestSize, parseChoice, withTheme } from './choice';

describe('the display size first picked', () => {
  it.each([
    [18, 18],
    [16.5, 18], // between 14.4 and 18, nearer 18
    [16, 14.4],
    [15, 14.4],
    [12, 14.4],
    [20.25, 18], // exactly between 18 and 22.5: 18 stays
    [20.3, 22.5],
    [25, 27],
    [32, 27],
    [22.5, 22.5],
  ])('a root of %s px picks %s', (current, picked) => {
    expect(nearestSize(current)).toBe(picked);
  });
});

describe('the stored display choice', () => {
  it.each([
    [{ kind: 'pickup' }, { kind: 'pickup' }],
    [{ kind: 'order', terminalId: 't1', theme: 'dark' }, { kind: 'order', terminalId: 't1', theme: 'dark' }],
    [{ kind: 'order' }, { kind: 'order' }],
    [{ kind: 'pickup', terminalId: 't1', theme: 'system' }, { kind: 'pickup' }],
    [{ kind: 'kitchen' }, null],
    ['order', null],
    [null, null],
  ])('%j reads as %j', (stored, read) => {
    expect(parseChoice(stored)).toEqual(read);
  });

  it('keeps the choice and swaps or drops only the theme', () => {
    const choice = { kind: 'order' as const, terminalId: 't1', theme: 'light' as const };
    expect(withTheme(choice, 'dark')).toEqual({ kind: 'order', terminalId: 't1', theme: 'dark' });
    expect(withTheme(choice, null)).toEqual({ kind: 'order', terminalId: 't1' });
  });
});
