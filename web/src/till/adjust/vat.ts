// The legal grounds a venue's country offers for selling without VAT (the revenue-service
// documents' own bases, so the sender's check knows the ground the till recorded), the check of a
// ground against the authority, and the verification the master records with an exemption.
import { basesFor, type ExemptionCandidate, type VerificationResult } from '../../tax-documents/verifier';
import type { CustomerFields, VatExemptionVerificationInput } from '../../generated/records';

export type VatGround = { id: string; label: string; hint: string; verifiable: boolean; needsBuyerId: boolean };

const K = 'corvanto.vat_exemption.';
const OTHER: [string, string] = [`${K}basis_other`, `${K}basis_other_hint`];
const TEXTS: Record<string, [string, string]> = {
  'ge-172-5': [`${K}basis_ge_project`, `${K}basis_ge_project_hint`],
  'ge-172-3': [`${K}basis_ge_diplomatic`, `${K}basis_ge_diplomatic_hint`],
};

export function vatGrounds(country: string | null): VatGround[] {
  return basesFor(country).map((b) => {
    const [label, hint] = TEXTS[b.id] ?? OTHER;
    return { id: b.id, label, hint, verifiable: b.verifiable, needsBuyerId: b.needsBuyerNumber };
  });
}

export type VatCheck = VerificationResult & { checkedAt: string };
export type { ExemptionCandidate };

/** Whether every word of the filter occurs in the candidate's title or subtitle, in any case. */
export function candidateMatches(candidate: ExemptionCandidate, filter: string): boolean {
  const text = `${candidate.title} ${candidate.subtitle ?? ''}`.toLocaleLowerCase();
  return filter
    .toLocaleLowerCase()
    .split(/\s+/)
    .filter((word) => word !== '')
    .every((word) => text.includes(word));
}

/** A candidate's second line: its subtitle and the end of its validity, as far as they are known. */
export const candidateLine = (candidate: ExemptionCandidate, until: (date: string) => string): string =>
  [candidate.subtitle, candidate.validTo ? until(candidate.validTo) : undefined].filter((part) => part).join(' · ');

/** What the master records of how the ground was checked: a picked candidate of a check, by hand, or not at all. */
export function verificationOf(picked: { check: VatCheck; candidate: ExemptionCandidate } | null, byHand: boolean, now: Date): VatExemptionVerificationInput {
  if (picked && picked.check.ok) return { outcome: 'verified', source: picked.check.source, checkedAt: picked.check.checkedAt, detail: picked.candidate.detail };
  return byHand ? { outcome: 'by_hand', checkedAt: now.toISOString() } : { outcome: 'unverified' };
}

export type VatPrefill = { basis: string | null; buyerId: string; reference: string };

/** The dialog's start from an exempt customer's record: their number, ground (when the venue offers it) and reference. */
export function prefillOf(fields: CustomerFields | null, grounds: VatGround[]): VatPrefill | null {
  if (!fields || fields.vatTreatment !== 'exempt') return null;
  const basis = grounds.find((g) => g.id === fields.vatExemptBasis?.trim())?.id ?? null;
  return { basis, buyerId: (fields.vatNumber || fields.idNumber || '').trim(), reference: (fields.vatExemptReference ?? '').trim() };
}
