// What the intake service on the master needs from the engine beyond the typed settings read:
// the bridge's address and the accept windows, which no engine reader types yet, and the one
// door through which it submits as "intake-bridge" from "master" under the fixed ids of its steps.
// The back end admits that actor from the master's main window only, and the engine holds it to
// the platform kinds.
import { commands, type Envelope } from '../generated/bindings';
import type { SubmitOutcome } from '../generated/records';
import { isObject } from './guards';
import { readSettingJsonOrNull, writeSettings } from './settings';

export const DEFAULT_ACCEPT_WINDOW_MINUTES = 8;
export type AcceptWindows = { byPlatform: Record<string, number>; minutes: number };

/** The bridge's address ("intake.bridge" {baseUrl}), trimmed; none when unset or unreadable. */
export async function intakeBridgeUrl(): Promise<string | null> {
  const stored = await readSettingJsonOrNull('intake.bridge').catch(() => null);
  const base = isObject(stored) ? stored.baseUrl : null;
  return typeof base === 'string' && base.trim() !== '' ? base.trim() : null;
}

/** The venue's accept windows in whole minutes; what is not a number of at least 0 is left out. */
export async function intakeAcceptWindows(): Promise<AcceptWindows> {
  const minutes = await readSettingJsonOrNull('intake.acceptWindowMinutes').catch(() => null);
  const stored = await readSettingJsonOrNull('intake.acceptWindowByPlatform').catch(() => null);
  const byPlatform: Record<string, number> = {};
  if (isObject(stored)) for (const [platform, value] of Object.entries(stored)) if (typeof value === 'number' && value >= 0) byPlatform[platform] = Math.round(value);
  return { byPlatform, minutes: typeof minutes === 'number' && minutes >= 0 ? minutes : DEFAULT_ACCEPT_WINDOW_MINUTES };
}

/** "intake.listingTypes": bridge venue to platform to "store" or "restaurant"; what is neither is left out. */
export async function intakeListingTypes(): Promise<Record<string, Record<string, 'store' | 'restaurant'>>> {
  const stored = await readSettingJsonOrNull('intake.listingTypes').catch(() => null);
  const out: Record<string, Record<string, 'store' | 'restaurant'>> = {};
  if (!isObject(stored)) return out;
  for (const [venue, byPlatform] of Object.entries(stored)) {
    if (!isObject(byPlatform)) continue;
    const kept: Record<string, 'store' | 'restaurant'> = {};
    for (const [platform, kind] of Object.entries(byPlatform)) if (kind === 'store' || kind === 'restaurant') kept[platform] = kind;
    if (Object.keys(kept).length > 0) out[venue] = kept;
  }
  return out;
}

/** Writes the listing types as the window's signed-in person, whose right the back end checks. */
export function writeIntakeListingTypes(text: string): Promise<void> {
  return writeSettings(null, [['intake.listingTypes', text]]);
}

export function submitAsIntake(commandId: string, kind: string, payload: unknown): Promise<Envelope<SubmitOutcome>> {
  return commands.submitCommand({
    command: { commandId, type: kind, deviceId: 'master', staffId: 'intake-bridge', issuedAt: new Date().toISOString(), payload },
  });
}
