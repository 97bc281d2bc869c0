// The venue's camera settings as every camera screen and loop reads them, the per-device secrets of
// the providers (held by the back end: the page sets them and asks whether one is stored, never
// reads one), this screen's choice of cameras, and how live video reaches this device.
import { commands } from '../generated/bindings';
import type { CameraEntryDoc } from '../generated/records';
import { readCameraTexts, writeCameraTexts, type CameraTextKey } from '../platform/camera-settings';
import { readSettings } from '../platform/client';
import { settingEntry } from '../platform/settings';
import { settingsFailureLine } from '../platform/failure-text';
import { unreadableJson } from '../platform/settings';
import { staffState } from '../staff/state';
import { livePlan, type LivePlan, type WallChoice } from './rules';

export type CameraProvider = {
  id: string;
  type: string;
  name: string;
  host: string;
  settings: Record<string, string>;
  insecureTls: boolean;
};

export type CameraEntry = {
  id: string;
  providerId: string;
  externalId: string;
  name: string;
  quality: 'low' | 'high';
  area?: string;
};

export type CameraSettings = {
  enabled: boolean;
  wall: boolean;
  overlay: boolean;
  preferLive: boolean;
  providers: CameraProvider[];
  registry: CameraEntry[];
  hostDeviceId: string | null;
  restreamerUrl: string | null;
  viewRoles: string[];
};

export const CAMERA_KEYS = {
  enabled: 'cameras.enabled',
  wall: 'cameras.wall',
  overlay: 'cameras.overlay',
  preferLive: 'cameras.preferLive',
  providers: 'cameras.providers',
  registry: 'cameras.registry',
  hostDeviceId: 'cameras.hostDeviceId',
  restreamerUrl: 'cameras.restreamerUrl',
  viewRoles: 'cameras.viewRoles',
} as const satisfies Record<keyof CameraSettings, string>;
// The fields read from their stored texts: the engine has no reader of them yet.
type TextKeyed = { [F in keyof typeof CAMERA_KEYS]: (typeof CAMERA_KEYS)[F] extends CameraTextKey ? F : never }[keyof typeof CAMERA_KEYS];

type Field = keyof CameraSettings;
export const FIELDS: readonly Field[] = ['enabled', 'wall', 'overlay', 'preferLive', 'providers', 'registry', 'hostDeviceId', 'restreamerUrl', 'viewRoles'];

export const CAMERAS_OFF: CameraSettings = {
  enabled: false,
  wall: false,
  overlay: true,
  preferLive: true,
  providers: [],
  registry: [],
  hostDeviceId: null,
  restreamerUrl: null,
  viewRoles: [],
};

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');

function providerOf(v: unknown): CameraProvider | null {
  if (!isRecord(v) || typeof v.id !== 'string' || !v.id) return null;
  const settings: Record<string, string> = {};
  if (isRecord(v.settings)) for (const [k, value] of Object.entries(v.settings)) if (typeof value === 'string') settings[k] = value;
  return { id: v.id, type: text(v.type), name: text(v.name), host: text(v.host), settings, insecureTls: v.insecureTls !== false };
}

// The engine's entry, which gives no member it could not read as a text.
function entryOf(doc: CameraEntryDoc): CameraEntry {
  const entry: CameraEntry = { id: doc.id, providerId: doc.providerId ?? '', externalId: doc.externalId ?? '', name: doc.name ?? '', quality: doc.quality === 'low' ? 'low' : 'high' };
  if (typeof doc.area === 'string') entry.area = doc.area;
  return entry;
}

// A device id: stored as its own text, though a JSON text of one is read too.
function plainText(stored: string): string | null {
  let value = stored;
  try {
    const parsed: unknown = JSON.parse(stored);
    if (typeof parsed === 'string') value = parsed;
  } catch {
    // The text itself.
  }
  const trimmed = value.trim();
  return trimmed ? trimmed : null;
}

// The restreamer's address as the back end reaches it: the stored text, trimmed and without any
// trailing "/", so that a path joined to it never has two.
function restreamerOf(stored: string): string | null {
  const address = stored.trim().replace(/\/+$/, '');
  return address ? address : null;
}

