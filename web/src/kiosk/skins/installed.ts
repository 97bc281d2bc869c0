// The venue's installed kiosk skins: the list in the venue settings, pictures, fonts and
// stylesheets in the image cache under a synthetic address per package, films in the kiosk media
// store by their own digest; and the look a kiosk wears now.
import { commands, type Envelope } from '../../generated/bindings';
import { isObject, oneOf } from '../../platform/guards';
import { readSkinSetting, staffAwareSkinWrite, type SkinSettingsWriter } from './skin-settings';
import { isSkinPath, readKioskSkinManifest, writtenManifest, type KioskSkin } from '../../skin/manifest';
import { builtInLookWithFilms, type KioskSkinLook } from '../look';
import { fromBase64, isSha, sha256Hex, toBase64 } from './bytes';
import type { KioskSkinPackage } from './package';
import { parseKioskSkinSchedule, pickScheduledSkin, SCHEDULE_KEY, skinScheduleMoment, type ScheduleMoment } from './schedule';
import { SKIN_ORIGIN } from '../../platform/skin-origin';
import { prepareSkinCss } from './stylesheet';

export const SKINS_KEY = 'kiosk.skins' as const;
export const SKIN_KEY = 'kiosk.skin' as const;
export const FILM_PIECE = 3_145_728;
/** What any one setting may hold. */
export const SETTING_MAX_BYTES = 65_536;

const FILE_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/svg+xml', 'font/woff2', 'text/css'] as const;
const FILM_TYPES = ['video/mp4', 'video/webm'] as const;

export type InstalledFile = { path: string; contentType: string; bytes: number };
export type InstalledFilm = { path: string; sha: string; contentType: string; bytes: number };
export type InstalledKioskSkin = {
  hash: string;
  skin: KioskSkin;
  files: InstalledFile[];
  media: InstalledFilm[];
  bytes: number;
  installedAt: string;
  installedBy: string | null;
  source: 'venue' | 'served';
};

/** A settings write: the entries in one call. The tab's is the staff-aware one; the served sync is handed its own. */
export type SettingsWriter = SkinSettingsWriter;
const staffAwareWrite = staffAwareSkinWrite;

export const skinFileUrl = (hash: string, path: string) => `${SKIN_ORIGIN}/${hash}/${path}`;
export const skinFileUrls = (list: readonly InstalledKioskSkin[]) => list.flatMap((s) => s.files.map((f) => skinFileUrl(s.hash, f.path)));

const size = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** The skins a stored list holds; an element that is not a whole skin is dropped. */
export function readInstalledSkins(stored: unknown): InstalledKioskSkin[] {
  const value = Array.isArray(stored) ? stored : [];
  const out: InstalledKioskSkin[] = [];
  for (const element of value) {
    if (!isObject(element) || !isSha(element.hash) || out.some((s) => s.hash === element.hash)) continue;
    const read = readKioskSkinManifest(element.manifest);
    if (!read.ok || !Array.isArray(element.files)) continue;
    const files: InstalledFile[] = [];
    let whole = true;
    for (const f of element.files) {
      if (isObject(f) && isSkinPath(f.path) && oneOf(FILE_TYPES, f.contentType)) files.push({ path: f.path, contentType: f.contentType, bytes: size(f.bytes) });
      else whole = false;
    }
    const media: InstalledFilm[] = [];
    const mediaIn: unknown[] = Array.isArray(element.media) ? element.media : [];
    for (const m of mediaIn) {
      if (isObject(m) && isSkinPath(m.path) && isSha(m.sha) && oneOf(FILM_TYPES, m.contentType)) media.push({ path: m.path, sha: m.sha, contentType: m.contentType, bytes: size(m.bytes) });
      else whole = false;
    }
    if (!whole) continue;
    out.push({
      hash: element.hash,
      skin: read.skin,
      files,
      media,
      bytes: size(element.bytes),
      installedAt: typeof element.installedAt === 'string' ? element.installedAt : '',
      installedBy: typeof element.installedBy === 'string' ? element.installedBy : null,
      source: element.source === 'served' ? 'served' : 'venue',
    });
  }
  return out;
}

