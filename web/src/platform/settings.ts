// Venue settings written through the command bindings, each value in its own type; every read is
// `readSettings` (client.ts), as each key's row in the engine reads it. A write fails with the
// one-line failure text that the calling screen shows as it is. Every write names who acts (the
// caller passes the signed-in person, or null for the window's own), and the back end checks that
// person's right to each key.
import { commands, type Envelope } from '../generated/bindings';
import { SettingFamilies, SettingKinds, type Event, type SettingFamilyValues, type SettingScalars, type Settings } from '../generated/records';
import { settingsFailureLine } from './failure-text';

/** Text as JSON; null for empty or unreadable text. */
export function jsonOrNull(text: string | null): unknown {
  if (text === null || text.trim() === '') return null;
  try {
    const value: unknown = JSON.parse(text);
    return value;
  } catch {
    return null;
  }
}

/** The data of a command result; a failure becomes an Error with its settings line. */
export function unwrapResult<T>(result: Envelope<T>): T {
  if (result.status === 'error') throw new Error(settingsFailureLine(result.error));
  return result.data;
}

/** Writes as `actorStaffId`, whose right to change the keys the back end checks; with null, as the window's own person (the device with nobody signed in). */
export function writeSettingsRaw(actorStaffId: string | null, entries: [string, string][]): Promise<Envelope<Event[]>> {
  return actorStaffId !== null ? commands.setVenueConfigAs({ actorStaffId, entries }) : commands.setVenueConfig({ entries });
}

export async function writeSettings(actorStaffId: string | null, entries: [string, string][]): Promise<void> {
  unwrapResult(await writeSettingsRaw(actorStaffId, entries));
}

/** A setting the engine knows the form of: a document, a plain value or a member of a family. */
export type SettingKey = keyof Settings | keyof SettingScalars | keyof SettingFamilyValues;
export type SettingValue<K extends SettingKey> = K extends keyof Settings ? Settings[K]
  : K extends keyof SettingScalars ? SettingScalars[K] : K extends keyof SettingFamilyValues ? SettingFamilyValues[K] : never;
/** One of the keys with a value of its own type, or null to leave nothing stored (an empty text), which every reader takes as its default. */
export type EntryOf<Keys extends SettingKey> = { [K in Keys]: readonly [K, SettingValue<K> | null] }[Keys];
export type SettingEntry = EntryOf<SettingKey>;

// How each key's text is written, from the engine's lists: a document as JSON, a plain value as it is.
const KINDS: ReadonlyMap<string, string> = new Map(Object.entries(SettingKinds));
const FAMILIES = Object.entries(SettingFamilies);
const kindOf = (key: string): string | undefined => KINDS.get(key) ?? FAMILIES.find(([family]) => key.startsWith(family))?.[1];

/** The stored text of a value: a plain value as it is (a switch "true" or "false"), a document as JSON; null as nothing, an empty text. */
export function settingText<K extends SettingKey>(key: K, value: SettingValue<K> | null): string {
  if (value === null) return '';
  return kindOf(key) === 'document' ? JSON.stringify(value) : String(value);
}

/** One entry of a typed write. */
export const settingEntry = <K extends SettingKey>(key: K, value: SettingValue<K> | null): [string, string] => [key, settingText(key, value)];

/** Writes one setting in its own type, as `actorStaffId`; the engine checks the value as for any write. */
export async function writeSetting<K extends SettingKey>(actorStaffId: string | null, key: K, value: SettingValue<K>): Promise<void> {
  await writeSettings(actorStaffId, [settingEntry(key, value)]);
}

/**
 * Which of the keys hold a stored value, in the order asked: what a reading with its default
 * filled in cannot tell (a switch on unless off reads the same chosen or never set).
 */
export async function storedSettings<K extends SettingKey>(keys: readonly K[]): Promise<K[]> {
  const stored = unwrapResult(await commands.readStoredSettings({ keys: [...keys] }));
  return keys.filter((key) => stored.includes(key));
}

/** Several settings written at once, each in its own type: all are kept or none. */
export async function writeSettingEntries(actorStaffId: string | null, entries: readonly SettingEntry[]): Promise<void> {
  unwrapResult(await writeSettingEntriesAnswered(actorStaffId, entries));
}

/** The same, answered as the bridge answers: for callers that tell a refusal from a failure to reach the back end. */
export function writeSettingEntriesAnswered(actorStaffId: string | null, entries: readonly SettingEntry[]): Promise<Envelope<Event[]>> {
  return writeSettingsRaw(actorStaffId, entries.map(([key, value]) => settingEntry(key, value)));
}

/** Whether the kiosks' maintenance code is set: the back end answers only that, never the code's record. */
export async function kioskMaintenanceCodeSet(): Promise<boolean> {
  return unwrapResult(await commands.getVenueConfig({ key: 'kiosk.maintenanceCode' })) === 'set';
}
