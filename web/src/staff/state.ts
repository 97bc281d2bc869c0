// Who works this window: the signed-in staff member, what they may do, and whether the idle lock
// is showing. One state per window, read by every screen; only the person's id outlives a reload
// ("active_staff_id" in the key-value store), and a restored person always comes back locked,
// since the back end keeps no sign-in.
import { useSyncExternalStore } from 'react';

import { commands } from '../generated/bindings';
import type { CommandError } from '../generated/bindings';
import { observeFailures } from '../ipc';
import { isObject, member } from '../platform/guards';
import { store } from '../store';
import { pinProof } from './pin';
import { applyLanding, takeLanding } from '../platform/landing';
import { dismissAllToasts } from '../platform/toasts';

export type StaffMember = { id: string; name: string; role: string; active: boolean; hasPin: boolean };
export type StaffState = { staff: StaffMember | null; permissions: string[] | null; locked: boolean };

export const ACTIVE_STAFF_KEY = 'active_staff_id';
export const LAST_STAFF_KEY = 'login_last_staff_id';

const SIGNED_OUT: StaffState = { staff: null, permissions: null, locked: false };
let state: StaffState = SIGNED_OUT;
const listeners = new Set<() => void>();

function set(next: StaffState): void {
  const before = state.staff?.id ?? null;
  state = next;
  const after = state.staff?.id ?? null;
  // The master is told who works where whenever that changes; a failed report is dropped.
  if (before !== after) commands.reportPresence({ staffId: after }).catch(() => undefined);
  for (const listener of [...listeners]) listener();
}

/** One staff row of the back end's list, or null when it is not one. */
export function staffMemberOf(row: unknown): StaffMember | null {
  const id = member(row, 'id');
  const name = member(row, 'name');
  if (typeof id !== 'string' || typeof name !== 'string') return null;
  const role = member(row, 'role');
  return { id, name, role: typeof role === 'string' ? role : '', active: member(row, 'active') === true, hasPin: member(row, 'hasPin') !== false };
}

/** The staff list, or the failure that kept it from being read. */
export async function readStaff(): Promise<{ ok: true; staff: StaffMember[] } | { ok: false; error: CommandError }> {
  const result = await commands.getStaff();
  if (result.status === 'error') return { ok: false, error: result.error };
  const rows: unknown = result.data;
  const staff = Array.isArray(rows) ? rows.map(staffMemberOf).filter((m): m is StaffMember => m !== null) : [];
  return { ok: true, staff };
}

export type PinCheck = { verdict: 'match' } | { verdict: 'wrong_pin' } | { verdict: 'failed'; error: CommandError };

/**
 * Checks a person's PIN with the back end. Only "accepted" and "nothing_granted" are a match;
 * any other answer, a verdict this window does not know included, is not.
 */
export async function checkPin(staffId: string, pin: string): Promise<PinCheck> {
  const result = await commands.verifyStaffPin({ staffId, pinProof: await pinProof(pin) });
  if (result.status === 'error') return { verdict: 'failed', error: result.error };
  const verdict: unknown = result.data;
  if (verdict === 'accepted' || verdict === 'nothing_granted') return { verdict: 'match' };
  if (verdict === 'wrong_pin') return { verdict: 'wrong_pin' };
  return { verdict: 'failed', error: { kind: 'internal', message: `unexpected PIN verdict ${JSON.stringify(verdict)}` } };
}

export const staffState = {
  get: (): StaffState => state,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },

  /** Signs a person in; only after their PIN matched in this window. */
  login(staff: StaffMember): void {
    // Whoever signs in starts at order entry (or the page they just asked for), never on the one the
    // person before them left open; the router is not mounted while nobody is signed in.
    applyLanding(takeLanding());
    if (state.staff && state.staff.id !== staff.id) dismissAllToasts();
    set({ staff, permissions: null, locked: false });
    void store.setItem(ACTIVE_STAFF_KEY, staff.id);
    void store.setItem(LAST_STAFF_KEY, staff.id);
    void staffState.refreshPermissions();
  },

  logout(): void {
    dismissAllToasts();
    set(SIGNED_OUT);
    void store.removeItem(ACTIVE_STAFF_KEY);
  },

  lock(): void {
    if (state.staff && !state.locked) set({ ...state, locked: true });
  },

  unlock(): void {
    if (state.locked) set({ ...state, locked: false });
  },

  /** Stores the person's permissions, unless someone else is signed in by the time they arrive. */
  async refreshPermissions(): Promise<void> {
    const asked = state.staff;
    if (!asked) return;
    const result = await commands.getPermissions({ staffId: asked.id });
    if (result.status !== 'ok' || state.staff !== asked) return;
    const list: unknown = result.data;
    if (Array.isArray(list)) set({ ...state, permissions: list.filter((p): p is string => typeof p === 'string') });
  },

  /** The person of the last session, locked behind their PIN, while they are still active. */
  async restoreSignIn(): Promise<void> {
    const id = await store.getItem(ACTIVE_STAFF_KEY);
    if (typeof id !== 'string') return;
    const list = await readStaff();
    const found = list.ok ? list.staff.find((m) => m.id === id && m.active) : undefined;
    if (!found) {
      await store.removeItem(ACTIVE_STAFF_KEY);
      return;
    }
    set({ staff: found, permissions: null, locked: true });
    void staffState.refreshPermissions();
  },
};

export const holdsPermission = (name: string, s: StaffState = state) => s.permissions?.includes(name) ?? false;
export const holdsAnyPermission = (names: string[], s: StaffState = state) => names.some((n) => holdsPermission(n, s));
export const permissionsKnown = (s: StaffState = state) => s.permissions !== null;

export function useStaffState(): StaffState {
  return useSyncExternalStore(staffState.subscribe, staffState.get);
}

/** Back to nobody signed in, without telling anyone (tests). */
export function resetStaffState(): void {
  state = SIGNED_OUT;
}

// The back end no longer knows this window's person: the terminal locks behind their PIN.
observeFailures((failure) => {
  if (isObject(failure) && failure.kind === 'rejected' && member(failure.rejection, 'code') === 'UNAUTHENTICATED') {
    staffState.lock();
  }
});
