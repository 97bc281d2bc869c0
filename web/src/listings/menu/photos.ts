// Which photos the platform can fetch itself and which live only on this terminal, and how one
// that lives here is made ready for hand-over: its bytes from the image store or its data
// address, WebP redrawn as PNG, and only JPEG or PNG leaving.

import { fromBase64 } from '../../base64';
import { urlOf } from '../../platform/url';

export const SMALLEST_SIDE = 1200;
export const SMALLEST_BYTES = 100_000;
export const HANDED_TYPES = ['image/jpeg', 'image/png'] as const;

export function livesOnTerminal(address: string): boolean {
  const url = urlOf(address);
  if (!url) return true;
  const host = url.hostname.toLowerCase();
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return true;
  return host.endsWith('.invalid') || host === 'localhost' || host.endsWith('.local') || host.startsWith('127.');
}

/** Where a photo's bytes come from: the image store, the address itself, or nowhere. */
export function bytesSource(address: string): 'store' | 'data' | 'none' {
  if (address.startsWith('data:')) return 'data';
  const url = urlOf(address);
  if (!url) return 'none';
  if (url.protocol === 'https:') return 'store';
  if (url.protocol === 'http:' && livesOnTerminal(address)) return 'store';
  // The gallery's own pictures, named by their hash.
  if (url.protocol === 'local:') return 'store';
  return 'none';
}

/** The type the bytes really are, from their first bytes. */
export function sniffType(bytes: Uint8Array): string | null {
  const starts = (...sig: number[]) => sig.every((b, i) => bytes[i] === b);
  if (starts(0xff, 0xd8, 0xff)) return 'image/jpeg';
  if (starts(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)) return 'image/png';
  if (starts(0x47, 0x49, 0x46, 0x38)) return 'image/gif';
  if (starts(0x52, 0x49, 0x46, 0x46) && bytes[8] === 0x57 && bytes[9] === 0x45 && bytes[10] === 0x42 && bytes[11] === 0x50) return 'image/webp';
  return null;
}

/** The bytes of a data address; null when it does not read. */
export function dataBytes(address: string): Uint8Array | null {
  const match = /^data:([^,]*?),(.*)$/s.exec(address);
  if (!match) return null;
  const base64 = /;base64$/i.test(match[1] ?? '');
  try {
    const body = match[2] ?? '';
    if (!base64) return new TextEncoder().encode(decodeURIComponent(body));
    return fromBase64(body);
  } catch {
    return null;
  }
}

export type Prepared = { bytes: Uint8Array; type: 'image/jpeg' | 'image/png'; width: number | null; height: number | null };
export type PhotoTools = {
  /** The image store's bytes of an address, or null. */
  fetchStored: (address: string) => Promise<Uint8Array | null>;
  /** Redraws WebP bytes as PNG; null when they do not decode. */
  redrawAsPng: (bytes: Uint8Array) => Promise<Uint8Array | null>;
  /** The pixel size of an image, or null when it cannot be read. */
  measure: (bytes: Uint8Array, type: string) => Promise<{ width: number; height: number } | null>;
};

/** The photo made ready for hand-over, or null when it cannot leave this terminal. */
export async function preparePhoto(address: string, tools: PhotoTools): Promise<Prepared | null> {
  const source = bytesSource(address);
  const raw = source === 'data' ? dataBytes(address) : source === 'store' ? await tools.fetchStored(address).catch(() => null) : null;
  if (!raw || raw.length === 0) return null;
  let bytes = raw;
  let type = sniffType(raw);
  if (type === 'image/webp') {
    const png = await tools.redrawAsPng(raw).catch(() => null);
    if (!png) return null;
    bytes = png;
    type = sniffType(png);
  }
  if (type !== 'image/jpeg' && type !== 'image/png') return null;
  const size = await tools.measure(bytes, type).catch(() => null);
  return { bytes, type, width: size?.width ?? null, height: size?.height ?? null };
}

/** Smaller than the photo guide asks for: under 1200 px on a side or under 100 KB. */
export const undersized = (p: Prepared) =>
  p.width !== null && p.height !== null && (p.width < SMALLEST_SIDE || p.height < SMALLEST_SIDE || p.bytes.length < SMALLEST_BYTES);
