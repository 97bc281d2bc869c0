// The one way a page reaches the engine: it submits a command typed by its kind, hears stored events
// typed by their type, and reads a settings document typed by its key. The types are written from
// the C++ records (generated/records.ts), so a payload member renamed there fails this build.
import { eventsWereLost, listen } from '../events';
import { commands, type Envelope } from '../generated/bindings';
import type { Approval, CommandPayloads, Event, EventPayloads, SettingFamilyValues, SettingsRead, SubmitOutcome } from '../generated/records';
import { isObject, member } from './guards';
import { unwrapResult, writeSetting, type SettingKey, type SettingValue } from './settings';

/** The kinds this build has a handler for: the others take no payload at all. */
export type CommandKind = { [K in keyof CommandPayloads]: [CommandPayloads[K]] extends [never] ? never : K }[keyof CommandPayloads];

/** Who sends: the device (null on the master itself), the person acting, and when (now unless said, in ms). */
export type Sender = { deviceId: string | null; staffId: string; at?: number };

/** The shell's name for the call that carries a command (tests stand in for it). */
export const SUBMIT_CALL = 'submit_command';

/**
 * Sends one command as `sender`; `approval` is a second person's, when the master asked for one.
 * Answers the engine's events (or the offline buffer's marker), or its refusal; with `withOrder`,
 * also the order the events name as the master stored it, when the master itself answers.
 */
export function submit<K extends CommandKind>(kind: K, payload: CommandPayloads[K], sender: Sender, approval?: Approval, withOrder = false): Promise<Envelope<SubmitOutcome>> {
  return submitWithId(crypto.randomUUID(), kind, payload, sender, approval, withOrder);
}

/** A submit under a command id the caller fixes, so that sending it again is the same command. */
export function submitWithId<K extends CommandKind>(commandId: string, kind: K, payload: CommandPayloads[K], sender: Sender, approval?: Approval, withOrder = false): Promise<Envelope<SubmitOutcome>> {
  return commands.submitCommand({
    withOrder: withOrder || undefined,
    command: {
      commandId,
      type: kind,
      deviceId: sender.deviceId || 'master',
      staffId: sender.staffId,
      issuedAt: new Date(sender.at ?? Date.now()).toISOString(),
      payload: approval ? { ...payload, approval } : payload,
    },
  });
}

/** Whether a payload already carries a second person's approval. */
export const approved = (payload: unknown) => member(payload, 'approval') !== undefined;

/** One stored event as the shell hands it over; null for anything else. */
function storedEvent(value: unknown): Event | null {
  return isEvent(value) ? value : null;
}

// The shell forwards the engine's stored events as they are written, each shaped by its type's
// record: the type is checked here, the payload is the engine's.
function isEvent(value: unknown): value is Event {
  return typeof member(value, 'type') === 'string';
}

export type EventOf<T extends keyof EventPayloads> = Extract<Event, { type: T }>;

/** An event's type with its payload, typed by the type's record (an object, for a type with none yet). */
export type EventBody = { [K in keyof EventPayloads]: { type: K; payload: unknown extends EventPayloads[K] ? object : EventPayloads[K] } }[keyof EventPayloads];

/**
 * A stored event as the event log and an order's history hand it over (its type and its payload's
 * JSON text), its payload the engine's record of that type; null when the text holds no object.
 */
export function loggedEvent(type: string, payloadText: string): EventBody | null {
  let payload: unknown;
  try {
    payload = JSON.parse(payloadText);
  } catch {
    return null;
  }
  const body = { type, payload };
  return isEventBody(body) ? body : null;
}

function isEventBody(value: { type: string; payload: unknown }): value is EventBody {
  return isObject(value.payload);
}

/**
 * Hears every stored event of the types named; `lost` runs when some never arrived (whoever shows
 * what they change reads it all again). Answers the function that stops listening.
 */
export function onEvent<T extends keyof EventPayloads>(types: T | readonly T[], handler: (event: EventOf<T>) => void, lost?: () => void): () => void {
  const wanted: readonly string[] = typeof types === 'string' ? [types] : types;
  return listen('corvanto://event', (value) => {
    if (eventsWereLost(value)) return lost?.();
    if (isOneOf<T>(value, wanted)) handler(value);
  });
}

// The guard narrows what the shell handed over, not a stored event: narrowing the whole union of
// events to EventOf<T> cost the type check a quarter of a million subtype comparisons, a tenth of
// its time.
function isOneOf<T extends keyof EventPayloads>(value: unknown, types: readonly string[]): value is EventOf<T> {
  return isEvent(value) && types.includes(value.type);
}

/**
 * Hears every stored event, of any type, and `null` when some never arrived: for readers that
 * re-read on whole families of events (every "ticket." one) or on the order an event is about.
 * A payload is read only after testing the event's type.
 */
export function onAnyEvent(handler: (event: Event | null) => void): () => void {
  return listen('corvanto://event', (value) => {
    if (eventsWereLost(value)) return handler(null);
    const event = storedEvent(value);
    if (event) handler(event);
  });
}

/**
 * The order an event's payload names, apart from the one it stands under: read by checking, for
 * the events whose payload has no record yet.
 */
export const payloadOrderId = (event: Event): unknown => member(event.payload, 'orderId');

/**
 * Settings as the engine's readers read them, defaults filled in: each document, and each plain
 * value in its type (a number, a switch, a text). The page parses none of their stored texts
 * itself. A key is null when nothing usable is stored. A failed read fails with its settings line.
 */
export async function readSettings<K extends keyof SettingsRead>(keys: readonly K[]): Promise<SettingsRead> {
  return unwrapResult(await commands.readSettings({ keys: [...keys] }));
}

/** One setting as `readSettings` reads it. */
export async function readSetting<K extends keyof SettingsRead>(key: K): Promise<NonNullable<SettingsRead[K]> | null> {
  return (await readSettings([key]))[key] ?? null;
}

/** One setting as `readSettings` reads it; null as well when the read fails (a window refused it, say). */
export async function readSettingOrNull<K extends keyof SettingsRead>(key: K): Promise<NonNullable<SettingsRead[K]> | null> {
  return readSetting(key).catch(() => null);
}

/**
 * Members of the families (keys that carry the listing they are about) as the engine's rows read
 * them, by key: a text or a document, null where nothing usable is stored.
 */
export async function readFamilySettings(keys: readonly (keyof SettingFamilyValues)[]): Promise<Record<string, unknown>> {
  const read: unknown = unwrapResult(await commands.readSettings({ keys: [...keys] }));
  return Object.fromEntries(keys.map((key) => [key, member(read, key) ?? null]));
}

/**
 * Several settings as `readSettings` reads them, each key that cannot be read (a document that is
 * no JSON fails the read it is in) answered as nothing while the others keep their reading.
 */
export async function readSettingsEach<K extends keyof SettingsRead>(keys: readonly K[]): Promise<SettingsRead> {
  try {
    return await readSettings(keys);
  } catch {
    const each = await Promise.all(keys.map((key) => readSettings([key]).catch((): SettingsRead => ({}))));
    return Object.assign({}, ...each);
  }
}

/**
 * Reads a setting afresh, changes it and writes it back whole as `actorStaffId`, whose right to the
 * key the back end checks. A failed read fails the write: an old or empty copy must not overwrite
 * what another screen stored there.
 */
export async function changeSetting<K extends SettingKey & keyof SettingsRead>(
  actorStaffId: string | null,
  key: K,
  change: (current: NonNullable<SettingsRead[K]> | null) => SettingValue<K>,
): Promise<void> {
  const current = await readSetting(key);
  await writeSetting(actorStaffId, key, change(current));
}