const parsed = (stored: string): { ok: true; value: unknown } | { ok: false } => {
  try {
    return { ok: true, value: JSON.parse(stored) };
  } catch {
    return { ok: false };
  }
};
// Each key's reading of its stored JSON; undefined for text that is not JSON at all.
const json = <T>(read: (value: unknown) => T) => (stored: string): T | undefined => {
  const p = parsed(stored);
  return p.ok ? read(p.value) : undefined;
};

// The settings the engine reads for the page; the others are the camera screens' own texts.
type EngineField = 'enabled' | 'registry';
type TextField = TextKeyed;
const TEXT_FIELDS: readonly TextField[] = ['wall', 'overlay', 'preferLive', 'providers', 'hostDeviceId', 'restreamerUrl', 'viewRoles'];

const DECODERS: { [F in TextField]: (stored: string) => CameraSettings[F] | undefined } = {
  wall: json((v) => v === true),
  overlay: json((v) => v !== false),
  preferLive: json((v) => v !== false),
  providers: json((v) => (Array.isArray(v) ? v.map(providerOf).filter((p): p is CameraProvider => p !== null) : [])),
  hostDeviceId: plainText,
  restreamerUrl: restreamerOf,
  // Who may look, as the back end grants it: a list with anything but texts in it limits nobody.
  viewRoles: json((v) => (Array.isArray(v) && v.every((r) => typeof r === 'string') ? v.filter((r): r is string => typeof r === 'string') : [])),
};

/** One key's value from its stored text; `undefined` for text that is not the JSON it should be. */
export function decodeField<F extends TextField>(field: F, stored: string | null): CameraSettings[F] | undefined {
  if (stored === null || stored.trim() === '') return CAMERAS_OFF[field];
  return DECODERS[field](stored);
}

function decodeTexts(stored: readonly (string | null)[], strict: boolean): Pick<CameraSettings, TextField> {
  const one = <F extends TextField>(f: F): CameraSettings[F] => {
    const value = decodeField(f, stored[TEXT_FIELDS.indexOf(f)] ?? null);
    if (value !== undefined) return value;
    if (strict) throw unreadableJson(CAMERA_KEYS[f]);
    return CAMERAS_OFF[f];
  };
  return {
    wall: one('wall'),
    overlay: one('overlay'),
    preferLive: one('preferLive'),
    providers: one('providers'),
    hostDeviceId: one('hostDeviceId'),
    restreamerUrl: one('restreamerUrl'),
    viewRoles: one('viewRoles'),
  };
}

async function readEngineFields(): Promise<Pick<CameraSettings, EngineField>> {
  const read = await readSettings(['cameras.enabled', 'cameras.registry']);
  return { enabled: read['cameras.enabled'] === true, registry: (read['cameras.registry'] ?? []).map(entryOf) };
}

async function readAll(strict: boolean): Promise<CameraSettings> {
  const [engine, texts] = await Promise.all([
    strict ? readEngineFields() : readEngineFields().catch(() => ({ enabled: CAMERAS_OFF.enabled, registry: CAMERAS_OFF.registry })),
    readCameraTexts(TEXT_FIELDS.map((f) => CAMERA_KEYS[f]), !strict),
  ]);
  return { ...engine, ...decodeTexts(texts, strict) };
}

/** Every key at once; a failed read or unreadable text counts as absent. */
export async function readCameraSettings(): Promise<CameraSettings> {
  return readAll(false);
}

/** For the settings tab: a failed read or unreadable JSON throws, so nothing unread is overwritten. */
export async function readCameraSettingsStrict(): Promise<CameraSettings> {
  return readAll(true);
}

/** The values of `source` for exactly the fields `patch` holds. */
export function sameFields(source: CameraSettings, patch: Partial<CameraSettings>): Partial<CameraSettings> {
  const out: Partial<CameraSettings> = {};
  for (const f of FIELDS) if (f in patch) Object.assign(out, { [f]: source[f] });
  return out;
}

