// The venue settings of the listings' menus whose entries are keyed by listing, which the
// contract's typed settings cannot name: the price list each listing publishes at, the labels kept
// off each listing and each listing's last-published record. Each is one JSON object read fresh,
// changed and written back whole; reads answer null for anything unreadable.
import { readSettingJsonOrNull, writeSettings } from './settings';

export const MENU_SETTING_KEYS = ['intake.priceListBindings', 'intake.platformLabels', 'intake.lastPublished'] as const;
export type MenuSettingKey = (typeof MENU_SETTING_KEYS)[number];

export function readMenuSetting(key: MenuSettingKey): Promise<unknown> {
  return readSettingJsonOrNull(key);
}

/** Writes the whole object as the signed-in person (null: the window's own), whose "intake.write" right the back end checks. */
export function writeMenuSetting(actorStaffId: string | null, key: MenuSettingKey, value: Record<string, unknown>): Promise<void> {
  return writeSettings(actorStaffId, [[key, JSON.stringify(value)]]);
}
