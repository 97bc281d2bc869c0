// Bytes as Base64 and back, for the shell's commands that carry files and the shell's fetch. The
// web view's own conversions (Uint8Array.fromBase64 and toBase64) are one native pass; where a
// web view has none, the bytes go to String.fromCharCode in slices (a film or a backup is too
// many arguments for one call) and back through one plain loop.
const SLICE = 0x8000;

const nativeTo: unknown = Reflect.get(Uint8Array.prototype, 'toBase64');
const nativeFrom: unknown = Reflect.get(Uint8Array, 'fromBase64');

export function toBase64(bytes: Uint8Array): string {
  if (typeof nativeTo === 'function') {
    const text: unknown = nativeTo.call(bytes);
    if (typeof text === 'string') return text;
  }
  let text = '';
  for (let at = 0; at < bytes.length; at += SLICE) text += String.fromCharCode(...bytes.subarray(at, at + SLICE));
  return btoa(text);
}

export function fromBase64(text: string): Uint8Array {
  // The native reading refuses what atob takes (white space, missing padding): atob's rules stay.
  if (typeof nativeFrom === 'function') {
    try {
      const bytes: unknown = nativeFrom.call(Uint8Array, text);
      if (bytes instanceof Uint8Array) return bytes;
    } catch {
      // read below by atob's rules, which throw where the text is not Base64 at all
    }
  }
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i += 1) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

// The URL-safe alphabet, as a link's parameter carries bytes: written without padding, read with
// or without it (fromBase64 takes both), through the same conversions as above.
export function toBase64Url(bytes: Uint8Array): string {
  return toBase64(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function fromBase64Url(text: string): Uint8Array {
  return fromBase64(text.replace(/-/g, '+').replace(/_/g, '/'));
}
