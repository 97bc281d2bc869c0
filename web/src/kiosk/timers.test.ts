import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { closedLine, kioskOpenNow, weekdayOf } from './hours';
import { cornerTapCounter, inDoorCorner, startIdleTimer, warningSeconds } from './timers';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the abandoned-basket timer', () => {
  it('counts down the last 15 of 90 seconds and clears the basket at the end; a touch starts again', () => {
    const expired = vi.fn();
    const shown: (number | null)[] = [];
    const timer = startIdleTimer(90, expired, warningSeconds(90, { enabled: true, seconds: 15 }), (left) => shown.push(left));
    vi.advanceTimersByTime(74_999);
    expect(shown).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(shown).toEqual([15]);
    vi.advanceTimersByTime(5_000);
    expect(shown.slice(-1)[0]).toBe(10);
    timer.touch();
    expect(shown.slice(-1)[0]).toBeNull();
    vi.advanceTimersByTime(89_000);
    expect(expired).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1_000);
    expect(expired).toHaveBeenCalledOnce();
    expect(shown.slice(-1)[0]).toBeNull();
    expect(shown.slice(-16)).toEqual([15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, null]);
  });

  it('never runs out once stopped', () => {
    const expired = vi.fn();
    startIdleTimer(20, expired, 0, () => {}).stop();
    vi.advanceTimersByTime(60_000);
    expect(expired).not.toHaveBeenCalled();
  });

  it.each([
    [90, { enabled: true, seconds: 120 }, 89],
    [90, { enabled: true, seconds: 15 }, 15],
    [90, { enabled: false, seconds: 15 }, 0],
    [1, { enabled: true, seconds: 10 }, 0],
  ])('idle %i with warning %o counts down %i seconds', (idle, warning, seconds) => {
    expect(warningSeconds(idle, warning)).toBe(seconds);
  });
});

describe('the door corner', () => {
  it.each([
    [10, 10, false, true],
    [96, 96, false, true],
    [97, 10, false, false],
    [10, 97, false, false],
    [1000, 10, true, true],
    [10, 10, true, false],
  ])('a press at %i,%i (right-to-left %s) is in the corner: %s', (x, y, rtl, inside) => {
    expect(inDoorCorner(x, y, 1024, rtl)).toBe(inside);
  });

  it('opens on the fifth tap within three seconds, not when the first one is older', () => {
    const taps = cornerTapCounter();
    expect([0, 500, 1000, 1500].map((t) => taps.tap(t))).toEqual([false, false, false, false]);
    expect(taps.tap(2999)).toBe(true);
    expect([0, 1, 2, 3].map((t) => taps.tap(10_000 + t * 800))).toEqual([false, false, false, false]);
    expect(taps.tap(13_000)).toBe(false); // the first of those is 3 s old
    taps.clear();
    expect(taps.tap(13_100)).toBe(false);
  });
});

describe('the kiosk hours', () => {
  // A window from 18:00 to 23:00; the 2026-12-28 business date is a Monday.
  const at = (day: number) => [{ day, openMinute: 18 * 60, closeMinute: 23 * 60 }];
  it.each([
    ['today', at(0), { key: 'corvanto.kiosk.opens_at', time: '18:00' }],
    ['tomorrow', at(1), { key: 'corvanto.kiosk.opens_tomorrow', time: '18:00' }],
    ['two days ahead', at(2), { key: 'corvanto.kiosk.closed' }],
  ])('at 14:00 with the next window %s', (_, hours, line) => {
    expect(closedLine(kioskOpenNow(hours, weekdayOf('2026-12-28')!, 14 * 60))).toEqual(line);
  });

  it('is open inside a window, including the night part of one that closes after midnight', () => {
    const night = [{ day: 4, openMinute: 22 * 60, closeMinute: 2 * 60 }];
    expect(kioskOpenNow(night, 4, 23 * 60)).toEqual({ open: true });
    expect(kioskOpenNow(night, 4, 60)).toEqual({ open: true });
    expect(kioskOpenNow(night, 4, 2 * 60)).toEqual({ open: false, next: { dayOffset: 0, at: '22:00' } });
    expect(kioskOpenNow([], 3, 0)).toEqual({ open: true });
  });
});
