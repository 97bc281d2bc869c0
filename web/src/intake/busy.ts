// Busy mode: a delay the platforms add to every new order of a listing for a while, when the
// kitchen is overloaded. The marks live in the device's store under "intake_busy", keyed
// "<bridgeVenueId>/<platform>"; the kitchen's accept button and auto-accept add their delay.
import { emit } from '../events';
import { isObject, member } from '../platform/guards';
import { store } from '../store';
import type { BridgeClient } from './client';
import { failureMessage } from './errors';
import type { Listing } from './records';

export const BUSY_KEY = 'intake_busy';
/**
 * Sent to every window once the marks are saved, so an open kitchen offers the new prep time at
 * once. It carries nothing: a listener reads the marks again, so one sent by any window costs a
 * read and no more.
 */
export const BUSY_CHANGED = 'intake-busy-changed';
export const OFFERED_DELAYS = [10, 20, 30] as const;
const LONGEST_BUSY_MINUTES = 60;

export type BusyMark = { bridgeVenueId: string; platform: string; delayMinutes: number; until: string };
export type BusyListing = { bridgeVenueId: string; platform: string; listing: Listing; client: Pick<BridgeClient, 'setPace'> };
export type BusyFailure = { bridgeVenueId: string; platform: string; error: string };

const keyOf = (m: { bridgeVenueId: string; platform: string }) => `${m.bridgeVenueId}/${m.platform}`;

/** What a listing allows of busy mode, or null when it has none. */
export function busyLimits(listing: Listing): { maxDelayMinutes: number; maxForMinutes: number } | null {
  const busy = member(member(member(listing, 'venueCapabilities'), 'pace'), 'busy');
  const delay = member(busy, 'maxDelayMinutes');
  const length = member(busy, 'maxForMinutes');
  return typeof delay === 'number' && delay > 0 && typeof length === 'number' && length > 0 ? { maxDelayMinutes: delay, maxForMinutes: length } : null;
}

/** The delays a dialog offers: those not above the largest any supporting listing allows. */
export function offeredDelays(listings: readonly Listing[]): number[] {
  const largest = Math.max(0, ...listings.map((l) => busyLimits(l)?.maxDelayMinutes ?? 0));
  return OFFERED_DELAYS.filter((d) => d <= largest);
}

/** The marks of a stored value still running at `now`; anything unreadable counts as none. */
export function activeMarks(stored: unknown, now: number): BusyMark[] {
  if (!isObject(stored)) return [];
  const out: BusyMark[] = [];
  for (const value of Object.values(stored)) {
    const { bridgeVenueId, platform, delayMinutes, until } = isObject(value) ? value : {};
    if (typeof bridgeVenueId !== 'string' || typeof platform !== 'string' || typeof delayMinutes !== 'number' || typeof until !== 'string') continue;
    if (Date.parse(until) > now) out.push({ bridgeVenueId, platform, delayMinutes, until });
  }
  return out;
}

/** The delay of the running mark of one listing, 0 without one. */
export function busyDelay(marks: readonly BusyMark[], bridgeVenueId: string | null, platform: string, now: number): number {
  return marks.find((m) => m.bridgeVenueId === bridgeVenueId && m.platform === platform && Date.parse(m.until) > now)?.delayMinutes ?? 0;
}

export async function loadBusy(now = Date.now()): Promise<BusyMark[]> {
  return activeMarks(await store.getItem(BUSY_KEY), now);
}

async function saveBusy(marks: readonly BusyMark[]): Promise<void> {
  await store.setItem(BUSY_KEY, Object.fromEntries(marks.map((m) => [keyOf(m), m])));
  await emit(BUSY_CHANGED).catch(() => undefined);
}

/** Asks every supporting listing for the delay (each within its own limits), and stores the marks it took. */
export async function startBusy(minutes: number, listings: readonly BusyListing[], now = Date.now()): Promise<{ started: BusyMark[]; failed: BusyFailure[] }> {
  const started: BusyMark[] = [];
  const failed: BusyFailure[] = [];
  for (const { bridgeVenueId, platform, listing, client } of listings) {
    const limits = busyLimits(listing);
    if (!limits) continue;
    const delayMinutes = Math.min(minutes, limits.maxDelayMinutes);
    const forMinutes = Math.min(LONGEST_BUSY_MINUTES, limits.maxForMinutes);
    try {
      await client.setPace(platform, { busy: { delayMinutes, forMinutes } });
      started.push({ bridgeVenueId, platform, delayMinutes, until: new Date(now + forMinutes * 60_000).toISOString() });
    } catch (failure) {
      failed.push({ bridgeVenueId, platform, error: failureMessage(failure) });
    }
  }
  const kept = (await loadBusy(now)).filter((m) => !started.some((s) => keyOf(s) === keyOf(m)));
  if (started.length > 0) await saveBusy([...kept, ...started]);
  return { started, failed };
}

/** Ends every running mark; those a platform refused to end stay. */
export async function endBusy(clientFor: (bridgeVenueId: string) => Pick<BridgeClient, 'setPace'> | null, now = Date.now()): Promise<{ failed: BusyFailure[] }> {
  const marks = await loadBusy(now);
  const failed: BusyFailure[] = [];
  const left: BusyMark[] = [];
  for (const mark of marks) {
    const client = clientFor(mark.bridgeVenueId);
    try {
      if (!client) throw new Error('intake is not connected');
      await client.setPace(mark.platform, { busy: null });
    } catch (failure) {
      failed.push({ bridgeVenueId: mark.bridgeVenueId, platform: mark.platform, error: failureMessage(failure) });
      left.push(mark);
    }
  }
  await saveBusy(left);
  return { failed };
}

/** A listing of the running intake with the connection its pace is sent over. */
export type BusyLink = { listings(): BusyListing[]; clientFor(bridgeVenueId: string): Pick<BridgeClient, 'setPace'> | null };

let link: () => BusyLink | null = () => null;

/** The running intake's busy-mode link, set by its host on the master; none elsewhere. */
export function busyLink(): BusyLink | null {
  return link();
}

export function setBusyLink(find: () => BusyLink | null): void {
  link = find;
}
