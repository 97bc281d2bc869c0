// A PIN never leaves the pad: the back end is sent only its proof, made afresh for each call.

/** The lowercase hexadecimal SHA-256 digest of the PIN's UTF-8 text. */
export async function pinProof(pin: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(pin));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

/** A PIN may be submitted from this many digits on. */
export const PIN_MIN = 4;
