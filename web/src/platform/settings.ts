// Venue settings read and written through the command bindings. The OrNull reads never fail: they
// are for readers that must keep working with a default; every other read or write fails with the
// one-line failure text that the calling screen shows as it is.
import { commands, type Envelope } from '../generated/bindings';
import type { Event } from '../generated/records';
import { staffState } from '../staff/state';
import { settingsFailureLine } from './failure-text';
import { member } from './guards';

// Reads of one key asked in the same run of the page's code (a screen mounting asks for the same
// keys from several of its parts) share one call. Nothing the page hears of (an event, another
// answer) can arrive within a run, so a shared read is as fresh as a call of its own.
const thisRun = new Map<string, Promise<Envelope<string | null>>>();

function readStored(key: string): Promise<Envelope<string | null>> {
  const asked = thisRun.get(key);
  if (asked) return asked;
  if (thisRun.size === 0) queueMicrotask(() => thisRun.clear());
  const read = commands.getVenueConfig({ key });
  thisRun.set(key, read);
  return read;
}

function isRefusal(error: unknown): boolean {
  return member(error, 'kind') === 'rejected';
}

/**
 * The stored text, or null when nothing is stored or the read was refused; any other failure
 * (an internal one, a command this build lacks) reaches the caller.
 */
export async function readSettingOrRefused(key: string): Promise<string | null> {
  const result = await readStored(key);
  if (result.status === 'ok') return typeof result.data === 'string' ? result.data : null;
  if (isRefusal(result.error)) return null;
  throw result.error;
}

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

/** The stored text; null when the read failed or nothing is stored. */
export async function readSettingTextOrNull(key: string): Promise<string | null> {
  try {
    return await readSettingOrRefused(key);
  } catch {
    return null;
  }
}

/** The stored text read as JSON; null when the read failed, nothing is stored or it is not JSON. */
export async function readSettingJsonOrNull(key: string): Promise<unknown> {
  return jsonOrNull(await readSettingTextOrNull(key));
}

/** The data of a command result; a failure becomes an Error with its settings line. */
export function unwrapResult<T>(result: Envelope<T>): T {
  if (result.status === 'error') throw new Error(settingsFailureLine(result.error));
  return result.data;
}

/** Writes as the signed-in person, whose right to change the keys the back end checks; as the device with nobody signed in. */
export function writeSettingsRaw(entries: [string, string][]): Promise<Envelope<Event[]>> {
  const staff = staffState.get().staff;
  return staff ? commands.setVenueConfigAs({ actorStaffId: staff.id, entries }) : commands.setVenueConfig({ entries });
}

export async function writeSettings(entries: [string, string][]): Promise<void> {
  unwrapResult(await writeSettingsRaw(entries));
}

export async function writeSettingsAs(staffId: string, entries: [string, string][]): Promise<void> {
  unwrapResult(await commands.setVenueConfigAs({ actorStaffId: staffId, entries }));
}

export async function readSettingText(key: string): Promise<string | null> {
  const text = unwrapResult(await readStored(key));
  return typeof text === 'string' ? text : null;
}

export async function readSettingJson(key: string): Promise<unknown> {
  const text = await readSettingText(key);
  if (text === null || text.trim() === '') return null;
  try {
    const value: unknown = JSON.parse(text);
    return value;
  } catch {
    throw new Error(`venue_config ${key} is not readable JSON`);
  }
}
