// Venue settings read and written through the command bindings. The OrNull reads never fail: they
// are for readers that must keep working with a default; every other read or write fails with the
// one-line failure text that the calling screen shows as it is. Every write names who acts (the
// caller passes the signed-in person, or null for the window's own), and the back end checks that
// person's right to each key.
import { commands, type Envelope } from '../generated/bindings';
import type { Event, SettingScalars, Settings } from '../generated/records';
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

/** Writes as `actorStaffId`, whose right to change the keys the back end checks; with null, as the window's own person (the device with nobody signed in). */
export function writeSettingsRaw(actorStaffId: string | null, entries: [string, string][]): Promise<Envelope<Event[]>> {
  return actorStaffId !== null ? commands.setVenueConfigAs({ actorStaffId, entries }) : commands.setVenueConfig({ entries });
}

export async function writeSettings(actorStaffId: string | null, entries: [string, string][]): Promise<void> {
  unwrapResult(await writeSettingsRaw(actorStaffId, entries));
}

/** A setting the engine knows the form of: a document or a plain value. */
export type SettingKey = keyof Settings | keyof SettingScalars;
export type SettingValue<K extends SettingKey> = K extends keyof Settings ? Settings[K] : K extends keyof SettingScalars ? SettingScalars[K] : never;
/** One key with a value of its own type, or null to leave nothing stored (an empty text), which every reader takes as its default. */
export type SettingEntry = { [K in SettingKey]: readonly [K, SettingValue<K> | null] }[SettingKey];

// The plain values' keys; the compiler holds this to the generated list, no key more or less.
const scalarKeys = {
  'venue.name': true, 'venue.country': true, 'venue.currency': true, 'venue.currencyDigits': true, 'venue.vatRateBp': true,
  'venue.timezone': true, 'tax.defaultRateId': true, 'orders.itemSort': true, 'appearance.skin': true, 'businessDate.rolloverHour': true,
  'approvals.voidThresholdMinor': true, 'approvals.discountThresholdMinor': true, 'approvals.compThresholdMinor': true,
  'timeclock.enabled': true, 'stations.enabled': true, 'scale.enabled': true, 'kds.enabled': true, 'inventory.enabled': true, 'purchasing.enabled': true, 'purchasing.authority': true, 'purchasing.scope': true,
  'floor.enabled': true, 'telemetry.enabled': true, 'packaging.enabled': true, 'loyalty.enabled': true, 'intake.enabled': true,
  'customers.enabled': true, 'customers.requireOnOrder': true, 'customers.scanIds': true, 'customers.secondName': true,
  'customers.defaultKind': true, 'customers.idCheck': true, 'customers.source': true, 'loyalty.source': true, 'cameras.enabled': true, 'agent.enabled': true, 'b2b.enabled': true, 'b2b.inRail': true, 'shelfLabels.enabled': true, 'priceLabels.enabled': true,
  'inventory.locations': true, 'inventory.recipes': true, 'costing.enabled': true,
  'costing.policy': true, 'reservations.enabled': true, 'preorders.enabled': true,
  'supply.enabled': true, 'reservations.defaultDurationMin': true, 'reservations.slotMin': true, 'reservations.deposits': true,
  'preorders.printSlip': true, 'supply.city': true,
  'appearance.signature': true, 'stations.bumpGraceSeconds': true, 'stations.intakeDecisionPoint': true, 'stations.acceptIntake': true,
  'intake.acceptWindowMinutes': true, 'intake.notCollectedAfterMinutes': true,
  'stations.itemTiming': true,
  // The till's order-taking and pay rules, and the time clock's threshold.
  'orders.defaultType': true, 'orders.catalogView': true, 'orders.typeChangePrices': true, 'service.askCustomerName': true,
  'orders.askGuestCount': true, 'orders.orderNote': true, 'orders.showItemPhotos': true, 'orders.showAllergenChips': true,
  'orders.showItemCode': true, 'orders.detailsAllergens': true, 'orders.detailsStock': true, 'orders.detailsProduct': true,
  'coursing.enabled': true, 'approvals.voidFiredAlways': true, 'returns.windowDays': true,
  'timeclock.longShiftHours': true, 'scale.device': true, 'scale.deviceSerial': true,
  'scan.enabled': true, 'scan.handoffHost': true, 'scan.transport': true, 'scan.confirmOnAdd': true, 'scan.terminator': true, 'scan.idleMs': true,
  'scan.serialPort': true, 'scan.serialBaud': true, 'scan.labelLayout': true, 'scan.labelWeightDecimals': true, 'scan.labelPriceWins': true,
  'email.enabled': true, 'email.closeTo': true, 'email.attachment': true,
  // Table service, the kiosk switch, the backups' encryption and the idle terminal's cover.
  'floor.tableService': true, 'kiosk.enabled': true, 'kiosk.payment': true, 'kiosk.sendAtConfirm': true, 'kiosk.maxOpenUnpaid': true,
  'kiosk.idleSeconds': true, 'kiosk.collectionsOnly': true, 'kiosk.idleImage': true, 'kiosk.tileSize': true, 'kiosk.firstLanguage': true, 'backup.encrypted': true, 'security.idleMode': true, 'security.lockAfterMinutes': true,
  'security.coverBeforeRoster': true, 'security.coverImage': true,
  // Whether the program checks for updates, and installs them, by itself.
  'updates.autoCheck': true, 'updates.autoInstall': true,
  // Minutes between the master's catalog polls of its back office.
  'sync.catalogPollMinutes': true,
} satisfies Record<keyof SettingScalars, true>;

/** The stored text of a value: a plain value as it is (a switch "true" or "false"), a document as JSON; null as nothing, an empty text. */
export function settingText<K extends SettingKey>(key: K, value: SettingValue<K> | null): string {
  if (value === null) return '';
  return key in scalarKeys ? String(value) : JSON.stringify(value);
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
  await writeSettings(actorStaffId, entries.map(([key, value]) => settingEntry(key, value)));
}

export async function readSettingText(key: string): Promise<string | null> {
  const text = unwrapResult(await readStored(key));
  return typeof text === 'string' ? text : null;
}

/** The failure of a stored document that is no JSON, as the back end words it for the floor's lists. */
export function unreadableJson(key: string): Error {
  return new Error(`venue_config ${key} is not readable JSON`);
}

export async function readSettingJson(key: string): Promise<unknown> {
  const text = await readSettingText(key);
  if (text === null || text.trim() === '') return null;
  try {
    const value: unknown = JSON.parse(text);
    return value;
  } catch {
    throw unreadableJson(key);
  }
}

/**
 * Reads a JSON document afresh, changes it and writes it back whole as the signed-in person, whose
 * right to the key the back end checks. A failed read fails the write: an old or empty copy must
 * not overwrite what another screen stored there.
 */
export async function changeSettingJson(actorStaffId: string | null, key: string, change: (current: unknown) => unknown): Promise<void> {
  const current = await readSettingJson(key);
  await writeSettings(actorStaffId, [[key, JSON.stringify(change(current))]]);
}

/** Whether the kiosks' maintenance code is set: the back end answers only that, never the code's record. */
export async function kioskMaintenanceCodeSet(): Promise<boolean> {
  return (await readSettingText('kiosk.maintenanceCode')) === 'set';
}