export function writeInstalledSkins(list: readonly InstalledKioskSkin[]): string {
  return JSON.stringify(storedSkins(list));
}

/** The installed list as it is stored. */
function storedSkins(list: readonly InstalledKioskSkin[]) {
  return list.map((s) => ({
    hash: s.hash,
    manifest: writtenManifest(s.skin),
    files: s.files,
    media: s.media,
    bytes: s.bytes,
    installedAt: s.installedAt,
    installedBy: s.installedBy,
    source: s.source,
  }));
}

export function readActiveSkinHash(text: string | null | undefined): string | null {
  const trimmed = (text ?? '').trim();
  return isSha(trimmed) ? trimmed : null;
}

const readStored = readSkinSetting;
// Whether two readings of the list are the same list.
const sameList = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export async function listInstalledSkins(): Promise<InstalledKioskSkin[]> {
  return readInstalledSkins(await readStored(SKINS_KEY));
}

type ListChange = (list: InstalledKioskSkin[]) => InstalledKioskSkin[] | { refused: 'not_installed' };

/**
 * Changes the installed list as a whole. The list is read again just before the write and, when
 * another writer (the tab or the served sync in another window) changed it meanwhile, the change is
 * made again on what it holds now. After the write the list is read back: another's write that
 * landed in between leaves `holds` false, and the change is made once more. Without a conditional
 * write in the engine a change can still be lost when another window's whole write falls between
 * the last read and the write; this page's own changes never race.
 */
export function changeInstalledSkins(
  change: ListChange,
  holds: (list: InstalledKioskSkin[]) => boolean,
  write: SettingsWriter,
): Promise<{ ok: true } | { ok: false; reason: 'not_installed' | 'config_refused' }> {
  // Changes made in this page go one at a time; the reads below catch those of other windows.
  const turn = changes.then(() => changeOnce(change, holds, write));
  changes = turn.then(
    () => undefined,
    () => undefined,
  );
  return turn;
}

let changes: Promise<void> = Promise.resolve();

async function changeOnce(
  change: ListChange,
  holds: (list: InstalledKioskSkin[]) => boolean,
  write: SettingsWriter,
): Promise<{ ok: true } | { ok: false; reason: 'not_installed' | 'config_refused' }> {
  let before = await readStored(SKINS_KEY);
  let merged = false;
  for (let attempt = 0; attempt < 3; attempt++) {
    const next = change(readInstalledSkins(before));
    if (!Array.isArray(next)) return { ok: false, reason: next.refused };
    const stored = storedSkins(next);
    if (new TextEncoder().encode(JSON.stringify(stored)).length > SETTING_MAX_BYTES) return { ok: false, reason: 'config_refused' };
    const now = await readStored(SKINS_KEY);
    if (!sameList(now, before) && !merged) {
      merged = true;
      before = now;
      attempt--;
      continue;
    }
    try {
      const result = await write([[SKINS_KEY, stored]]);
      if (result.status !== 'ok') return { ok: false, reason: 'config_refused' };
    } catch {
      return { ok: false, reason: 'config_refused' };
    }
    before = await readStored(SKINS_KEY);
    if (holds(readInstalledSkins(before))) return { ok: true };
  }
  return { ok: false, reason: 'config_refused' };
}

const ok = <T>(result: Envelope<T>): result is { status: 'ok'; data: T } => result.status === 'ok';

async function storeFilm(sha: string, bytes: Uint8Array): Promise<boolean> {
  const held = await commands.kioskMediaHeld({ shas: [sha] });
  if (ok(held) && held.data.length > 0) return true;
  if (!ok(await commands.kioskMediaBegin({ sha }))) return false;
  for (let offset = 0; offset < bytes.length; offset += FILM_PIECE) {
    const piece = await commands.kioskMediaAppend({ sha, offset, base64: toBase64(bytes.subarray(offset, offset + FILM_PIECE)) });
    if (!ok(piece)) return false;
  }
  const finished = await commands.kioskMediaFinish({ sha });
  return ok(finished) && finished.data === true;
}

