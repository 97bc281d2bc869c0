// A skin the back office serves: named by address and digest, downloaded through the page's
// outside fetch, checked like any package, installed and worn; refused with its reasons when it
// fails; and the venue's own choice put back when the back office stops serving one.
import { readSkinSetting, type SkinSettingEntry } from './skin-settings';
import { isObject } from '../../platform/guards';
import { outsideFetch } from '../../platform/network';
import type { Refusal } from '../../skin/manifest';
import { readUpTo } from '../../bytes';
import { logger } from '../../logger';
import { builtInKioskSkin, type KioskSkinLook } from '../look';
import { isSha, sha256Hex } from './bytes';
import {
  changeInstalledSkins, dropSkinFiles, installKioskSkin, listInstalledSkins, readActiveSkinHash, SKIN_KEY, type InstalledKioskSkin, type SettingsWriter,
} from './installed';
import { MAX_PACKAGE_BYTES, packageLook, readKioskSkinPackage, type FilmProbe } from './package';

export const SERVED_KEY = 'kiosk.skinServed' as const;
export const ATTEMPT_KEY = 'kiosk_skin_served_attempt';
export const RETRY_AFTER_MS = 3_600_000;

export type ServedSkinDescriptor = { url: string; sha256: string };
export type ServedKioskSkinState = { sha256: string; url: string; state: 'worn' | 'refused'; refusals: Refusal[]; own: string; at: string };
export type ServedSyncOutcome = 'none' | 'reverted' | 'unchanged' | 'unreachable' | 'refused' | 'worn' | 'failed';
export type FloorCheck = (look: KioskSkinLook) => Promise<Refusal[]>;

export function parseServedSkinState(value: unknown): ServedKioskSkinState | null {
  if (!isObject(value) || !isSha(value.sha256) || (value.state !== 'worn' && value.state !== 'refused')) return null;
  const refusals = Array.isArray(value.refusals) ? value.refusals.filter((r): r is Refusal => isObject(r) && typeof r.reason === 'string') : [];
  return {
    sha256: value.sha256,
    url: typeof value.url === 'string' ? value.url : '',
    state: value.state,
    refusals,
    own: typeof value.own === 'string' ? value.own : '',
    at: typeof value.at === 'string' ? value.at : '',
  };
}

const readStored = readSkinSetting;

export async function readServedSkinState(): Promise<ServedKioskSkinState | null> {
  return parseServedSkinState(await readStored(SERVED_KEY));
}

/** A descriptor as the back office must give it, else none. */
export function readServedDescriptor(value: unknown): ServedSkinDescriptor | null {
  if (!isObject(value) || typeof value.url !== 'string' || !/^https:\/\/\S+$/.test(value.url) || !isSha(value.sha256)) return null;
  return { url: value.url, sha256: value.sha256 };
}

type Attempt = { sha256: string; at: number };

function readAttempt(): Attempt | null {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(ATTEMPT_KEY) ?? '');
    return isObject(value) && typeof value.sha256 === 'string' && typeof value.at === 'number' ? { sha256: value.sha256, at: value.at } : null;
  } catch {
    return null;
  }
}

/** The package's bytes, or null when it cannot be had whole and within the package limit. */
async function download(url: string): Promise<Uint8Array | null> {
  try {
    const response = await outsideFetch(url);
    if (!response.ok) return null;
    const declared = Number(response.headers.get('content-length'));
    if (Number.isFinite(declared) && declared > MAX_PACKAGE_BYTES) {
      void response.body?.cancel().catch(() => undefined);
      return null;
    }
    if (!response.body) {
      const bytes = new Uint8Array(await response.arrayBuffer());
      return bytes.length > MAX_PACKAGE_BYTES ? null : bytes;
    }
    return await readUpTo(response.body, MAX_PACKAGE_BYTES);
  } catch {
    return null;
  }
}

async function removeServed(keep: string | null, write: SettingsWriter): Promise<void> {
  let removed: InstalledKioskSkin[] = [];
  const changed = await changeInstalledSkins(
    (list) => {
      removed = list.filter((s) => s.source === 'served' && s.hash !== keep);
      return list.filter((s) => !(s.source === 'served' && s.hash !== keep));
    },
    (list) => !list.some((s) => s.source === 'served' && s.hash !== keep),
    write,
  );
  if (changed.ok && removed.length) dropSkinFiles(removed);
}

const written = async (write: SettingsWriter, entries: readonly SkinSettingEntry[]) => {
  try {
    return (await write(entries)).status === 'ok';
  } catch {
    return false;
  }
};

/**
 * Applies what the back office serves now. `write` is the settings writer the back-office client
 * acts with (no write goes without an actor); `now` is the clock, for the hour between attempts.
 */
export async function syncServedKioskSkin(
  descriptor: ServedSkinDescriptor | null | undefined,
  probe: FilmProbe | null,
  floorCheck: FloorCheck,
  write: SettingsWriter,
  now: () => number = Date.now,
): Promise<ServedSyncOutcome> {
  try {
    const state = await readServedSkinState();
    if (!descriptor) {
      if (!state) return 'none';
      const list = await listInstalledSkins();
      const own = list.some((s) => s.hash === state.own && s.source === 'venue') ? state.own : '';
      if (!(await written(write, [[SKIN_KEY, own], [SERVED_KEY, null]]))) return 'failed';
      await removeServed(null, write);
      return 'reverted';
    }
    if (state && state.sha256 === descriptor.sha256) return 'unchanged';
    let own = state?.own;
    if (own === undefined) {
      const everyday = readActiveSkinHash(await readStored(SKIN_KEY));
      own = everyday && (await listInstalledSkins()).some((s) => s.hash === everyday && s.source === 'venue') ? everyday : '';
    }
    const attempt = readAttempt();
    const at = now();
    if (attempt && attempt.sha256 === descriptor.sha256 && at >= attempt.at && at < attempt.at + RETRY_AFTER_MS) return 'unreachable';
    localStorage.setItem(ATTEMPT_KEY, JSON.stringify({ sha256: descriptor.sha256, at }));
    const bytes = await download(descriptor.url);
    if (!bytes) return 'unreachable';
    localStorage.removeItem(ATTEMPT_KEY);

    const refuse = async (refusals: Refusal[]) => {
      const value: ServedKioskSkinState = { sha256: descriptor.sha256, url: descriptor.url, state: 'refused', refusals, own: own!, at: new Date(now()).toISOString() };
      return (await written(write, [[SERVED_KEY, value]])) ? 'refused' : 'failed';
    };
    if ((await sha256Hex(bytes)) !== descriptor.sha256) return await refuse([{ reason: 'served_hash' }]);
    const pkg = await readKioskSkinPackage(bytes, builtInKioskSkin, probe);
    if (!pkg.ok) return await refuse(pkg.refusals);
    const failures = await floorCheck(packageLook(pkg));
    if (failures.length) return await refuse(failures);
    const installed = await installKioskSkin(pkg, bytes, null, 'served', write);
    if (!installed.ok) return 'failed';
    const worn: ServedKioskSkinState = { sha256: descriptor.sha256, url: descriptor.url, state: 'worn', refusals: [], own, at: new Date(now()).toISOString() };
    if (!(await written(write, [[SKIN_KEY, descriptor.sha256], [SERVED_KEY, worn]]))) return 'failed';
    await removeServed(descriptor.sha256, write);
    return 'worn';
  } catch (error) {
    void logger.warn(`kiosk skin: the served skin could not be applied: ${String(error)}`);
    return 'failed';
  }
}
