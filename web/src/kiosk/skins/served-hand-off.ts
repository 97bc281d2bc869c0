// The master's main window takes the kiosk skin its back office serves at the end of each
// reference pull, and puts the venue's own back when it leaves the back office. The skin's settings
// are written as the person signed in on this window, and only by someone who may change the
// venue's settings: a pull at start-up, with nobody signed in, keeps the last descriptor it was
// handed and applies it when such a person signs in. Only the latest descriptor counts.
import { setKioskSkinSync, type ServedKioskSkin } from '../../backoffice';
import { logger } from '../../logger';
import { skinWriteAs } from './skin-settings';
import { holdsPermission, staffState, type StaffState } from '../../staff/state';
import { runFloorCheck } from './floor';
import type { SettingsWriter } from './installed';
import { probeVideo } from './package';
import { syncServedKioskSkin, type ServedSyncOutcome } from './served';

/** What a kiosk skin's settings need, as the settings tab that edits them does. */
export const SKIN_WRITE_PERMISSION = 'venue.write';

export type ServedSkinRunner = (skin: ServedKioskSkin | null, write: SettingsWriter) => Promise<ServedSyncOutcome>;

const realRunner: ServedSkinRunner = (skin, write) => syncServedKioskSkin(skin, probeVideo, runFloorCheck, write);

/** The signed-in person who may write the skin's settings on this window, or null. */
function writerOf(state: StaffState): string | null {
  if (!state.staff || state.locked || !holdsPermission(SKIN_WRITE_PERMISSION, state)) return null;
  return state.staff.id;
}

/**
 * Registers the hand-off with the back-office pull until the answer is called. `run` is the
 * served-skin sync (the real one unless a test gives its own). A sync that failed is kept for the
 * next person who may write, or replaced by the next pull's descriptor.
 */
export function startServedSkinHandOff(run: ServedSkinRunner = realRunner): () => void {
  let pending: { skin: ServedKioskSkin | null } | null = null;
  let running = false;
  let stopped = false;
  let told = false;

  const apply = async (): Promise<void> => {
    if (stopped || running || !pending) return;
    const actor = writerOf(staffState.get());
    if (!actor) {
      if (!told) void logger.info('[sync] kiosk skin: waiting for someone who may change the venue\'s settings to sign in on this terminal').catch(() => undefined);
      told = true;
      return;
    }
    const taken = pending;
    pending = null;
    told = false;
    running = true;
    try {
      const outcome = await run(taken.skin, skinWriteAs(actor));
      // Left for the next pull or the next sign-in, rather than lost.
      if (outcome === 'failed' && !pending) pending = taken;
      if (outcome !== 'unchanged' && outcome !== 'none') void logger.info(`[sync] kiosk skin: ${outcome}`).catch(() => undefined);
    } finally {
      running = false;
    }
    // A newer descriptor handed over while this one ran.
    if (pending && pending !== taken) await apply();
  };

  // The pull does not wait for a package to download and be checked.
  setKioskSkinSync(async (skin) => {
    pending = { skin };
    void apply();
  });
  // Tried again when the person who may write changes, not on every change of the sign-in state.
  let writer = writerOf(staffState.get());
  const unsubscribe = staffState.subscribe(() => {
    const now = writerOf(staffState.get());
    if (now === writer) return;
    writer = now;
    void apply();
  });
  return () => {
    stopped = true;
    unsubscribe();
    setKioskSkinSync(null);
  };
}
