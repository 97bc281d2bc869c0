// Venue settings read and written through the command bindings. The OrNull reads never fail: they
// are for readers that must keep working with a default; every other read or write fails with the
// one-line failure text that the calling screen shows as it is.
import { commands, type Envelope } from '../generated/bindings';
import type { Event } from '../generated/records';
import { staffState } from '../staff/state';
import { settingsFailureLine } from './failure-text';
import { member } from './guards';

// The reads asked in the same run of the page's code (a screen mounting asks for dozens of keys
// from its several parts) go out as one call when the run is over, each key once. Nothing the page
// hears of (an event, another answer) can arrive within a run, so a read sent this way is as
// fresh as a call of its own.
type Asked = { key: string; answer: Promise<Envelope<string | null>>; settle: (answer: Envelope<string | null>) => void; fail: (reason: unknown) => void };
let thisRun: Map<string, Asked> | null = null;

function readStored(key: string): Promise<Envelope<string | null>> {
  if (thisRun === null) {
    thisRun = new Map();
    queueMicrotask(() => void sendRun());
  }
  const known = thisRun.get(key);
  if (known) return known.answer;
  let settle: Asked['settle'] = () => undefined;
  let fail: Asked['fail'] = () => undefined;
  const answer = new Promise<Envelope<string | null>>((resolve, reject) => {
    settle = resolve;
    fail = reject;
  });
  thisRun.set(key, { key, answer, settle, fail });
  return answer;
}

// Each key's own read, which fails as the call fails.
async function readAlone(key: string): Promise<Envelope<string | null>> {
  return commands.getVenueConfig({ key });
}

const eachAlone = (asked: readonly Asked[]) => {
  for (const { key, settle, fail } of asked) readAlone(key).then(settle, fail);
};

const allTexts = (texts: unknown, count: number): texts is (string | null)[] =>
  Array.isArray(texts) && texts.length === count && texts.every((text) => text === null || typeof text === 'string');

async function sendRun(): Promise<void> {
  const asked = [...(thisRun?.values() ?? [])];
  thisRun = null;
  if (asked.length < 2) return eachAlone(asked);
  try {
    const answer = await commands.getVenueConfigs({ keys: asked.map((a) => a.key) });
    if (answer.status === 'ok' && allTexts(answer.data, asked.length)) {
      const texts = answer.data;
      asked.forEach((a, i) => a.settle({ status: 'ok', data: texts[i] ?? null }));
      return;
    }
  } catch {
    // Answered below.
  }
  // Refused or failed as a whole (a window or a stand-in without it, say): each key's own read
  // answers it, as a read of that key alone would have.
  eachAlone(asked);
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
