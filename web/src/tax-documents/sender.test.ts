// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';

import type { B2bDocumentRow } from '../generated/records';
import { createGeorgianAdapter, type Adapter } from './adapter';
import { correctionDraft, invoiceDraft, type InvoiceDraft, type OrderInput } from './drafts';
import { checkExemption, exemptionObjection } from './exemption';
import { FakeRevenueService } from './testing/fake-service';
import { drain, sendOne, type Outbox, type SellerContext } from './sender';

const SELLER = '405000111';
const BUYER = '204567890';

const order: OrderInput = {
  items: [
    { id: 'a', name: 'Khachapuri', code: 'k-1', qty: 2, lineTotal: 3000, status: 'served', vatBp: null, returnedMilli: 0, measure: null },
    { id: 'b', name: 'Wine', code: 'w-1', qty: 1, lineTotal: 2000, status: 'served', vatBp: null, returnedMilli: 0, measure: 'l' },
  ],
  discounts: [],
  charges: [],
  total: 5000,
  headlineVatBp: 1800,
  exemptionBasis: null,
  currency: 'GEL',
  currencyDigits: 2,
  refundedMinor: 0,
};

function invoiceText(): string {
  const built = invoiceDraft(order, { buyerTin: BUYER, buyerName: 'Acme', operationDate: '2026-05-01', transType: 8, startAddress: 'Rustaveli 1', endAddress: '' });
  if (!built.ok) throw new Error(built.error);
  return JSON.stringify(built.value);
}

const row = (over: Partial<B2bDocumentRow> = {}): B2bDocumentRow => ({
  id: 'doc-1', idempotencyKey: 'invoice:o-1:0', kind: 'invoice', orderId: 'o-1', customerId: null, buyerTin: BUYER, buyerName: 'Acme',
  buyerVerified: false, businessDate: '2026-05-01', draft: invoiceText(), grossTotal: 5000, status: 'queued', attempts: 1,
  nextAttemptAt: '2026-05-01T10:01:00.000Z', lastError: null, rsgeId: null, rsgeNumber: null, prevDocumentId: null, requestedBy: 'mgr',
  requestedAt: '2026-05-01T10:00:00.000Z', issuedAt: null, updatedAt: '2026-05-01T10:00:00.000Z', rsgeDetails: null, sellerTin: SELLER, simulated: false,
  ...over,
});

// The outbox's reports, with the status moves the back end makes for them.
class RecordingOutbox implements Outbox {
  reports: string[] = [];
  constructor(public docs: B2bDocumentRow[]) {}
  private doc(id: string) {
    return this.docs.find((d) => d.id === id)!;
  }
  async nextBatch() {
    return this.docs.filter((d) => d.status === 'queued' || d.status === 'drafted');
  }
  async reconcileCandidates() {
    return this.docs.filter((d) => d.status === 'activated' || d.status === 'sent');
  }
  async setBuyer(id: string, tin: string, name: string) {
    this.reports.push(`buyer ${tin} ${name}`);
    Object.assign(this.doc(id), { buyerTin: tin, buyerName: name, buyerVerified: true });
  }
  async markDrafted(id: string, rsgeId: string) {
    this.reports.push(`drafted ${rsgeId}`);
    Object.assign(this.doc(id), { status: 'drafted', rsgeId, attempts: 0 });
  }
  async markIssued(id: string, rsgeNumber: string | null) {
    this.reports.push(`issued ${rsgeNumber}`);
    const d = this.doc(id);
    Object.assign(d, { status: d.kind === 'waybill' ? 'sent' : 'activated', rsgeNumber });
  }
  async markFailed(_id: string, error: string, classification: string) {
    this.reports.push(`failed ${classification}: ${error}`);
  }
  async setDetails(id: string, details: string) {
    this.reports.push(`details ${details}`);
    this.doc(id).rsgeDetails = details;
  }
  async markReconciled(_id: string, status: string, rsgeNumber: string | null) {
    this.reports.push(`reconciled ${status} ${rsgeNumber}`);
  }
}

const context: SellerContext = { sellerTin: SELLER, simulated: false };
let fake: FakeRevenueService;
let adapter: Adapter;
let placeholders = 0;

beforeEach(() => {
  fake = new FakeRevenueService();
  fake.orgs.set(BUYER, { unId: '731', name: 'Acme LLC' });
  adapter = createGeorgianAdapter(fake.http, { su: 'venue:405000111', unId: '555', tin: SELLER }, () => `corvanto-b2b-placeholder-${++placeholders}`);
});

