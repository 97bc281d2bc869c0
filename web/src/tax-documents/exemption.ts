// Before a VAT-exempt order's document goes to the revenue service: the buyer must still stand in
// the authority's records on the order's business date. A check that cannot be made (a number of
// another form, a registry out of reach, no account) lets the document go; the order is paid, so
// its VAT cannot change, and only a check that answers and does not list the exemption stops it.
import type { VatExemptionView } from '../generated/records';
import { basesFor, verify, type OrgLookup, type VerificationResult } from './verifier';
import type { Http } from './service';

export type ExemptOrder = { businessDate: string; vatExemption?: VatExemptionView | null };

/** The objection to a successful check, or null when it passes. */
export function exemptionObjection(exemption: VatExemptionView, buyerTin: string, businessDate: string, result: VerificationResult): string | null {
  if (!result.ok) return null;
  const listed = exemption.verification?.outcome === 'verified'
    ? result.candidates.some((c) => c.reference === exemption.reference)
    : result.candidates.length > 0;
  if (listed) return null;
  return `the authority (${result.source}) no longer lists "${exemption.reference}" as VAT-exempt for ${buyerTin} on ${businessDate}; not sent — the order is paid, so its VAT cannot change: retry once the authority lists it again, or withdraw the document and settle the VAT with the buyer`;
}

/** Checks the order's exemption where its basis can be checked and the document names a buyer. */
export async function checkExemption(order: ExemptOrder, buyerTin: string | null, country: string, http: Http, userAgent: string, lookup: OrgLookup | null): Promise<string | null> {
  const exemption = order.vatExemption;
  if (!exemption || !buyerTin) return null;
  if (!basesFor(country).find((b) => b.id === exemption.basis)?.verifiable) return null;
  const result = await verify({ country, basis: exemption.basis, buyerTin, businessDate: order.businessDate }, http, userAgent, lookup);
  return exemptionObjection(exemption, buyerTin, order.businessDate, result);
}
