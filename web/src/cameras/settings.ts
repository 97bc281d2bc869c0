// The venue's camera settings as every camera screen and loop reads them, the per-device secrets of
// the providers (held by the back end: the page sets them and asks whether one is stored, never
// reads one), this screen's choice of cameras, and how live video reaches this device.
import { fromBase64 } from '../base64';
import { commands } from '../generated/bindings';
import type { CameraEntryDoc, SettingsRead } from '../generated/records';
import { readSettings, readSettingsEach } from '../platform/client';
import { writeSettingEntries, type SettingEntry } from '../platform/settings';
import { settingsFailureLine } from '../platform/failure-text';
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
  /** Set by the back end alone: the master keeps a login for the restreamer. */
  restreamerLoginKept: boolean;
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
  restreamerLoginKept: 'cameras.restreamerLoginKept',
  viewRoles: 'cameras.viewRoles',
} as const satisfies Record<keyof CameraSettings, keyof SettingsRead>;

type Field = keyof CameraSettings;
export const FIELDS: readonly Field[] = ['enabled', 'wall', 'overlay', 'preferLive', 'providers', 'registry', 'hostDeviceId', 'restreamerUrl', 'restreamerLoginKept', 'viewRoles'];
const KEYS = FIELDS.map((f) => CAMERA_KEYS[f]);

export const CAMERAS_OFF: CameraSettings = {
  enabled: false,
  wall: false,
  overlay: true,
  preferLive: true,
  providers: [],
  registry: [],
  hostDeviceId: null,
  restreamerUrl: null,
  restreamerLoginKept: false,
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

/**
 * The settings as the engine reads them (null: nothing usable stored). The switches and the
 * providers are plain JSON the engine keeps as stored: the camera screens' own rules read them.
 */
export function cameraSettingsOf(read: SettingsRead): CameraSettings {
  const providers = read['cameras.providers'];
  return {
    enabled: read['cameras.enabled'] === true,
    wall: read['cameras.wall'] === true,
    overlay: read['cameras.overlay'] !== false,
    preferLive: read['cameras.preferLive'] !== false,
    providers: Array.isArray(providers) ? providers.map(providerOf).filter((p): p is CameraProvider => p !== null) : [],
    registry: (read['cameras.registry'] ?? []).map(entryOf),
    hostDeviceId: read['cameras.hostDeviceId'] ?? null,
    restreamerUrl: read['cameras.restreamerUrl'] ?? null,
    restreamerLoginKept: read['cameras.restreamerLoginKept'] === true,
    viewRoles: read['cameras.viewRoles'] ?? [],
  };
}

async function readAll(strict: boolean): Promise<CameraSettings> {
  return cameraSettingsOf(await (strict ? readSettings(KEYS) : readSettingsEach(KEYS)));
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

/** Each field the patch holds, in its own type, for one write. */
export function patchEntries(patch: Partial<CameraSettings>): SettingEntry[] {
  const entries: SettingEntry[] = [];
  const put = <F extends Field>(f: F, entry: (value: CameraSettings[F]) => SettingEntry) => {
    const value = patch[f];
    if (value !== undefined) entries.push(entry(value));
  };
  put('enabled', (v) => ['cameras.enabled', v]);
  put('wall', (v) => ['cameras.wall', v]);
  put('overlay', (v) => ['cameras.overlay', v]);
  put('preferLive', (v) => ['cameras.preferLive', v]);
  put('providers', (v) => ['cameras.providers', v]);
  put('registry', (v) => ['cameras.registry', v]);
  // A cleared host or address is stored as nothing.
  if ('hostDeviceId' in patch) entries.push(['cameras.hostDeviceId', patch.hostDeviceId?.trim() || null]);
  if ('restreamerUrl' in patch) entries.push(['cameras.restreamerUrl', patch.restreamerUrl?.trim() || null]);
  put('viewRoles', (v) => ['cameras.viewRoles', v]);
  return entries;
}

/** One write as the signed-in person (else the window's own); a refusal throws its text. */
export async function saveCameraSettings(patch: Partial<CameraSettings>): Promise<void> {
  const entries = patchEntries(patch);
  if (entries.length === 0) return;
  await writeSettingEntries(actor(), entries);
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
  // Trimmed and without a trailing "/", as the engine keeps the address.
  return { address: plain.trim().replace(/\/+$/, ''), login: found !== null && (found[2] ?? '') !== '' };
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
  return livePlan({ restreamerUrl: settings.restreamerUrl, restreamerLoginKept: settings.restreamerLoginKept, hostDeviceId: settings.hostDeviceId, devices, deviceId: facts.deviceId, role: facts.role });
}

// ---- Answers of the drivers' transport -------------------------------------------------------

/** Base64 read as UTF-8. */
export function decodeBase64Text(base64: string): string {
  return new TextDecoder().decode(fromBase64(base64));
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
