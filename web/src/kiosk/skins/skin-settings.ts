// The kiosk skin settings: the installed list, the schedule and the served copy ("kiosk.skins",
// "kiosk.skinSchedule", "kiosk.skinServed"), plain JSON the front end alone checks, and the worn
// skin's hash ("kiosk.skin"). Each is read as the engine keeps it and written whole, in its own type.
import type { Envelope } from '../../generated/bindings';
import type { Event, SettingsRead } from '../../generated/records';
import { readSettingOrNull } from '../../platform/client';
import { writeSettingEntriesAnswered, type EntryOf } from '../../platform/settings';
import { staffState } from '../../staff/state';

export type SkinSettingKey = 'kiosk.skins' | 'kiosk.skin' | 'kiosk.skinSchedule' | 'kiosk.skinServed';

/** The setting as stored, or null when nothing is stored, it is unreadable or the read failed. */
export function readSkinSetting<K extends SkinSettingKey>(key: K): Promise<NonNullable<SettingsRead[K]> | null> {
  return readSettingOrNull(key);
}

/** One skin key with its value; null leaves nothing stored. */
export type SkinSettingEntry = EntryOf<SkinSettingKey>;

/** A settings write of the skin keys: the entries in one call. */
export type SkinSettingsWriter = (entries: readonly SkinSettingEntry[]) => Promise<Envelope<Event[]>>;

/** As the signed-in staff member, or as the window's own person when nobody is. */
export const staffAwareSkinWrite: SkinSettingsWriter = (entries) => writeSettingEntriesAnswered(staffState.get().staff?.id ?? null, entries);

/** As a named staff member, whatever this window's sign-in: for callers that act for someone. */
export const skinWriteAs = (actorStaffId: string): SkinSettingsWriter => (entries) => writeSettingEntriesAnswered(actorStaffId, entries);
