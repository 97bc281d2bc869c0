// The few characters of a certificate fingerprint that two screens show side by side, so a person
// can see at a glance that both devices talk about the same master.

/** The first eight hexadecimal digits, upper case, as two groups of four ("ABCD 1234"). */
export function shortFingerprint(fingerprint: string): string {
  const digits = fingerprint.replace(/[^0-9a-fA-F]/g, '').slice(0, 8).toUpperCase();
  return digits.length > 4 ? `${digits.slice(0, 4)} ${digits.slice(4)}` : digits;
}