/** The stored text of each field the patch holds, in one list. */
export function patchEntries(patch: Partial<CameraSettings>): [string, string][] {
  const entries: [string, string][] = [];
  for (const f of FIELDS) {
    if (!(f in patch)) continue;
    const value = patch[f];
    if (f === 'hostDeviceId' || f === 'restreamerUrl') entries.push([CAMERA_KEYS[f], typeof value === 'string' ? value.trim() : '']);
    else if (f === 'enabled' && patch.enabled !== undefined) entries.push(settingEntry('cameras.enabled', patch.enabled));
    else if (f === 'registry' && patch.registry !== undefined) entries.push(settingEntry('cameras.registry', patch.registry));
    else if (value !== undefined) entries.push([CAMERA_KEYS[f], JSON.stringify(value)]);
  }
  return entries;
}

/** One write as the signed-in person (else the window's own); a refusal throws its text. */
export async function saveCameraSettings(patch: Partial<CameraSettings>): Promise<void> {
  const entries = patchEntries(patch);
  if (entries.length === 0) return;
  await writeCameraTexts(actor(), entries);
}

const actor = (): string | null => staffState.get().staff?.id ?? null;

// ---- Secrets -------------------------------------------------------------------------------
// A clear value the device's key-value store once held under this key is moved into the back
// end's credential store when the back end first opens that file; the page cannot read it either way.

export const credentialKey = (providerId: string) => `camera_credential_${providerId}`;

/** Whether a secret is stored for the provider; false when the store cannot tell. */
export async function credentialIsSet(providerId: string): Promise<boolean> {
  try {
    const answer = await commands.secretIsSet({ key: credentialKey(providerId) });
    return answer.status === 'ok' && answer.data === true;
  } catch {
    return false;
  }
}

/** Stores (or, with null, removes) the provider's secret as the signed-in person; a refusal throws. */
export async function setCredential(providerId: string, value: string | null): Promise<void> {
  const answer = await commands.setSecret({ key: credentialKey(providerId), value, actorStaffId: actor() });
  if (answer.status === 'error') throw new Error(settingsFailureLine(answer.error));
}

// The venue restreamer's login: the back end keeps it apart from the stored address, sends it only
// there, and answers a page only whether one is kept.
const RESTREAMER_LOGIN = 'restreamer_login';
const WITH_USER_INFO = /^(\s*https?:\/\/)([^/]*)@/i;

/** The address without its user info, and whether it carried a login. */
export function splitRestreamerLogin(typed: string): { address: string; login: boolean } {
  const found = WITH_USER_INFO.exec(typed);
  const plain = found ? `${found[1] ?? ''}${typed.slice(found[0].length)}` : typed;
  return { address: restreamerOf(plain) ?? '', login: found !== null && (found[2] ?? '') !== '' };
}

/** The address with this login as its user info, which the back end then keeps apart. */
export function withRestreamerLogin(address: string, user: string, password: string): string {
  const plain = splitRestreamerLogin(address).address;
  const scheme = /^https?:\/\//i.exec(plain)?.[0] ?? 'http://';
  return `${scheme}${encodeURIComponent(user)}:${encodeURIComponent(password)}@${plain.slice(scheme.length)}`;
}

export async function restreamerLoginKept(): Promise<boolean> {
  try {
    const answer = await commands.secretIsSet({ key: RESTREAMER_LOGIN });
    return answer.status === 'ok' && answer.data === true;
  } catch {
    return false;
  }
}

export async function clearRestreamerLogin(): Promise<void> {
  const answer = await commands.setSecret({ key: RESTREAMER_LOGIN, value: null, actorStaffId: actor() });
  if (answer.status === 'error') throw new Error(settingsFailureLine(answer.error));
}

// ---- Ids, areas, fields ----------------------------------------------------------------------

/** The prefix, "_", the time in base 36 and four random base-36 characters. */
export function newId(prefix: string, now: number = Date.now(), random: () => number = Math.random): string {
  let tail = '';
  for (let i = 0; i < 4; i++) tail += Math.floor(random() * 36).toString(36);
  return `${prefix}_${now.toString(36)}${tail}`;
}

export function newProvider(type: string): CameraProvider {
  return { id: newId('cp'), type, name: '', host: '', settings: {}, insecureTls: true };
}

