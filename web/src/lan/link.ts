// How a replica's link to its master stands, as the banners see it: a pure step per status word
// and the band to draw at an instant.
import { durationForm } from '../format/kitchen-status';

export type LinkWord =
  | 'unconfigured' | 'connecting' | 'live' | 'stale'
  | 'version_unsupported' | 'identity_mismatch' | 'revoked' | 'unknown_to_master';

export type LinkState = {
  status: string | null;
  /** When the current spell without a live link began; atLeast when it began before we knew. */
  lost: { at: number; atLeast: boolean } | null;
  stale: boolean;
};

export type Band = { kind: 'none' } | { kind: 'connecting' } | { kind: 'lost'; minutes: number | null; atLeast: boolean };

export const initialLink: LinkState = { status: null, lost: null, stale: false };

export function step(state: LinkState, word: string | null, at: number): LinkState {
  if (word === state.status) return state;
  let lost = state.lost;
  if (word === 'live' || word === null) lost = null;
  else if (lost === null) lost = { at, atLeast: state.status === null };
  const stale = lost !== null && (state.stale || word === 'stale');
  return { status: word, lost, stale };
}

/** A link that was stale in this spell stays "lost" through any "connecting" until "live". */
export function band(state: LinkState, now: number): Band {
  const { status, lost } = state;
  if (status === null || status === 'live' || status === 'unconfigured' || lost === null) return { kind: 'none' };
  if (state.stale) {
    const elapsed = now - lost.at;
    if (!lost.atLeast && elapsed < 3000) return { kind: 'none' };
    const minutes = Math.floor(elapsed / 60_000);
    return { kind: 'lost', minutes: minutes >= 1 ? minutes : null, atLeast: lost.atLeast };
  }
  return status === 'connecting' ? { kind: 'connecting' } : { kind: 'none' };
}

/** The key and values that write an age of so many minutes, from a key base. */
export function ageKey(minutes: number, base: string): { key: string; values: Record<string, number> } {
  return durationForm(base, Math.max(0, Math.floor(minutes)));
}

export const AGE_BASE = 'corvanto.kds.age';
