import { describe, expect, it } from 'vitest';

import { INTRO_SEEN_KEY, introSeen, markIntroSeen, stepOf, stepped } from './intro';

describe('the introduction film', () => {
  it('counts as seen once marked, or when the store cannot be read', () => {
    const kept = new Map<string, string>();
    const store = { getItem: (k: string) => kept.get(k) ?? null, setItem: (k: string, v: string) => void kept.set(k, v) };
    expect(introSeen(store)).toBe(false);
    markIntroSeen(store);
    expect(kept.get(INTRO_SEEN_KEY)).toBe('1');
    expect(introSeen(store)).toBe(true);
    expect(introSeen(null)).toBe(true);
    expect(introSeen({ getItem: () => { throw new Error('denied'); } })).toBe(true);
  });

  it.each([
    ['right arrow onwards', { key: 'ArrowRight' }, false, 1],
    ['left arrow back', { key: 'ArrowLeft' }, false, -1],
    ['right arrow back in a right-to-left language', { key: 'ArrowRight' }, true, -1],
    ['another key', { key: 'Enter' }, false, 0],
    ['a 50 px swipe to the left onwards', { swipeDx: -50 }, false, 1],
    ['a 49 px swipe does nothing', { swipeDx: -49 }, false, 0],
    ['a swipe to the right back', { swipeDx: 80 }, false, -1],
    ['a swipe to the left back in a right-to-left language', { swipeDx: -80 }, true, -1],
  ])('%s', (_, input, rtl, step) => {
    expect(stepOf(input, rtl)).toBe(step);
  });

  it('stays within its three slides', () => {
    expect([stepped(0, -1), stepped(1, 1), stepped(2, 1)]).toEqual([0, 2, 2]);
  });
});