describe('the sender against the fake service', () => {
  it("drafts a queued invoice and activates it with the service's number, details stored", async () => {
    const outbox = new RecordingOutbox([row()]);
    expect(await sendOne(outbox.docs[0]!, adapter, outbox, context)).toBe('reported');
    const [id] = [...fake.invoices.keys()];
    expect(outbox.reports).toEqual([
      'buyer 204567890 Acme LLC',
      `drafted ${id}`,
      `issued ${90000 + id!}`,
      'details {"series":"ეა","activatedAt":"2026-05-01T14:00:00"}',
    ]);
    const saved = fake.invoices.get(id!)!;
    expect(saved.status).toBe(1);
    expect(saved.buyerUnId).toBe('731');
    expect(saved.lines.map(({ goods, amount, vat }) => ({ goods, amount, vat }))).toEqual([
      { goods: 'Khachapuri', amount: '30.00', vat: '4.58' },
      { goods: 'Wine', amount: '20.00', vat: '3.05' },
    ]);
  });

  it.each([
    { what: 'HTTP 503', set: (f: FakeRevenueService) => (f.httpStatus = 503), report: 'failed retryable: HTTP 503' },
    { what: 'HTTP 400', set: (f: FakeRevenueService) => (f.httpStatus = 400), report: 'failed rejected: HTTP 400' },
    { what: 'HTTP 429', set: (f: FakeRevenueService) => (f.httpStatus = 429), report: 'failed retryable: HTTP 429' },
    { what: 'STATUS -7', set: (f: FakeRevenueService) => (f.negative = { operation: 'save_invoice', code: -7 }), report: 'failed retryable: Revenue Service error -7' },
    { what: 'STATUS -100', set: (f: FakeRevenueService) => (f.negative = { operation: 'save_invoice', code: -100 }), report: 'failed rejected: Revenue Service error -100' },
  ])('$what is reported as its classification', async ({ set, report }) => {
    const outbox = new RecordingOutbox([row({ buyerVerified: true })]);
    set(fake);
    await sendOne(outbox.docs[0]!, adapter, outbox, context);
    expect(outbox.reports).toEqual([report]);
    expect(fake.invoices.size).toBe(0);
  });

  it("describes a waybill error from the service's list of codes", async () => {
    const waybill = row({ kind: 'waybill', buyerVerified: true, draft: JSON.stringify({ kind: 'waybill', currency: 'GEL', currencyDigits: 2, waybillType: 3, startAddress: 'A', endAddress: 'B', transId: 3, beginDate: '2026-05-01', lines: [{ name: 'Wine', code: 'w-1', unitId: 4, quantityMilli: 1000, unitPrice: 2000, amount: 2000, vatType: 0, vat: 305 }], grossTotal: 2000 }), grossTotal: 2000 });
    const outbox = new RecordingOutbox([waybill]);
    fake.negative = { operation: 'save_waybill', code: -100 };
    await sendOne(waybill, adapter, outbox, context);
    expect(outbox.reports).toEqual(['failed rejected: Revenue Service error -100: the buyer is not registered']);
    await sendOne(waybill, adapter, outbox, context);
    expect(outbox.reports.slice(1, 3)).toEqual([`drafted ${[...fake.waybills.keys()][0]}`, `issued ${5000 + [...fake.waybills.keys()][0]!}`]);
    expect(outbox.docs[0]!.status).toBe('sent');
  });

  // A diplomatic buyer is checked through the organisation look-up; the fake says whether it is one.
  it.each([
    { what: 'a buyer the service no longer lists as a diplomat', diplomat: false, sent: false },
    { what: 'a buyer still listed', diplomat: true, sent: true },
  ])('an exempt order of $what', async ({ diplomat, sent }) => {
    fake.orgs.set(BUYER, { unId: '731', name: 'Embassy', diplomat });
    const lookup = (tin: string) => adapter.lookupTin(tin).then((o) => ({ ok: true as const, isDiplomat: o.isDiplomat, name: o.name }));
    const order = { businessDate: '2026-05-01', vatExemption: { basis: 'ge-172-3', reference: 'Embassy', removesVat: true } };
    const outbox = new RecordingOutbox([row({ buyerVerified: true })]);
    await sendOne(outbox.docs[0]!, adapter, outbox, context, (doc) => checkExemption(order, doc.buyerTin, 'GE', fake.http, 'Corvanto/1.0', lookup));
    expect(fake.invoices.size).toBe(sent ? 1 : 0);
    if (!sent)
      expect(outbox.reports).toEqual([
        'failed rejected: the authority (eapi.rs.ge/Org/GetOrgInfoByTin) no longer lists "Embassy" as VAT-exempt for 204567890 on 2026-05-01; not sent — the order is paid, so its VAT cannot change: retry once the authority lists it again, or withdraw the document and settle the VAT with the buyer',
      ]);
  });

  it("refuses another seller's document without a request", async () => {
    const outbox = new RecordingOutbox([row({ sellerTin: '105000222' })]);
    await sendOne(outbox.docs[0]!, adapter, outbox, context);
    expect(outbox.reports).toEqual(['failed rejected: asked for as taxpayer 105000222, but this terminal now issues as 405000111; not sent']);
    expect(fake.calls).toEqual([]);
  });

  it('rejects a standard line without VAT and deletes the invoice saved so far', async () => {
    const draft = JSON.parse(invoiceText());
    delete draft.lines[1].vat;
    const outbox = new RecordingOutbox([row({ buyerVerified: true, draft: JSON.stringify(draft) })]);
    await sendOne(outbox.docs[0]!, adapter, outbox, context);
    expect(outbox.reports).toEqual(['failed rejected: the line "Wine" states no VAT; raise the invoice again']);
    expect(fake.invoices.size).toBe(0);
    expect(fake.calls).not.toContain('save_invoice');
  });

  it('deletes the invoice at the service when one of its lines is not saved', async () => {
    const outbox = new RecordingOutbox([row({ buyerVerified: true })]);
    fake.refuseLine = 'Wine';
    await sendOne(outbox.docs[0]!, adapter, outbox, context);
    expect(outbox.reports).toEqual(['failed rejected: the Revenue Service did not save the line "Wine"']);
    expect(fake.calls).toContain('save_invoice');
    expect(fake.invoices.size).toBe(0);
  });

  it('a claim that lapsed after the service saved the draft gives no second draft there', async () => {
    const outbox = new RecordingOutbox([row({ buyerVerified: true })]);
    // The first try saved the invoice and its lines, and the terminal stopped before its report.
    const first = await adapter.saveInvoice(JSON.parse(invoiceText()), 'invoice:o-1:0');
    outbox.docs[0]!.attempts = 2;
    await sendOne(outbox.docs[0]!, adapter, outbox, context);
    expect(fake.invoices.size).toBe(1);
    expect(outbox.reports[0]).toBe(`drafted ${first}`);
  });

  it('a document the service does not know the buyer of is rejected', async () => {
    const outbox = new RecordingOutbox([row({ buyerTin: '999999999' })]);
    await sendOne(outbox.docs[0]!, adapter, outbox, context);
    expect(outbox.reports).toEqual(['failed rejected: the Revenue Service does not know the number 999999999']);
  });

  it('reconciles an invoice the buyer confirmed', async () => {
    const outbox = new RecordingOutbox([row({ buyerVerified: true })]);
    await drain(adapter, outbox, context);
    const id = outbox.docs[0]!.rsgeId!;
    fake.invoices.get(Number(id))!.status = 2;
    outbox.reports = [];
    await drain(adapter, outbox, context);
    expect(outbox.reports[outbox.reports.length - 1]).toBe(`reconciled confirmed ${90000 + Number(id)}`);
  });
});

