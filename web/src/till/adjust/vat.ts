// The legal grounds a venue's country offers for selling without VAT, and the verification the
// master records with an exemption.

export type VatGround = { id: string; label: string; hint: string; verifiable: boolean; needsBuyerId: boolean };

const OTHER: VatGround = { id: 'other', label: 'corvanto.vat_exemption.basis_other', hint: 'corvanto.vat_exemption.basis_other_hint', verifiable: false, needsBuyerId: false };

const BY_COUNTRY: Record<string, VatGround[]> = {
  GE: [
    { id: 'international_project', label: 'corvanto.vat_exemption.basis_ge_project', hint: 'corvanto.vat_exemption.basis_ge_project_hint', verifiable: true, needsBuyerId: true },
    { id: 'diplomatic_mission', label: 'corvanto.vat_exemption.basis_ge_diplomatic', hint: 'corvanto.vat_exemption.basis_ge_diplomatic_hint', verifiable: true, needsBuyerId: true },
    OTHER,
  ],
};

export function vatGrounds(country: string | null): VatGround[] {
  return BY_COUNTRY[(country ?? '').trim().toUpperCase()] ?? [OTHER];
}

export type VatCheck = { ok: false; reason: 'unreachable' | 'not_configured' | 'bad_input'; message: string };

/** The revenue service's client is not part of this build: every check says so. */
export async function checkVatExemption(): Promise<VatCheck> {
  return { ok: false, reason: 'not_configured', message: 'not_configured' };
}

export type Verification = { outcome: 'by_hand'; checkedAt: string } | { outcome: 'unverified' };

export const verificationOf = (byHand: boolean, now: Date): Verification =>
  byHand ? { outcome: 'by_hand', checkedAt: now.toISOString() } : { outcome: 'unverified' };
