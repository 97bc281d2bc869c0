// The pictures the back office's data names, and those picked on this device, through the image
// cache: the screens never load a picture from the network themselves. The one plain-http origin
// a picture may come from is the paired back office's on this machine's loopback (a development
// or test back office); everything else must be https.
import { toBase64 } from '../format/dates';
import { commands } from '../generated/bindings';
import { translate } from '../i18n/i18n';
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

export type ResizeOptions = { maxWidth: number; maxHeight: number; background?: 'white' | 'transparent'; mime: 'image/png' | 'image/jpeg'; quality?: number; host: string };

type Surface = { context: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D; encode: (mime: string, quality?: number) => Promise<Blob> };

function surface(width: number, height: number): Surface | null {
  if (typeof OffscreenCanvas !== 'undefined') {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    return context ? { context, encode: (type, quality) => canvas.convertToBlob({ type, quality }) } : null;
  }
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) return null;
  return {
    context,
    encode: (type, quality) => new Promise((resolve, reject) => canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error(translate('corvanto.backoffice.image_unreadable')))), type, quality)),
  };
}

const hex = (bytes: ArrayBuffer) => [...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, '0')).join('');

/**
 * A picture picked on this device, scaled to fit, encoded and stored under `host` + "/" + the
 * SHA-256 of the encoded bytes: the same picture picked twice is one picture. Its address.
 */
export async function storeResizedImage(file: Blob, options: ResizeOptions): Promise<string> {
  const bitmap = await createImageBitmap(file);
  try {
    const scale = Math.min(1, options.maxWidth / bitmap.width, options.maxHeight / bitmap.height);
    const width = Math.max(1, Math.round(bitmap.width * scale));
    const height = Math.max(1, Math.round(bitmap.height * scale));
    const drawn = surface(width, height);
    if (!drawn) throw new Error(translate('corvanto.backoffice.image_unreadable'));
    if (options.background !== 'transparent' || options.mime === 'image/jpeg') {
      drawn.context.fillStyle = '#ffffff';
      drawn.context.fillRect(0, 0, width, height);
    }
    drawn.context.drawImage(bitmap, 0, 0, width, height);
    const bytes = new Uint8Array(await (await drawn.encode(options.mime, options.quality)).arrayBuffer());
    const address = `${options.host}/${hex(await crypto.subtle.digest('SHA-256', bytes))}.${options.mime === 'image/png' ? 'png' : 'jpg'}`;
    const stored = await commands.imagesPut({ url: address, contentType: options.mime, base64: toBase64(bytes) }).catch(() => null);
    if (!stored || stored.status === 'error') throw new Error(translate('corvanto.backoffice.image_not_stored'));
    return address;
  } finally {
    bitmap.close();
  }
}
