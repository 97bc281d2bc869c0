// The venue settings of the listings' menus whose entries are keyed by listing: the price list
// each listing publishes at, the labels kept off each listing and each listing's last-published
// record. Each is one JSON object, read as the engine keeps it and changed whole; reads answer null
// for anything unreadable, and a change whose read fails writes nothing.
import { changeSetting, readSettingOrNull } from './client';

export const MENU_SETTING_KEYS = ['intake.priceListBindings', 'intake.platformLabels', 'intake.lastPublished'] as const;
export type MenuSettingKey = (typeof MENU_SETTING_KEYS)[number];

export function readMenuSetting(key: MenuSettingKey): Promise<unknown> {
  return readSettingOrNull(key);
}

/**
 * Changes the object as stored now, as the signed-in person (null: the window's own), whose
 * "intake.write" right the back end checks; a failed read writes nothing.
 */
export function changeMenuSetting(actorStaffId: string | null, key: MenuSettingKey, change: (current: unknown) => Record<string, unknown>): Promise<void> {
  return changeSetting(actorStaffId, key, change);
}
