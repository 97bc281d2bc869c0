// The pictures the venue needs from the internet (menu and label photos, avatars, logos and
// fonts), fetched by the back end into its image cache: only those it is missing, each checked
// and held within 8 MiB there, and the cache pruned down to the wanted set when asked.
import { useSyncExternalStore } from 'react';

import { commands } from '../generated/bindings';
import { logger, toLogJson } from '../logger';
import { member } from './guards';
import { urlOf } from './url';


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

// ---- the back end's fetch ---------------------------------------------------------------------

// The back end fetches each picture as this page's own fetch would (the same scope, checks and
// 8 MiB limit) and stores it; the page asks for a batch at a time and hears each one's key or
// reason. A batch is small enough for the progress to move as they arrive.
export const FETCH_BATCH = 20;

/** A refused batch fails each of its pictures with the refusal's words. */
function reasonOfFailure(failure: unknown): string {
  const rejection = member(failure, 'rejection');
  const message = member(rejection, 'message') ?? member(failure, 'message');
  return typeof message === 'string' && message ? message : 'network error';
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
  for (let done = 0; done < total; ) {
    const batch = missing.data.slice(done, done + FETCH_BATCH);
    const answered = await commands.imagesFetch({ urls: batch });
    const told = new Map(answered.status === 'ok' ? answered.data.map((one) => [one.url, one]) : []);
    const refusal = answered.status === 'error' ? reasonOfFailure(answered.error) : 'network error';
    for (const url of batch) {
      // A success only where the back end names the key it stored.
      const one = told.get(url);
      if (one?.stored) result.fetched += 1;
      else result.failures.push({ url, reason: one?.error ?? refusal });
    }
    done += batch.length;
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
