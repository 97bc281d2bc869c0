// The program's own updates as the pages see them: the venue's update settings, what the last
// check found, and how far an install has come. One store per window; the commands answer the
// main window only, so only its store ever leaves "idle".
import { useSyncExternalStore } from 'react';

import { listen } from '../events';
import { commands, type CommandError } from '../generated/bindings';
import type { UpdateCheck } from '../generated/records';
import { member } from '../platform/guards';
import { readSettings } from '../platform/client';

export type UpdatePhase = 'idle' | 'checking' | 'current' | 'available' | 'unreachable' | 'downloading' | 'installing' | 'installed' | 'failed';
export type UpdateSettings = { autoCheck: boolean; autoInstall: boolean; endpoint: string };
export type UpdateState = {
  phase: UpdatePhase;
  /** The last check's answer; kept through the install of what it found. */
  found: UpdateCheck | null;
  error: string | null;
  downloaded: number;
  total: number | null;
  settings: UpdateSettings;
  settingsLoaded: boolean;
};

export const PROGRESS_EVENT = 'corvanto://update-progress';
export const DEFAULT_SETTINGS: UpdateSettings = { autoCheck: true, autoInstall: false, endpoint: '' };
const INITIAL: UpdateState = { phase: 'idle', found: null, error: null, downloaded: 0, total: null, settings: DEFAULT_SETTINGS, settingsLoaded: false };

let state: UpdateState = INITIAL;
const listeners = new Set<() => void>();
function set(patch: Partial<UpdateState>) {
  state = { ...state, ...patch };
  for (const listener of [...listeners]) listener();
}

const running = (phase: UpdatePhase) => phase === 'checking' || phase === 'downloading' || phase === 'installing';
export const failureMessage = (error: CommandError): string => {
  const message = member(error, 'message');
  return typeof message === 'string' ? message : JSON.stringify(error);
};

export const updateStore = {
  get: () => state,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  },

  async loadSettings(): Promise<UpdateSettings> {
    // The engine reads the stored texts; what it cannot read is null here and takes the default.
    const read = await readSettings(['updates.autoCheck', 'updates.autoInstall', 'updates.endpoint']);
    set({
      settings: {
        autoCheck: read['updates.autoCheck'] ?? DEFAULT_SETTINGS.autoCheck,
        autoInstall: read['updates.autoInstall'] ?? DEFAULT_SETTINGS.autoInstall,
        endpoint: (read['updates.endpoint'] ?? '').trim(),
      },
      settingsLoaded: true,
    });
    return state.settings;
  },

  /** Asks the feed, unless a check, download or install runs; the phase it ends in. */
  async check(): Promise<UpdatePhase> {
    if (running(state.phase)) return state.phase;
    set({ phase: 'checking', error: null });
    try {
      const answer = await commands.updateCheck({ endpoint: state.settings.endpoint.trim() || null });
      if (answer.status === 'ok') set({ phase: answer.data.available ? 'available' : 'current', found: answer.data });
      else set({ phase: 'unreachable', error: failureMessage(answer.error) });
    } catch (error) {
      set({ phase: 'unreachable', error: String(error) });
    }
    return state.phase;
  },

  /** Installs what the last check found; true once it is installed. */
  async install(): Promise<boolean> {
    if (state.phase !== 'available' && state.phase !== 'failed') return false;
    set({ phase: 'downloading', error: null, downloaded: 0, total: null });
    const stop = listen(PROGRESS_EVENT, (payload) => {
      if (member(payload, 'phase') === 'installing') return set({ phase: 'installing' });
      const downloaded = member(payload, 'downloaded');
      const total = member(payload, 'total');
      if (typeof downloaded === 'number') set({ downloaded, total: typeof total === 'number' ? total : null });
    });
    let installed = false;
    try {
      const answer = await commands.updateInstall();
      installed = answer.status === 'ok';
      if (answer.status === 'ok') set({ phase: 'installed' });
      else set({ phase: 'failed', error: failureMessage(answer.error) });
    } catch (error) {
      set({ phase: 'failed', error: String(error) });
    } finally {
      stop();
    }
    return installed;
  },

  /** Back to the start (tests). */
  reset: () => set(INITIAL),
};

export function useUpdateState(): UpdateState {
  return useSyncExternalStore(updateStore.subscribe, updateStore.get);
}
