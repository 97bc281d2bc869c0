// The abandoned-basket timer with its countdown, and the maintenance door's corner taps. Both run
// on the page's own timers, so tests drive them with a fake clock.

export const PLACED_HOLD_MS = 20_000;
export const COUNTER_HOLD_MS = 15_000;
export const DOOR_CORNER_PX = 96;
export const DOOR_TAPS = 5;
export const DOOR_TAP_WINDOW_MS = 3_000;

/** The countdown's seconds: the warning, never as long as the timeout itself; 0 without a warning. */
export function warningSeconds(idleSeconds: number, warning: { enabled: boolean; seconds: number }): number {
  return warning.enabled ? Math.max(0, Math.min(warning.seconds, idleSeconds - 1)) : 0;
}

export type IdleTimer = { touch: () => void; stop: () => void };

/**
 * Expires `seconds` after arming (and after each touch); with a warning, reports the whole seconds
 * left from `warning` seconds before the end, and null when no countdown runs.
 */
export function startIdleTimer(seconds: number, onExpire: () => void, warning: number, onCountdown: (left: number | null) => void): IdleTimer {
  let expiry: ReturnType<typeof setTimeout> | null = null;
  let tick: ReturnType<typeof setTimeout> | null = null;
  let deadline = 0;
  const clear = () => {
    if (expiry !== null) clearTimeout(expiry);
    if (tick !== null) clearTimeout(tick);
    expiry = tick = null;
  };
  const step = () => {
    const left = deadline - Date.now();
    const whole = Math.ceil(left / 1000);
    if (whole <= 0) return;
    onCountdown(whole);
    tick = setTimeout(step, Math.min(1000, left));
  };
  const arm = () => {
    deadline = Date.now() + seconds * 1000;
    expiry = setTimeout(() => {
      clear();
      onCountdown(null);
      onExpire();
    }, seconds * 1000);
    if (warning > 0) tick = setTimeout(step, (seconds - warning) * 1000);
  };
  arm();
  return {
    touch: () => {
      clear();
      onCountdown(null);
      arm();
    },
    stop: clear,
  };
}

/** Whether a press lies in the door's corner: top left, or top right on a right-to-left page. */
export function inDoorCorner(x: number, y: number, width: number, rtl: boolean): boolean {
  if (y < 0 || y > DOOR_CORNER_PX) return false;
  return rtl ? x >= width - DOOR_CORNER_PX && x <= width : x >= 0 && x <= DOOR_CORNER_PX;
}

/** Counts corner taps: true on the fifth within three seconds (and starts again). */
export function cornerTapCounter(): { tap: (at: number) => boolean; clear: () => void } {
  let taps: number[] = [];
  return {
    tap: (at) => {
      taps = [...taps.filter((t) => at - t < DOOR_TAP_WINDOW_MS), at];
      if (taps.length < DOOR_TAPS) return false;
      taps = [];
      return true;
    },
    clear: () => {
      taps = [];
    },
  };
}
