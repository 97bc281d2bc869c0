// The pairing link a joining device scans off the master's screen: the master's addresses, a
// pairing code and the certificate fingerprint the joining device then pins.

export type PairingLink = { addresses: string[]; code: string; fingerprint: string };

const PREFIX = 'corvanto://pair?';
const HOST_PORT = /^[^\s/:]+:\d{1,5}$/;
const BRACKETED_PORT = /^\[[0-9a-fA-F:.%a-zA-Z]+\]:\d{1,5}$/;

/** The link for `addresses` (each "host:port"), the code and the fingerprint, in the fixed order. */
export function writePairingLink({ addresses, code, fingerprint }: PairingLink): string {
  const query = new URLSearchParams();
  query.set('v', '1');
  query.set('a', addresses.join(','));
  query.set('c', code);
  query.set('f', fingerprint.toLowerCase());
  return PREFIX + query.toString();
}

const isAddress = (entry: string) => HOST_PORT.test(entry) || BRACKETED_PORT.test(entry);

/** What a scanned text says, or null when it is not a pairing link this build can use. */
export function readPairingLink(text: string): PairingLink | null {
  if (!text.startsWith(PREFIX)) return null;
  const query = new URLSearchParams(text.slice(PREFIX.length));
  if (query.get('v') !== '1') return null;
  const addresses = (query.get('a') ?? '').split(',').map((entry) => entry.trim()).filter(isAddress);
  const code = (query.get('c') ?? '').trim();
  const fingerprint = (query.get('f') ?? '').trim().toLowerCase();
  if (addresses.length === 0 || !/^\d{4,12}$/.test(code) || !/^[0-9a-f]{64}$/.test(fingerprint)) return null;
  return { addresses, code, fingerprint };
}
