// The join screen's rules: the address a typed master address is used at, which fingerprint a join
// pins, what a refused join says, and how a scanned pairing link picks the master to join.
import type { CommandError, Envelope } from '../generated/bindings';
import type { ProbedMaster } from '../generated/records';
import { withDefaultPort } from '../connection/diagnosis';
import { readPairingLink } from '../connection/pairing-link';

export const masterUrlOf = (address: string) => `https://${withDefaultPort(address)}`;

/**
 * The fingerprint a join pins. A scanned code's fingerprint belongs to its master, not to one of
 * its addresses: it stays the expected one when the address is then edited by hand, so that an
 * edited address reaching another machine is refused instead of trusted on first use.
 */
export const expectedFingerprint = (scanned: { fingerprint: string } | null): string | null => scanned?.fingerprint ?? null;

/** The key of a refused join's own sentence, or null when it is shown the usual way. */
export function joinRefusalKey(error: CommandError, pinned: boolean): string | null {
  if (typeof error === 'string' || error.kind !== 'rejected') return null;
  if (error.rejection.code === 'UNAUTHENTICATED') return 'corvanto.setup.code_refused';
  if (error.rejection.code === 'FORBIDDEN' && pinned) return 'corvanto.setup.qr_wrong_master';
  return null;
}

export type ScanResult = { error: string } | { address: string; code: string; fingerprint: string };
type Probe = (masterUrl: string) => Promise<Envelope<ProbedMaster>>;

/** A scanned text: the first of its addresses whose master presents the link's fingerprint. */
export async function readScan(text: string, probe: Probe): Promise<ScanResult> {
  const link = readPairingLink(text.trim());
  if (!link) return { error: 'corvanto.setup.qr_not_pairing' };
  const answers = await Promise.all(
    link.addresses.map((address) =>
      probe(address).then(
        (r) => (r.status === 'ok' ? r.data.certSha256?.toLowerCase() ?? null : null),
        () => null,
      ),
    ),
  );
  const at = answers.findIndex((fingerprint) => fingerprint === link.fingerprint);
  const address = at < 0 ? undefined : link.addresses[at];
  if (address === undefined) return { error: 'corvanto.setup.qr_no_address' };
  return { address, code: link.code, fingerprint: link.fingerprint };
}
