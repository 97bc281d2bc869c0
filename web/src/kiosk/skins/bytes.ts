// Byte helpers for skin files: Base64, digests and strict text decoding.
import { fromBase64, toBase64 } from '../../base64';

export { fromBase64, toBase64 };

export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** The text when the bytes are valid UTF-8, else null. */
export function strictUtf8(bytes: Uint8Array): string | null {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

export const dataUri = (contentType: string, bytes: Uint8Array) => `data:${contentType};base64,${toBase64(bytes)}`;

/** The bytes of a Base64 data URI, or null for any other text. */
export function dataUriBytes(uri: string): Uint8Array | null {
  const match = /^data:[^,]*;base64,(.*)$/s.exec(uri);
  if (!match) return null;
  try {
    return fromBase64(match[1]!);
  } catch {
    return null;
  }
}

export const isSha = (value: unknown): value is string => typeof value === 'string' && /^[0-9a-f]{64}$/.test(value);
