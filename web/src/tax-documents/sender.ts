// The sender: claims due documents from the outbox, registers each at the revenue service
// through the country's adapter, reports every step back, and reads issued documents again to
// record their final state. One drain at a time; one document at a time within it.
import type { B2bDocumentRow } from '../generated/records';
import { parseInvoiceDraft, parseWaybillDraft, type InvoiceDraft, type WaybillDraft } from './drafts';
import type { Adapter, ReadDocument } from './adapter';
import { ServiceFailure, type Classification } from './service';

export const CLAIMED_PER_DRAIN = 3;
export const RECONCILE_DAYS = 30;
export const RECONCILED_PER_DRAIN = 10;

/** The outbox's commands the sender reports through. */
export type Outbox = {
  nextBatch(limit: number): Promise<B2bDocumentRow[]>;
  reconcileCandidates(withinDays: number, limit: number): Promise<B2bDocumentRow[]>;
  setBuyer(id: string, tin: string, name: string): Promise<void>;
  markDrafted(id: string, rsgeId: string): Promise<void>;
  markIssued(id: string, rsgeNumber: string | null): Promise<void>;
  markFailed(id: string, error: string, classification: Classification): Promise<void>;
  setDetails(id: string, details: string): Promise<void>;
  markReconciled(id: string, status: 'confirmed' | 'refused' | 'cancelled', rsgeNumber: string | null): Promise<void>;
};

export type SellerContext = { sellerTin: string | null; simulated: boolean };

/** The objection to sending an order's document (its VAT exemption no longer listed), or null. */
export type ExemptionCheck = (doc: B2bDocumentRow) => Promise<string | null>;

export const belongsTo = (doc: Pick<B2bDocumentRow, 'sellerTin' | 'simulated'>, context: SellerContext): boolean =>
  doc.simulated === context.simulated && (doc.simulated || doc.sellerTin === null || context.sellerTin === null || doc.sellerTin === context.sellerTin);

class Stop extends Error {
  constructor(
    message: string,
    readonly classification: Classification,
  ) {
    super(message);
  }
}

const failureOf = (error: unknown): Stop =>
  error instanceof Stop ? error
  : error instanceof ServiceFailure ? new Stop(error.message, error.classification)
  : new Stop(error instanceof Error ? error.message : String(error), 'retryable');

// The day a document was asked for, in the service's clock, from which its saved copy is looked for.
const serviceDay = (instant: string): string => new Date(new Date(instant).getTime() + 4 * 3600 * 1000).toISOString().slice(0, 10) + 'T00:00:00';

async function storeDetails(outbox: Outbox, id: string, read: ReadDocument): Promise<void> {
  if (Object.keys(read.details).length > 0) await outbox.setDetails(id, JSON.stringify(read.details));
}

/** Registers one claimed document as far as it goes now; what was reported, for the caller's log. */
export async function sendOne(doc: B2bDocumentRow, adapter: Adapter, outbox: Outbox, context: SellerContext, exemption?: ExemptionCheck): Promise<'skipped' | 'reported'> {
  if (doc.simulated !== context.simulated) return 'skipped';
  try {
    if (!belongsTo(doc, context))
      throw new Stop(`asked for as taxpayer ${doc.sellerTin ?? ''}, but this terminal now issues as ${context.sellerTin ?? ''}; not sent`, 'rejected');
    const invoice = doc.kind === 'invoice' ? parseInvoiceDraft(doc.draft) : null;
    const waybill = doc.kind === 'waybill' ? parseWaybillDraft(doc.draft) : null;
    if (!invoice && !waybill) throw new Stop('the stored draft could not be read', 'rejected');
    let status = doc.status;
    let ref = doc.rsgeId;
    if (status === 'queued') {
      const draft: InvoiceDraft | WaybillDraft = (invoice ?? waybill)!;
      if (!doc.buyerVerified && doc.buyerTin) {
        const found = await adapter.lookupTin(doc.buyerTin);
        if (!found.unId) throw new Stop(`the Revenue Service does not know the number ${doc.buyerTin}`, 'rejected');
        await outbox.setBuyer(doc.id, found.tin, found.name);
        draft.buyerName = found.name;
      }
      if (doc.orderId && exemption) {
        const objection = await exemption(doc);
        if (objection) throw new Stop(objection, 'rejected');
      }
      ref = await savedBefore(doc, draft, adapter);
      if (ref === null) ref = invoice ? await adapter.saveInvoice(invoice, doc.idempotencyKey) : await adapter.saveWaybill(waybill!, doc.idempotencyKey);
      await outbox.markDrafted(doc.id, ref);
      status = 'drafted';
    }
    if (status === 'drafted' && ref) {
      const number = invoice ? await adapter.activateInvoice(ref, doc.idempotencyKey) : await adapter.sendWaybill(ref);
      await outbox.markIssued(doc.id, number);
      const read = await (invoice ? adapter.readInvoice(ref) : adapter.readWaybill(ref)).catch(() => null);
      if (read) await storeDetails(outbox, doc.id, read);
    }
  } catch (error) {
    const stop = failureOf(error);
    await outbox.markFailed(doc.id, stop.message, stop.classification);
  }
  return 'reported';
}

// A claim is a lease: a terminal stopped between the service's save and the report saves the same
// document again at its next claim. Before a second save, look for the copy the service already
// holds: one of the seller's documents of the kind since the request, for the same buyer and total.
async function savedBefore(doc: B2bDocumentRow, draft: InvoiceDraft | WaybillDraft, adapter: Adapter): Promise<string | null> {
  // A correction needs no search: the service's open corrector of the invoice is reused.
  if (doc.rsgeId !== null || doc.attempts <= 1 || doc.prevDocumentId !== null) return null;
  const since = serviceDay(doc.requestedAt);
  const listed = doc.kind === 'invoice' ? await adapter.listInvoices(since) : await adapter.listWaybills(since);
  const buyer = (draft.buyerTin ?? '').trim();
  return listed.find((saved) => saved.buyerTin === buyer && saved.grossTotal === doc.grossTotal)?.ref ?? null;
}

/** Reads one issued document again and records a final state found there. */
export async function reconcileOne(doc: B2bDocumentRow, adapter: Adapter, outbox: Outbox, context: SellerContext): Promise<boolean> {
  if (!belongsTo(doc, context) || !doc.rsgeId) return false;
  const read = await (doc.kind === 'invoice' ? adapter.readInvoice(doc.rsgeId) : adapter.readWaybill(doc.rsgeId)).catch(() => null);
  if (!read) return false;
  await storeDetails(outbox, doc.id, read);
  if (read.status === 'confirmed' || read.status === 'refused' || read.status === 'cancelled') {
    await outbox.markReconciled(doc.id, read.status, read.number);
    return true;
  }
  return false;
}

let draining = false;

/** One drain; whether it handled any document (the lists reload then). */
export async function drain(adapter: Adapter, outbox: Outbox, context: SellerContext, exemption?: ExemptionCheck): Promise<boolean> {
  if (draining) return false;
  draining = true;
  try {
    let handled = false;
    for (const doc of await outbox.nextBatch(CLAIMED_PER_DRAIN)) handled = (await sendOne(doc, adapter, outbox, context, exemption)) === 'reported' || handled;
    for (const doc of await outbox.reconcileCandidates(RECONCILE_DAYS, RECONCILED_PER_DRAIN)) handled = (await reconcileOne(doc, adapter, outbox, context)) || handled;
    return handled;
  } finally {
    draining = false;
  }
}
