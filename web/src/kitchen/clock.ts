// The kitchen's sense of time: the present instant and its timers, replaceable as one so that the
// page checks can move time on by hand.
export type Clock = {
  now(): number;
  /** Runs `fn` every `ms`; answers the function that stops it. */
  every(ms: number, fn: () => void): () => void;
  /** Runs `fn` once after `ms`; answers the function that cancels it. */
  after(ms: number, fn: () => void): () => void;
};

const realClock: Clock = {
  now: () => Date.now(),
  every(ms, fn) {
    const id = setInterval(fn, ms);
    return () => clearInterval(id);
  },
  after(ms, fn) {
    const id = setTimeout(fn, ms);
    return () => clearTimeout(id);
  },
};

let current: Clock = realClock;
export const clock = (): Clock => current;
export function setClock(next: Clock | null): void {
  current = next ?? realClock;
}

export type ManualClock = Clock & { advance(ms: number): void; set(at: number): void };

/** A clock that stands still until moved; its timers fire as it passes them, in time order. */
export function manualClock(start: number): ManualClock {
  let at = start;
  let nextId = 0;
  const timers = new Map<number, { due: number; every: number | null; fn: () => void }>();
  const add = (ms: number, fn: () => void, every: number | null) => {
    const id = (nextId += 1);
    timers.set(id, { due: at + ms, every, fn });
    return () => void timers.delete(id);
  };
  const advance = (ms: number) => {
    const end = at + ms;
    for (;;) {
      let soonest: [number, { due: number; every: number | null; fn: () => void }] | null = null;
      for (const entry of timers) if (entry[1].due <= end && (!soonest || entry[1].due < soonest[1].due)) soonest = entry;
      if (!soonest) break;
      const [id, timer] = soonest;
      at = timer.due;
      if (timer.every) timer.due += timer.every;
      else timers.delete(id);
      timer.fn();
    }
    at = end;
  };
  return {
    now: () => at,
    every: (ms, fn) => add(ms, fn, ms),
    after: (ms, fn) => add(ms, fn, null),
    advance,
    set: (to) => advance(Math.max(0, to - at)),
  };
}
