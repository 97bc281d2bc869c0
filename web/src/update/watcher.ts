// The main window's automatic updates: with `updates.autoCheck` on, a check a minute after start
// and every six hours after; a master's request for this device (or for every device) checks at
// once whatever the switch says, and what it finds is installed as with `updates.autoInstall`.
// An install waits for a quiet till (no open register session here, no open order in the
// business day), looks again every minute, and restarts the program when it is done.
import { member } from '../platform/guards';
import type { UpdatePhase, UpdateSettings } from './store';

export const FIRST_CHECK_MS = 60_000;
export const CHECK_EVERY_MS = 6 * 60 * 60 * 1000;
export const QUIET_LOOK_MS = 60_000;
export const REQUEST_EVENT = 'corvanto://update-requested';

export type WatcherClock = {
  setTimeout: (run: () => void, ms: number) => number;
  clearTimeout: (timer: number) => void;
};

export type WatcherDeps = {
  clock: WatcherClock;
  loadSettings: () => Promise<UpdateSettings>;
  settings: () => UpdateSettings;
  check: () => Promise<UpdatePhase>;
  /** The version the last check found, for the offer. */
  found: () => string | null;
  install: () => Promise<boolean>;
  /** Whether a register session is open on this device or an order is open in the business day. */
  busy: () => Promise<boolean>;
  restart: () => void;
  offer: (version: string) => void;
  thisDevice: () => Promise<string | null>;
  /** Subscribes to the master's update requests; answers the unsubscribe. */
  onRequest: (handler: (payload: unknown) => void) => () => void;
};

export function startUpdateWatcher(deps: WatcherDeps): () => void {
  let stopped = false;
  const timers = new Set<number>();
  const offered = new Set<string>();
  let installing = false;

  const after = (ms: number, run: () => void) => {
    const timer = deps.clock.setTimeout(() => {
      timers.delete(timer);
      if (!stopped) run();
    }, ms);
    timers.add(timer);
  };

  const installWhenQuiet = async (): Promise<void> => {
    if (stopped) return;
    let quiet = false;
    try {
      quiet = !(await deps.busy());
    } catch {
      quiet = false;  // unread counts as busy: an install never cuts into service
    }
    if (stopped) return;
    if (!quiet) return after(QUIET_LOOK_MS, () => void installWhenQuiet());
    const installed = await deps.install();
    installing = false;
    if (installed && !stopped) deps.restart();
  };

  const checkNow = async (install: boolean): Promise<void> => {
    const phase = await deps.check();
    if (stopped || phase !== 'available') return;
    const version = deps.found();
    if (install || deps.settings().autoInstall) {
      if (installing) return;
      installing = true;
      return installWhenQuiet();
    }
    if (version && !offered.has(version)) {
      offered.add(version);
      deps.offer(version);
    }
  };

  const scheduled = () => {
    if (deps.settings().autoCheck) void checkNow(false);
    after(CHECK_EVERY_MS, scheduled);
  };

  void deps.loadSettings().catch(() => undefined).then(() => after(FIRST_CHECK_MS, scheduled));

  const stopRequests = deps.onRequest((payload) => {
    const target = member(payload, 'deviceId');
    void deps.thisDevice().then((self) => {
      if (stopped) return;
      if (target === null || target === undefined || target === self) void checkNow(true);
    }, () => undefined);
  });

  return () => {
    stopped = true;
    stopRequests();
    for (const timer of timers) deps.clock.clearTimeout(timer);
    timers.clear();
  };
}
