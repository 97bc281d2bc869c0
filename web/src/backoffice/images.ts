// The pictures the back office's data names, and those picked on this device, through the image
// cache: the screens never load a picture from the network themselves. The one plain-http origin
// a picture may come from is the paired back office's on this machine's loopback (a development
// or test back office); everything else must be https.
import { commands } from '../generated/bindings';
import { fetchable as fetchableFrom, fetchPictures, type FetchOptions, type FetchResult } from '../platform/fetch-pictures';

let allowedLocal: string | undefined;

/** The paired back office's loopback origin, set each time its status is read; none unpaired. */
export function setAllowedLocalOrigin(origin: string | null | undefined): void {
  allowedLocal = origin ?? undefined;
}

export function fetchable(address: string): boolean {
  return (address.startsWith('http://') || address.startsWith('https://')) && fetchableFrom(address, allowedLocal);
}

/** Fetches the missing pictures of `addresses` into the cache (pruning the rest when asked). */
export function syncImages(addresses: readonly string[], options: FetchOptions = {}): Promise<FetchResult> {
  return fetchPictures(addresses, options, allowedLocal);
}

async function held(address: string, read: (url: string) => Promise<{ status: 'ok'; data: string | null } | { status: 'error' }>): Promise<string | null> {
  if (address === '') return null;
  if (address.startsWith('data:')) return address;
  if (!fetchable(address)) return null;
  const answer = await read(address).catch(() => null);
  return answer && answer.status === 'ok' ? answer.data : null;
}

/** The cached small copy of a picture as a data URI; null when there is none. */
export const imageThumb = (address: string) => held(address, (url) => commands.imagesGet({ url }));
/** The cached picture itself as a data URI; null when there is none. */
export const imageFull = (address: string) => held(address, (url) => commands.imagesGetFull({ url }));

/** Data URIs by address, in one read; what is not cached (or a failed read) is left out. */
export async function imagesMany(addresses: readonly string[]): Promise<Map<string, string>> {
  const wanted = [...new Set(addresses.filter((a) => a !== ''))];
  const found = new Map<string, string>(wanted.filter((a) => a.startsWith('data:')).map((a) => [a, a]));
  const asked = wanted.filter((a) => !a.startsWith('data:') && fetchable(a));
  if (asked.length === 0) return found;
  const answer = await commands.imagesGetMany({ urls: asked }).catch(() => null);
  if (answer && answer.status === 'ok') for (const [url, uri] of answer.data) found.set(url, uri);
  return found;
}

/** The cache's size in bytes, or 0 when it cannot be read. */
export async function imagesBytes(): Promise<number> {
  const answer = await commands.imagesTotalBytes().catch(() => null);
  return answer && answer.status === 'ok' ? answer.data : 0;
}