/** A registry entry added from a listed camera, once only: the registry unchanged when it is there already. */
export function withCameraAdded(registry: readonly CameraEntry[], providerId: string, externalId: string, name: string): CameraEntry[] {
  if (registry.some((e) => e.providerId === providerId && e.externalId === externalId)) return registry.slice();
  return [...registry, { id: newId('cam'), providerId, externalId, name, quality: 'low' }];
}

export type DriverField = { key: string; label: string; required?: boolean; secret?: boolean; optional?: boolean; splitsCredentials?: boolean; placeholder?: string; help?: string };

/** The required, not secret fields still empty (`host` from the provider, others from its settings). */
export function missingFields(provider: CameraProvider, fields: readonly DriverField[]): DriverField[] {
  return fields.filter((f) => !f.optional && !f.secret && (f.key === 'host' ? provider.host : provider.settings[f.key] ?? '').trim() === '');
}

// ---- This screen's choice ----------------------------------------------------------------------

export const WALL_CHOICE_KEY = 'corvanto' + '.cameras.wall';

export function parseWallChoice(raw: string | null): WallChoice {
  try {
    const v: unknown = raw === null ? null : JSON.parse(raw);
    if (isRecord(v)) {
      if (v.kind === 'area' && typeof v.area === 'string') return { kind: 'area', area: v.area };
      if (v.kind === 'custom' && Array.isArray(v.ids)) return { kind: 'custom', ids: v.ids.filter((id): id is string => typeof id === 'string') };
    }
  } catch {
    // All cameras.
  }
  return { kind: 'all' };
}

export function loadWallChoice(): WallChoice {
  try {
    return parseWallChoice(window.localStorage.getItem(WALL_CHOICE_KEY));
  } catch {
    return { kind: 'all' };
  }
}

export function saveWallChoice(choice: WallChoice): void {
  try {
    window.localStorage.setItem(WALL_CHOICE_KEY, JSON.stringify(choice));
  } catch {
    // A choice that cannot be kept lasts as long as the screen.
  }
}

// ---- Live video on this device -----------------------------------------------------------------

export type DeviceFacts = { deviceId: string | null; role: string | null };

export async function deviceFacts(): Promise<DeviceFacts> {
  try {
    const profile = await commands.getDeviceProfile();
    return { deviceId: profile?.deviceId ?? null, role: profile?.role ?? null };
  } catch {
    return { deviceId: null, role: null };
  }
}

/** How live video reaches this device: the device list is read only when a host device is set. */
export async function buildLivePlan(settings: CameraSettings, device?: DeviceFacts): Promise<LivePlan> {
  const facts = device ?? (await deviceFacts());
  let devices: { id: string; name: string | null }[] | null = null;
  if (settings.hostDeviceId) {
    try {
      const listed = await commands.listDevices();
      devices = listed.status === 'ok' ? listed.data.map((d) => ({ id: d.id, name: d.name })) : null;
    } catch {
      devices = null;
    }
  }
  return livePlan({ restreamerUrl: settings.restreamerUrl, hostDeviceId: settings.hostDeviceId, devices, deviceId: facts.deviceId, role: facts.role });
}

// ---- Answers of the drivers' transport -------------------------------------------------------

/** Base64 read as UTF-8, in slices so that a large body never needs one huge string. */
export function decodeBase64Text(base64: string): string {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let at = 0; at < binary.length; at += 32_768) {
    const end = Math.min(binary.length, at + 32_768);
    for (let i = at; i < end; i++) bytes[i] = binary.charCodeAt(i);
  }
  return new TextDecoder().decode(bytes);
}

export function decodeJson(base64: string): unknown {
  try {
    return JSON.parse(decodeBase64Text(base64));
  } catch {
    return undefined;
  }
}

export type Still = { dataUri: string; bytes: number };

export function stillOf(contentType: string | null, base64: string): Still {
  const type = (contentType ?? '').split(';')[0]!.trim() || 'image/jpeg';
  return { dataUri: `data:${type};base64,${base64}`, bytes: Math.floor((base64.length * 3) / 4) };
}

export const isWebPage = (contentType: string | null) => (contentType ?? '').toLowerCase().includes('text/html');