export type InstallResult = { ok: true; hash: string } | { ok: false; reason: 'store_failed' | 'config_refused' };

export async function installKioskSkin(
  pkg: KioskSkinPackage,
  bytes: Uint8Array,
  installedBy: string | null,
  source: 'venue' | 'served' = 'venue',
  write: SettingsWriter = staffAwareWrite,
): Promise<InstallResult> {
  try {
    const hash = await sha256Hex(bytes);
    for (const file of pkg.files) {
      const stored = await commands.imagesPut({ url: skinFileUrl(hash, file.path), contentType: file.contentType, base64: toBase64(file.bytes) });
      if (!ok(stored)) return { ok: false, reason: 'store_failed' };
    }
    for (const film of pkg.media) if (!(await storeFilm(film.sha, film.bytes))) return { ok: false, reason: 'store_failed' };
    const entry: InstalledKioskSkin = {
      hash,
      skin: pkg.skin,
      files: pkg.files.map((f) => ({ path: f.path, contentType: f.contentType, bytes: f.bytes.length })),
      media: pkg.media.map((m) => ({ path: m.path, sha: m.sha, contentType: m.contentType, bytes: m.bytes.length })),
      bytes: bytes.length,
      installedAt: new Date().toISOString(),
      installedBy,
      source,
    };
    const changed = await changeInstalledSkins(
      (list) => [...list.filter((s) => s.hash !== hash), entry],
      (list) => list.some((s) => s.hash === hash),
      write,
    );
    return changed.ok ? { ok: true, hash } : { ok: false, reason: 'config_refused' };
  } catch {
    return { ok: false, reason: 'store_failed' };
  }
}

export async function wearKioskSkin(hash: string | null, write: SettingsWriter = staffAwareWrite): Promise<{ ok: true } | { ok: false; reason: 'not_installed' | 'config_refused' }> {
  if (hash !== null && !(await listInstalledSkins()).some((s) => s.hash === hash)) return { ok: false, reason: 'not_installed' };
  try {
    const result = await write([[SKIN_KEY, hash]]);
    return result.status === 'ok' ? { ok: true } : { ok: false, reason: 'config_refused' };
  } catch {
    return { ok: false, reason: 'config_refused' };
  }
}

/** Deletes the skins' cached files and prunes films, without waiting and whatever they answer. */
export function dropSkinFiles(skins: readonly InstalledKioskSkin[]): void {
  for (const url of skinFileUrls(skins)) void commands.imagesDelete({ url }).catch(() => undefined);
  void pruneKioskSkinMedia().catch(() => undefined);
}

export async function removeKioskSkin(hash: string, write: SettingsWriter = staffAwareWrite): Promise<{ ok: true } | { ok: false; reason: 'worn' | 'not_installed' | 'config_refused' }> {
  if (readActiveSkinHash(await readStored(SKIN_KEY)) === hash) return { ok: false, reason: 'worn' };
  let removed: InstalledKioskSkin | undefined;
  const changed = await changeInstalledSkins((list) => {
    removed = list.find((s) => s.hash === hash);
    return removed ? list.filter((s) => s.hash !== hash) : { refused: 'not_installed' };
  }, (list) => !list.some((s) => s.hash === hash), write);
  if (!changed.ok) return changed;
  if (removed) dropSkinFiles([removed]);
  return { ok: true };
}

const filmUrls = new Map<string, string>();

