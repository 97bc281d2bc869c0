// The master's off-site tick: asks the back end every 15 minutes, once at the start and once
// after each register close whether an off-site run is due, and lets it run. The back end holds
// the passphrase and decides; an encrypted destination without a stored passphrase is not asked.
// Nothing is shown to staff: a failure or an unreachable destination goes to the console.
import { commands } from '../generated/bindings';
import { onEvent } from '../platform/client';
import { errorText } from '../logger';

export const OFFSITE_TICK_MS = 900_000;

export type TickClock = {
  setInterval: (run: () => void, ms: number) => number;
  clearInterval: (timer: number) => void;
};
const realClock: TickClock = {
  setInterval: (run, ms) => window.setInterval(run, ms),
  clearInterval: (timer) => window.clearInterval(timer),
};

export type TickOutcome = 'skipped' | 'ran' | 'unreachable' | 'failed';

/** One tick, answering what became of it. */
export async function offsiteTickOnce(): Promise<TickOutcome> {
  try {
    const stored = await commands.secretIsSet({ key: 'backup_passphrase' });
    if (stored.status === 'error') throw new Error(errorText(stored.error));
    if (!stored.data) {
      const status = await commands.offsiteStatus();
      if (status.status === 'error' || status.data.encrypted) return 'skipped';
    }
    const ran = await commands.offsiteTick();
    if (ran.status === 'error') throw new Error(errorText(ran.error));
    if (ran.data.error !== null) {
      console.warn('offsite backup queued, destination unreachable:', ran.data.error);
      return 'unreachable';
    }
    return 'ran';
  } catch (failure: unknown) {
    console.error('offsite tick failed', failure);
    return 'failed';
  }
}

/** Starts the tick; the stop function ends the timer and the register-close listener. */
export function startOffsiteTick({ tick = offsiteTickOnce, clock = realClock, onClose = (run: () => void) => onEvent('register.closed', run) }: {
  tick?: () => Promise<TickOutcome>;
  clock?: TickClock;
  onClose?: (run: () => void) => () => void;
} = {}): () => void {
  // One tick at a time: a timer or a close during a run waits for the next.
  let running = false;
  const run = () => {
    if (running) return;
    running = true;
    void tick().finally(() => {
      running = false;
    });
  };
  run();
  const timer = clock.setInterval(run, OFFSITE_TICK_MS);
  const unlisten = onClose(run);
  return () => {
    clock.clearInterval(timer);
    unlisten();
  };
}
