// What the intake service on the master needs from the engine beyond the settings it reads with
// the other modules: the bridge's address, the accept windows and the listing types as the engine
// reads them, and the one door through which it submits as "intake-bridge" from "master" under the
// fixed ids of its steps. The back end admits that actor from the master's main window only, and
// the engine holds it to the platform kinds.
import { commands, type Envelope } from '../generated/bindings';
import type { SubmitOutcome } from '../generated/records';
import { readSettings } from './client';
import { writeSetting } from './settings';

/** Who may open the settings' Online orders tab: the settings' navigation and the page's link to it. */
export const INTAKE_SETTINGS_RIGHTS: readonly string[] = ['intake.write'];
export const DEFAULT_ACCEPT_WINDOW_MINUTES = 8;
/** The minutes a pickup stays ready before "Not collected" is offered, where the venue has set none. */
export const DEFAULT_NOT_COLLECTED_MINUTES = 60;
export type AcceptWindows = { byPlatform: Record<string, number>; minutes: number };
export type ListingTypes = Record<string, Record<string, 'store' | 'restaurant'>>;

/** The bridge's address ("intake.bridge" {baseUrl}), trimmed, without a trailing slash; none when unset or unreadable. */
export async function intakeBridgeUrl(): Promise<string | null> {
  const read = await readSettings(['intake.bridge']).catch(() => null);
  return read?.['intake.bridge']?.baseUrl ?? null;
}

/** The venue's accept windows in whole minutes; the engine leaves out what is not a number of at least 0. */
export async function intakeAcceptWindows(): Promise<AcceptWindows> {
  const read = await readSettings(['intake.acceptWindowMinutes', 'intake.acceptWindowByPlatform']).catch(() => null);
  const minutes = read?.['intake.acceptWindowMinutes'];
  return {
    byPlatform: { ...(read?.['intake.acceptWindowByPlatform'] ?? {}) },
    minutes: typeof minutes === 'number' && minutes >= 0 ? minutes : DEFAULT_ACCEPT_WINDOW_MINUTES,
  };
}

/** "intake.listingTypes": bridge venue to platform to "store" or "restaurant", as the engine keeps them. */
export async function intakeListingTypes(): Promise<ListingTypes> {
  const read = await readSettings(['intake.listingTypes']).catch(() => null);
  const out: ListingTypes = {};
  for (const [venue, byPlatform] of Object.entries(read?.['intake.listingTypes'] ?? {})) {
    const kept: Record<string, 'store' | 'restaurant'> = {};
    for (const [platform, kind] of Object.entries(byPlatform)) if (kind === 'store' || kind === 'restaurant') kept[platform] = kind;
    out[venue] = kept;
  }
  return out;
}

/** Writes the listing types as the window's signed-in person, whose right the back end checks. */
export function writeIntakeListingTypes(types: Record<string, Record<string, string>>): Promise<void> {
  return writeSetting(null, 'intake.listingTypes', types);
}

export function submitAsIntake(commandId: string, kind: string, payload: unknown): Promise<Envelope<SubmitOutcome>> {
  return commands.submitCommand({
    command: { commandId, type: kind, deviceId: 'master', staffId: 'intake-bridge', issuedAt: new Date().toISOString(), payload },
  });
}
