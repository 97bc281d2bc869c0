// The bridge calls and the settings writes behind the tab's buttons: enrolling with a key, asking
// which venues the key unlocked and what they list, connecting, switching off, and forgetting.
import { commands } from '../../generated/bindings';
import { BridgeClient } from '../../intake/client';
import { failureMessage } from '../../intake/errors';
import type { Listing } from '../../intake/records';
import { takeSharedSession } from '../../intake/session';
import { updateIntakeBoard } from '../../intake/board';
import { isObject } from '../../platform/guards';
import { submitAsIntake } from '../../platform/intake-link';
import { writeSettingEntries } from '../../platform/settings';
import { store } from '../../store';
import { DEFAULT_PREP_MINUTES } from './receiving';
import { ENROL_DEVICE_NAME, type VenueEntry } from './connection';

export const FORGET_REASON = 'discarded — Online orders disconnected before it was answered';
export const forgetCommandId = (externalOrderId: string) => `extord-forget-${externalOrderId}`;

export type UnlockedVenue = { venueId: string; name: string | null; inspection: { listings: Listing[] } | { error: string } };
export type Unlocked = { locationId: string | null; venues: UnlockedVenue[] };

/** The refusal's own sentence, else `fallback`. */
export function refusalText(failure: unknown, fallback: string): string {
  if (isObject(failure) && isObject(failure.rejection) && typeof failure.rejection.message === 'string' && failure.rejection.message) return failure.rejection.message;
  if (isObject(failure) && typeof failure.message === 'string' && failure.message) return failure.message;
  return fallback;
}

/**
 * Enrols this master with the key; the credential stays in the back end. The address is kept
 * while no venue is mapped yet, so that the session the inspection needs can be had.
 */
export async function enrol(actor: string, baseUrl: string, key: string, mapped: boolean, failed: string): Promise<{ locationId: string | null; venues: string[] }> {
  const answer = await commands.intakeEnroll({ baseUrl, enrollmentKey: key, deviceName: ENROL_DEVICE_NAME, actorStaffId: actor });
  if (answer.status === 'error') throw new Error(refusalText(answer.error, failed));
  if (!mapped) await writeSettingEntries(actor, [['intake.bridge', { baseUrl }]]);
  return { locationId: answer.data.locationId ?? null, venues: answer.data.venues };
}

/** Each venue named with its listings (or why they could not be read); `known` adds the venues the bridge lists at this site. */
export async function inspectVenues(baseUrl: string, asked: readonly string[], known: boolean): Promise<UnlockedVenue[]> {
  const lease = takeSharedSession(baseUrl);
  try {
    const names = new Map<string, string | null>();
    const site = await new BridgeClient(baseUrl, '', { session: lease.session }).listVenues().catch((failure: unknown) => {
      if (known) throw failure;
      return { venues: [] };
    });
    for (const venue of site.venues) names.set(venue.venueId, venue.venueName ?? null);
    const ids = known ? [...new Set([...asked, ...names.keys()])] : [...asked];
    const out: UnlockedVenue[] = [];
    for (const venueId of ids) {
      const client = new BridgeClient(baseUrl, venueId, { session: lease.session });
      const inspection = await client.listVenuePlatforms().then((a) => ({ listings: a.platforms }), (failure: unknown) => ({ error: failureMessage(failure) }));
      out.push({ venueId, name: names.get(venueId) ?? null, inspection });
    }
    return out;
  } finally {
    lease.release();
  }
}

/** Switches intake on with the address and the map in one write; the host restarts the service on it. */
export function connect(actor: string, baseUrl: string, map: readonly VenueEntry[]): Promise<void> {
  return writeSettingEntries(actor, [['intake.enabled', true], ['intake.bridge', { baseUrl }], ['intake.venueMap', [...map]]]);
}

export function switchIntake(actor: string, on: boolean): Promise<void> {
  return writeSettingEntries(actor, [['intake.enabled', on]]);
}

/** The platform orders still waiting for an answer, which forgetting closes first. */
export async function waitingOrders(): Promise<string[]> {
  const answer = await commands.listExternalOrders({ includeHandled: false });
  if (answer.status === 'error') throw new Error(refusalText(answer.error, 'the waiting orders could not be read'));
  return answer.data.filter((r) => r.status === 'pending').map((r) => r.id);
}

export class NothingDisconnected extends Error {}

/**
 * Closes every waiting order, then deletes the configuration and the credential. Any order
 * that cannot be closed stops it before anything is changed.
 */
export async function forget(actor: string): Promise<void> {
  let waiting: string[];
  try {
    waiting = await waitingOrders();
    for (const id of waiting) {
      const answer = await submitAsIntake(forgetCommandId(id), 'external_order.cancel', { externalOrderId: id, reason: FORGET_REASON });
      if (answer.status === 'error') throw new Error(refusalText(answer.error, 'refused'));
    }
  } catch (failure) {
    throw new NothingDisconnected(failureMessage(failure));
  }
  await writeSettingEntries(actor, [
    ['intake.enabled', false],
    ['intake.bridge', { baseUrl: '' }],
    ['intake.venueMap', []],
    ['intake.autoAccept', { enabled: false, prepTimeMinutes: DEFAULT_PREP_MINUTES }],
    ['intake.acceptWindowByPlatform', {}],
  ]);
  const cleared = await commands.setSecret({ key: 'intake_device', value: null, actorStaffId: actor });
  if (cleared.status === 'error') throw new Error(refusalText(cleared.error, 'the credential could not be deleted'));
  await store.removeItem('intake_courier_cursors').catch(() => undefined);
  await store.removeItem('intake_platform_venues').catch(() => undefined);
  updateIntakeBoard(() => ({ listings: {}, credentialRejected: false }));
}