describe('corrections and acts at the service', () => {
  // The invoice issued and confirmed by the buyer; then one bottle of wine came back.
  async function confirmedInvoice(): Promise<{ ref: string; correction: InvoiceDraft }> {
    const issued = JSON.parse(invoiceText()) as InvoiceDraft;
    const ref = await adapter.saveInvoice(issued, 'invoice:o-1:0');
    await adapter.activateInvoice(ref, 'invoice:o-1:0');
    fake.invoices.get(Number(ref))!.status = 2;
    const returned = { ...order, items: order.items.map((i) => (i.id === 'b' ? { ...i, returnedMilli: 1000 } : i)), refundedMinor: 2000 };
    const built = correctionDraft(returned, issued, ref);
    if (!built.ok) throw new Error(built.error);
    return { ref, correction: built.value.draft };
  }
  const linesOf = (ref: string) => fake.invoices.get(Number(ref))!.lines.map((l) => `${l.goods} ${l.amount}`);

  it('opens a corrector of the confirmed invoice, replaces its lines and sends it', async () => {
    const { ref, correction } = await confirmedInvoice();
    const corrector = await adapter.saveInvoice(correction, 'invoice:o-1:1');
    const held = fake.invoices.get(Number(corrector))!;
    expect(held.corrects).toBe(Number(ref));
    expect(held.kType).toBe(4);
    expect(linesOf(corrector)).toEqual(['Khachapuri 30.00']);
    await adapter.activateInvoice(corrector, 'invoice:o-1:1');
    expect(held.status).toBe(5);
  });

  it('reuses a corrector only saved before, and stands by one already sent', async () => {
    const { correction } = await confirmedInvoice();
    const first = await adapter.saveInvoice(correction, 'invoice:o-1:1');
    const again = await adapter.saveInvoice(correction, 'invoice:o-1:1');
    expect(again).toBe(first);
    expect(fake.calls.filter((c) => c === 'k_invoice')).toHaveLength(1);
    expect(linesOf(first)).toEqual(['Khachapuri 30.00']);
    fake.invoices.get(Number(first))!.status = 5;
    const calls = fake.calls.length;
    expect(await adapter.saveInvoice(correction, 'invoice:o-1:1')).toBe(first);
    expect(fake.calls.slice(calls)).not.toContain('save_invoice_desc');
  });

  it('refuses a correction the service will not open, and one without a reason', async () => {
    const { ref, correction } = await confirmedInvoice();
    fake.invoices.get(Number(ref))!.status = 1;
    await expect(adapter.saveInvoice(correction, 'k')).rejects.toMatchObject({
      classification: 'rejected',
      message: 'the Revenue Service did not open a correction: it corrects only an invoice the buyer has confirmed, and only its latest correction',
    });
    const { correctionReason: _dropped, ...noReason } = correction;
    await expect(adapter.saveInvoice(noReason, 'k')).rejects.toMatchObject({ classification: 'rejected', message: 'a correction must say why the invoice is corrected' });
  });

  it('cancels a confirmed invoice by asking the buyer, and closes and cancels waybills', async () => {
    const { ref } = await confirmedInvoice();
    await adapter.cancelInvoice(ref);
    expect(fake.invoices.get(Number(ref))!.status).toBe(6);
    const waybill = JSON.parse(row({ kind: 'waybill' }).draft) as InvoiceDraft;
    const saved = await adapter.saveWaybill({ kind: 'waybill', currency: 'GEL', currencyDigits: 2, waybillType: 3, startAddress: 'A', endAddress: 'B', transId: 3, beginDate: '2026-05-01', lines: waybill.lines, grossTotal: waybill.grossTotal }, 'w');
    await expect(adapter.closeWaybill(saved)).rejects.toMatchObject({ classification: 'retryable', message: 'the Revenue Service did not close the waybill' });
    await adapter.sendWaybill(saved);
    await adapter.closeWaybill(saved);
    expect(fake.waybills.get(Number(saved))!.status).toBe(2);
    await adapter.cancelWaybill(saved);
    expect(fake.waybills.get(Number(saved))!.status).toBe(-2);
  });
});

