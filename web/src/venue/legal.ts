// The venue's legal entity as its documents and dialogs read it.
import type { LegalEntityDoc } from '../generated/records';

/** "venue.legalEntity": only an explicit `vatPayer` false makes the venue a non-payer. */
export const paysVat = (legal: Pick<LegalEntityDoc, 'vatPayer'> | null | undefined) => legal?.vatPayer !== false;
