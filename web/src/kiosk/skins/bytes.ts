// Byte helpers for skin files: Base64 in slices (a film is tens of megabytes, too many arguments
// for one String.fromCharCode call), digests and strict text decoding.

export function toBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let at = 0; at < bytes.length; at += 0x8000) {
    parts.push(String.fromCharCode.apply(null, Array.from(bytes.subarray(at, at + 0x8000))));
  }
  return btoa(parts.join(''));
}

export function fromBase64(text: string): Uint8Array {
  const raw = atob(text);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
  return out;
}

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