describe('the exemption check before sending', () => {
  const exemption = (outcome: string | null) => ({ basis: 'ge-172-5', reference: 'AGR-7', removesVat: true, ...(outcome ? { verification: { outcome } } : {}) });
  const listed = (...references: string[]) => ({ ok: true as const, source: 'www.rs.ge/taxprivileges', candidates: references.map((reference) => ({ reference, title: reference, detail: '' })) });
  it.each([
    ['a verified exemption whose agreement is still listed', exemption('verified'), listed('AGR-9', 'AGR-7'), false],
    ['a verified exemption whose agreement is gone', exemption('verified'), listed('AGR-9'), true],
    ['an exemption not verified, with any agreement listed', exemption(null), listed('AGR-9'), false],
    ['an exemption not verified, with none listed', exemption(null), listed(), true],
    ['a check that could not be made', exemption('verified'), { ok: false as const, reason: 'unreachable' as const, message: 'down' }, false],
  ])('%s', (_what, held, result, objects) => {
    expect(exemptionObjection(held, BUYER, '2026-05-01', result) !== null).toBe(objects);
  });

  it('asks nothing for a basis checked by hand or a document without a buyer', async () => {
    const order = (basis: string) => ({ businessDate: '2026-05-01', vatExemption: { basis, reference: 'x', removesVat: true } });
    expect(await checkExemption(order('ge-other'), BUYER, 'GE', fake.http, 'Corvanto/1.0', null)).toBeNull();
    expect(await checkExemption(order('ge-172-5'), null, 'GE', fake.http, 'Corvanto/1.0', null)).toBeNull();
    expect(fake.calls).toEqual([]);
  });
});