/** Every file of the skin as a URL this view can load, or null while any is not on this device yet. */
export async function loadKioskSkinFiles(installed: InstalledKioskSkin): Promise<Record<string, string> | null> {
  try {
    const files: Record<string, string> = {};
    for (const file of installed.files) {
      const got = await commands.imagesGetFull({ url: skinFileUrl(installed.hash, file.path) });
      if (!ok(got) || !got.data) return null;
      files[file.path] = got.data;
    }
    if (installed.media.length) {
      const held = await commands.kioskMediaHeld({ shas: installed.media.map((m) => m.sha) });
      if (!ok(held)) return null;
      const sizes = new Map(held.data);
      for (const film of installed.media) {
        const length = sizes.get(film.sha);
        if (length === undefined) return null;
        let url = filmUrls.get(film.sha);
        if (!url) {
          const pieces: Uint8Array[] = [];
          for (let offset = 0; offset < length; offset += FILM_PIECE) {
            const piece = await commands.kioskMediaRead({ sha: film.sha, offset, len: Math.min(FILM_PIECE, length - offset) });
            if (!ok(piece) || !piece.data) return null;
            pieces.push(fromBase64(piece.data));
          }
          url = URL.createObjectURL(new Blob(pieces, { type: film.contentType }));
          filmUrls.set(film.sha, url);
        }
        files[film.path] = url;
      }
    }
    return files;
  } catch {
    return null;
  }
}

export async function kioskSkinThumbnail(installed: InstalledKioskSkin): Promise<string | null> {
  if (!installed.skin.thumbnail) return null;
  try {
    const got = await commands.imagesGetFull({ url: skinFileUrl(installed.hash, installed.skin.thumbnail) });
    return ok(got) && got.data ? got.data : null;
  } catch {
    return null;
  }
}

const filmShas = (list: readonly InstalledKioskSkin[]) => [...new Set(list.flatMap((s) => s.media.map((m) => m.sha)))];

let syncing = false;

/** Pulls the films of every installed skin this device lacks, then prunes the rest. */
export async function syncKioskSkinMedia(): Promise<boolean> {
  if (syncing) return false;
  syncing = true;
  try {
    const shas = filmShas(await listInstalledSkins());
    if (!shas.length) {
      await commands.kioskMediaPrune({ keep: [] }).catch(() => undefined);
      return true;
    }
    const held = await commands.kioskMediaHeld({ shas }).catch(() => null);
    const have = new Set(held && ok(held) ? held.data.map(([sha]) => sha) : []);
    let all = true;
    for (const sha of shas) {
      if (have.has(sha)) continue;
      const fetched = await commands.kioskMediaFetch({ sha }).catch(() => null);
      if (!fetched || !ok(fetched) || fetched.data === false) all = false;
    }
    await commands.kioskMediaPrune({ keep: shas }).catch(() => undefined);
    return all;
  } catch {
    return false;
  } finally {
    syncing = false;
  }
}

export async function pruneKioskSkinMedia(): Promise<void> {
  await commands.kioskMediaPrune({ keep: filmShas(await listInstalledSkins()) });
}

/** The look to wear now: a skin tried by hand, else the schedule's choice at the moment, else the everyday skin. */
export async function resolveKioskSkinLook(options: { tryHash?: string | null; at?: ScheduleMoment } = {}): Promise<KioskSkinLook> {
  const list = await listInstalledSkins();
  let hash: string | null;
  let rule: string | null = null;
  if (options.tryHash !== undefined) hash = options.tryHash;
  else {
    hash = readActiveSkinHash(await readStored(SKIN_KEY));
    const moment = options.at ?? (await skinScheduleMoment());
    if (moment) {
      const rules = parseKioskSkinSchedule(await readStored(SCHEDULE_KEY));
      const chosen = pickScheduledSkin(rules, hash, list.map((s) => s.hash), moment);
      hash = chosen.skin;
      rule = chosen.rule?.name ?? null;
    }
  }
  const builtIn = await builtInLookWithFilms();
  if (hash === null) return { ...builtIn, rule };
  const installed = list.find((s) => s.hash === hash);
  if (!installed) return { ...builtIn, state: 'missing', rule };
  const files = await loadKioskSkinFiles(installed);
  if (!files) return { ...builtIn, state: 'fetching', rule };
  return { skin: installed.skin, hash, files, state: 'worn', rule, css: prepareSkinCss(installed.skin, files) };
}
