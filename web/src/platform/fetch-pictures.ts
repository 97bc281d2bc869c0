// The pictures the venue needs from the internet (menu and label photos, avatars, logos and
// fonts), fetched into the back end's image cache: only those it is missing, each checked and
// held within 8 MiB, and the cache pruned down to the wanted set when asked.
import { useSyncExternalStore } from 'react';

import { toBase64 } from '../base64';
import { readUpTo } from '../bytes';
import { commands } from '../generated/bindings';
import { logger, toLogJson } from '../logger';
import { outsideFetch } from './network';
import { urlOf } from './url';

export const MAX_PICTURE_BYTES = 8 * 1024 * 1024;
const FONT_TYPES = ['font/woff2', 'font/woff', 'font/ttf', 'font/otf'];

export type PictureFailure = { url: string; reason: string };
export type FetchResult = { fetched: number; failed: number; failures: PictureFailure[]; pruned: number };
export type FetchOptions = { prune?: boolean; onProgress?: (done: number, total: number) => void };

// The one plain-http origin a development build fetches from: its own server.
const DEV_ORIGIN: string | undefined = import.meta.env.DEV ? globalThis.location?.origin : undefined;

/** https, or plain http from the development server in a development build. */
export function fetchable(address: string, allowedLocal: string | undefined = DEV_ORIGIN): boolean {
  const url = urlOf(address);
  if (!url) return false;
  if (url.protocol === 'https:') return true;
  if (url.protocol !== 'http:' || !['localhost', '127.0.0.1', '[::1]'].includes(url.hostname)) return false;
  return allowedLocal !== undefined && url.origin === allowedLocal;
}

// ---- the change counter the screens watch ----------------------------------------------------

let version = 0;
const watchers = new Set<() => void>();

/** Moves when fetched pictures arrive in the cache. */
export function picturesVersion(): number {
  return version;
}

export function usePicturesVersion(): number {
  return useSyncExternalStore(
    (watcher) => {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    picturesVersion,
  );
}

function picturesChanged(): void {
  version += 1;
  for (const watcher of [...watchers]) watcher();
}

// ---- one picture -----------------------------------------------------------------------------

class Refused extends Error {}

function acceptedType(contentType: string): boolean {
  return contentType.startsWith('image/') || FONT_TYPES.includes(contentType);
}

/** The body, cancelled as soon as it grows past the limit. */
async function boundedBody(response: Response): Promise<Uint8Array> {
  if (!response.body) return new Uint8Array();
  const bytes = await readUpTo(response.body, MAX_PICTURE_BYTES);
  if (bytes === null) throw new Refused('too large');
  return bytes;
}

async function fetchOne(url: string): Promise<void> {
  const response = await outsideFetch(url);
  const drop = () => void response.body?.cancel().catch(() => undefined);
  if (!response.ok) {
    drop();
    throw new Refused(`HTTP ${response.status}`);
  }
  const contentType = ((response.headers.get('content-type') ?? '').split(';')[0] ?? '').trim().toLowerCase();
  if (!acceptedType(contentType)) {
    drop();
    throw new Refused('not an image');
  }
  const declared = Number(response.headers.get('content-length') ?? '');
  if (Number.isFinite(declared) && declared > MAX_PICTURE_BYTES) {
    drop();
    throw new Refused('too large');
  }
  const bytes = await boundedBody(response);
  const stored = await commands.imagesPut({ url, contentType, base64: toBase64(bytes) });
  if (stored.status === 'error') throw new Refused('could not be stored');
}

function reasonOf(failure: unknown): string {
  if (failure instanceof Error && failure.message) return failure.message;
  return 'network error';
}

/** Fetches the missing ones of `urls`; never fails as a whole. */
export async function fetchPictures(urls: readonly string[], options: FetchOptions = {},
                                    allowedLocal: string | undefined = DEV_ORIGIN): Promise<FetchResult> {
  const result: FetchResult = { fetched: 0, failed: 0, failures: [], pruned: 0 };
  const unique = [...new Set(urls)];
  for (const url of unique) {
    if (url.startsWith('http://') && !fetchable(url, allowedLocal)) result.failures.push({ url, reason: 'not https' });
  }
  const wanted = unique.filter((url) => fetchable(url, allowedLocal));
  const missing = await commands.imagesMissing({ urls: wanted });
  if (missing.status === 'error') return { fetched: 0, failed: 0, failures: [], pruned: 0 };
  const total = missing.data.length;
  let done = 0;
  for (const url of missing.data) {
    try {
      await fetchOne(url);
      result.fetched += 1;
    } catch (failure) {
      result.failures.push({ url, reason: reasonOf(failure) });
    }
    done += 1;
    options.onProgress?.(done, total);
  }
  result.failed = result.failures.length;
  if (result.failed > 0) void logger.warn(`image sync: some URLs failed ${toLogJson(result.failures)}`).catch(() => undefined);
  if (options.prune && wanted.length > 0) {
    const pruned = await commands.imagesPrune({ keep: wanted });
    if (pruned.status === 'ok') result.pruned = pruned.data;
  }
  if (result.fetched > 0) picturesChanged();
  return result;
}
