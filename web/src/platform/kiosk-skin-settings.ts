// The kiosk skin settings ("kiosk.skins", "kiosk.skin", "kiosk.skinSchedule", "kiosk.skinServed")
// are documents the front end alone reads and checks; the engine keeps them as text. Their stored
// text is read and written here, whole.
import { commands, type Envelope } from '../generated/bindings';
import type { Event } from '../generated/records';
import { staffState } from '../staff/state';
import { writeSettingsRaw } from './settings';

export type SkinSettingKey = 'kiosk.skins' | 'kiosk.skin' | 'kiosk.skinSchedule' | 'kiosk.skinServed';

/** The stored text, or null when nothing is stored or the read failed. */
export async function readSkinSetting(key: SkinSettingKey): Promise<string | null> {
  try {
    const result = await commands.getVenueConfig({ key });
    return result.status === 'ok' ? result.data : null;
  } catch {
    return null;
  }
}

/** A settings write of the skin keys: the entries in one call. */
export type SkinSettingsWriter = (entries: [SkinSettingKey, string][]) => Promise<Envelope<Event[]>>;

/** As the signed-in staff member, or as the window's own person when nobody is. */
export const staffAwareSkinWrite: SkinSettingsWriter = (entries) => writeSettingsRaw(staffState.get().staff?.id ?? null, entries);

/** As a named staff member, whatever this window's sign-in: for callers that act for someone. */
export const skinWriteAs = (actorStaffId: string): SkinSettingsWriter => (entries) => commands.setVenueConfigAs({ actorStaffId, entries });
