// The screensaver on a fake clock: pictures take turns, each for its seconds, unless the device asks
// for reduced motion, when the first picture stays and nothing moves.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { mount, type Mounted } from '../testing/dom';
import { KioskScreensaver } from './KioskSkinScreen';
import type { Slide } from './look';

const SLIDES: Slide[] = [
  { kind: 'image', url: 'data:image/svg+xml,first', seconds: 3, motion: 'zoom' },
  { kind: 'image', url: 'data:image/svg+xml,second', seconds: 3, motion: 'zoom' },
];

function preferReducedMotion(reduce: boolean) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: reduce && query.includes('prefers-reduced-motion: reduce'),
    media: query,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
  }));
}

let view: Mounted | null = null;
beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
afterEach(async () => {
  await view?.unmount();
  view = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const shown = () => [...(view?.container.querySelectorAll('img') ?? [])].map((img) => [img.getAttribute('src'), img.className.includes('--shown'), /kiosk-saver-\w/.test(img.className)]);

describe('the kiosk screensaver', () => {
  it.each([
    ['takes turns and moves', false, [['data:image/svg+xml,first', false, false], ['data:image/svg+xml,second', true, true]]],
    ['keeps its first picture, still, under reduced motion', true, [['data:image/svg+xml,first', true, false], ['data:image/svg+xml,second', false, false]]],
  ] as const)('%s', async (_, reduce, after) => {
    preferReducedMotion(reduce);
    view = await mount(<KioskScreensaver slides={SLIDES} still={false} washed={false} imageSeconds={null} />);
    await act(async () => vi.advanceTimersByTime(3500));
    expect(shown()).toEqual(after);
  });
});
