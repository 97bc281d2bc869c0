// Two-finger zoom on the floor, and the gate that keeps the fingers lifting off a pinch from
// counting as a tap on a table.
import { clampZoom } from '../tables/plan';

export const TAP_QUIET_MS = 350;

/** The clock the gate reads; page checks replace it to place a tap exactly. */
export const floorClock = { now: (): number => performance.now() };

export function createTapGate(clock: { now: () => number } = floorClock) {
  let pinching = false;
  let endedAt = Number.NEGATIVE_INFINITY;
  return {
    pinchStarted() {
      pinching = true;
    },
    pinchEnded() {
      if (!pinching) return;
      pinching = false;
      endedAt = clock.now();
    },
    /** Whether a tap now acts: not during a pinch, nor within 350 ms of its end. */
    allows: () => !pinching && clock.now() - endedAt >= TAP_QUIET_MS,
  };
}

type Point = { clientX: number; clientY: number };
export const fingerDistance = (a: Point, b: Point) => Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);

/** The zoom a pinch reaches: the zoom at its start times the ratio of finger distances. */
export const pinchZoom = (startZoom: number, startDistance: number, distance: number) =>
  clampZoom(startDistance > 0 ? (startZoom * distance) / startDistance : startZoom);

/**
 * The scroll offset that keeps the plan point under `anchor` (viewport px from the scroller's
 * corner) in place when the content grows from `from` to `to` percent.
 */
export const anchoredScroll = (scroll: number, anchor: number, from: number, to: number) => ((scroll + anchor) * to) / from - anchor;
