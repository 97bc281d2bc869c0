// The master's outbox drains: one run at a time (a run asked for while one is under way is that
// one), a failure logged and ending the run; started at once, on a timer and whenever the window
// is live again.
import { listen } from '../events';
import { errorText, logger } from '../logger';

/** `work` run one at a time; a failure is logged under `name` and ends that run. */
export function oneAtATime(name: string, work: () => Promise<void>): () => Promise<void> {
  let running: Promise<void> | null = null;
  return () => {
    running ??= work()
      .catch((failure: unknown) => {
        logger.error(`${name}: ${errorText(failure)}`).catch(() => undefined);
      })
      .finally(() => {
        running = null;
      });
    return running;
  };
}

export type DrainClock = { setInterval: (run: () => void, ms: number) => number; clearInterval: (timer: number) => void };
const realClock: DrainClock = {
  setInterval: (run, ms) => window.setInterval(run, ms),
  clearInterval: (timer) => window.clearInterval(timer),
};

/** Runs `run` now, every `everyMs` and when the window is live again; the stop function ends both. */
export function startTimedDrain(run: () => void, everyMs: number, clock: DrainClock = realClock): () => void {
  run();
  const timer = clock.setInterval(run, everyMs);
  const stopLive = listen('corvanto://status', (word) => word === 'live' && run());
  return () => {
    clock.clearInterval(timer);
    stopLive();
  };
}
