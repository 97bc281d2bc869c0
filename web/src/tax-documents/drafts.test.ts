import { describe, expect, it } from 'vitest';

import {
  correctionDraft,
  correctionState,
  currencyCheck,
  draftsDiffer,
  invoiceDraft,
  orderLines,
  startAddress,
  unitName,
  waybillDefaults,
  waybillDraft,
  type InvoiceDocument,
  type OrderInput,
  type OrderItemInput,
} from './drafts';

const item = (over: Partial<OrderItemInput> & { id: string }): OrderItemInput => ({
  name: `Item ${over.id}`,
  code: `code-${over.id}`,
  qty: 1,
  lineTotal: 1000,
  status: 'served',
  vatBp: null,
  returnedMilli: 0,
  measure: null,
  ...over,
});

const order = (over: Partial<OrderInput> = {}): OrderInput => {
  const items = over.items ?? [item({ id: 'a' })];
  const charges = over.charges ?? [];
  const discounts = over.discounts ?? [];
  const gross =
    items.filter((i) => i.status !== 'voided' && i.status !== 'comped').reduce((s, i) => s + i.lineTotal, 0) +
    charges.filter((c) => !c.removed).reduce((s, c) => s + (c.kind === 'discount' ? -c.amount : c.amount), 0) -
    discounts.reduce((s, d) => s + d.amount, 0);
  return {
    items,
    discounts,
    charges,
    total: gross,
    headlineVatBp: 1800,
    exemptionBasis: null,
    currency: 'GEL',
    currencyDigits: 2,
    refundedMinor: 0,
    ...over,
  };
};

const lines = (input: OrderInput) => {
  const built = orderLines(input);
  if (!built.ok) throw new Error(built.error);
  return built.value.lines;
};

const invoiceFields = { buyerTin: ' 204567890 ', buyerName: ' Acme ', operationDate: '2026-05-01', transType: 8, startAddress: ' Rustaveli 1, Tbilisi ', endAddress: ' ' };

describe('order lines', () => {
  it('shares the order discount by amount, the largest line taking the rest', () => {
    const got = lines(order({ items: [item({ id: 'a', lineTotal: 600 }), item({ id: 'b', lineTotal: 400 })], discounts: [{ amount: 100 }] }));
    expect(got.map((l) => l.amount)).toEqual([540, 360]);
    const thirds = lines(order({ items: [item({ id: 'a', lineTotal: 333 }), item({ id: 'b', lineTotal: 333 }), item({ id: 'c', lineTotal: 334 })], discounts: [{ amount: 100 }] }));
    expect(thirds.map((l) => l.amount)).toEqual([300, 300, 300]);
    // A discount charge reduces the items the same way and gives no line.
    const charged = lines(order({ items: [item({ id: 'a', lineTotal: 600 }), item({ id: 'b', lineTotal: 400 })], charges: [{ label: 'Promo', kind: 'discount', amount: 100, removed: false }] }));
    expect(charged.map((l) => l.amount)).toEqual([540, 360]);
  });

  it("spreads each rate group's VAT, the first of the largest taking the rest", () => {
    const got = lines(order({ items: ['a', 'b', 'c'].map((id) => item({ id })) }));
    expect(got.map((l) => l.vat)).toEqual([152, 153, 153]);
    expect(got.reduce((s, l) => s + l.vat, 0)).toBe(458);
  });

  it.each([
    { measure: 'kg', qty: 1.5, lineTotal: 750, want: { quantityMilli: 1500, unitId: 2, unitPrice: 500 } },
    { measure: 'box', qty: 2, lineTotal: 99, want: { quantityMilli: 2000, unitId: 99, unitText: 'box', unitPrice: 50 } },
    { measure: null, qty: 3, lineTotal: 1000, want: { quantityMilli: 3000, unitId: 1, unitPrice: 333 } },
    { measure: 'ml', qty: 0, lineTotal: 120, want: { quantityMilli: 0, unitId: 13, unitPrice: 120 } },
  ])('a $measure item of $qty at $lineTotal', ({ measure, qty, lineTotal, want }) => {
    const [line] = lines(order({ items: [item({ id: 'a', measure, qty, lineTotal })] }));
    expect(line).toMatchObject(want);
    if (want.unitId !== 99) expect(line).not.toHaveProperty('unitText');
  });

  it("names an invoice line's unit by its text, else the service's name", () => {
    expect(unitName({ unitId: 99, unitText: 'box' })).toBe('box');
    expect(unitName({ unitId: 2 })).toBe('კილოგრამი');
    expect(unitName({ unitId: 16 })).toBe('მომსახურება');
    expect(unitName({ unitId: 99, unitText: ' ' })).toBe('სხვა');
  });

  it('leaves out voided, comped and removed lines and puts charges after the items', () => {
    const got = lines(
      order({
        items: [item({ id: 'a' }), item({ id: 'v', status: 'voided' }), item({ id: 'c', status: 'comped' })],
        charges: [
          { label: 'Service', kind: 'service', amount: 100, removed: false },
          { label: 'Old', kind: 'service', amount: 50, removed: true },
        ],
      }),
    );
    expect(got.map((l) => [l.code, l.unitId, l.amount])).toEqual([
      ['code-a', 1, 1000],
      ['charge:service', 16, 100],
    ]);
  });

  it.each([
    { basis: 'ge-other', vatType: 2 },
    { basis: 'ge-172-5', vatType: 1 },
    { basis: '', vatType: 1 },
  ])('an order exempt on "$basis" carries VAT type $vatType and no VAT', ({ basis, vatType }) => {
    const got = lines(order({ exemptionBasis: basis, items: [item({ id: 'a' }), item({ id: 'b', vatBp: 0 })] }));
    expect(got.map((l) => [l.vatType, l.vat])).toEqual([
      [vatType, 0],
      [vatType, 0],
    ]);
  });

  it('marks a zero-rated line without an exemption, and refuses lines that miss the total', () => {
    expect(lines(order({ items: [item({ id: 'a', vatBp: 0 })] }))[0]).toMatchObject({ vatType: 1, vat: 0 });
    const built = orderLines(order({ total: 999 }));
    expect(built).toEqual({ ok: false, error: 'the lines add up to 1000 but the order says 999' });
  });
});

describe('invoice and waybill drafts', () => {
  it.each([
    { currency: null, digits: 2, error: 'this order has no recorded currency; Revenue Service documents are issued in GEL' },
    { currency: 'USD', digits: 2, error: 'Revenue Service documents are issued in GEL; this one is in USD' },
    { currency: 'GEL', digits: 0, error: 'Revenue Service documents are issued in GEL; this one is in GEL' },
    { currency: 'gel', digits: 2, error: null },
  ])('the currency $currency with $digits digits', ({ currency, digits, error }) => {
    expect(currencyCheck(order({ currency, currencyDigits: digits }))).toBe(error);
  });

  it('writes the invoice in its key order, trimmed, ending where it starts by default', () => {
    const built = invoiceDraft(order(), invoiceFields);
    expect(built.ok && Object.keys(built.value)).toEqual([
      'kind', 'currency', 'currencyDigits', 'buyerTin', 'buyerName', 'operationDate', 'transType', 'startAddress', 'endAddress', 'lines', 'grossTotal',
    ]);
    expect(built.ok && built.value).toMatchObject({ buyerTin: '204567890', buyerName: 'Acme', startAddress: 'Rustaveli 1, Tbilisi', endAddress: 'Rustaveli 1, Tbilisi', grossTotal: 1000 });
    expect(invoiceDraft(order(), { ...invoiceFields, startAddress: '  ' })).toEqual({ ok: false, error: 'a tax invoice needs the address the goods leave from' });
  });

  const waybillFields = { waybillType: 2, transId: 1, buyerTin: ' ', buyerName: '', startAddress: 'A', endAddress: 'B', driverTin: '01001012345', driverName: 'Gia', carNumber: 'AA-001-AA' };

  it('writes a waybill with the driver only for transport that carries one', () => {
    const carried = waybillDraft(order(), waybillFields, '2026-05-01');
    expect(carried.ok && Object.keys(carried.value)).toEqual([
      'kind', 'currency', 'currencyDigits', 'waybillType', 'startAddress', 'endAddress', 'transId', 'driverTin', 'driverName', 'carNumber', 'beginDate', 'lines', 'grossTotal',
    ]);
    const own = waybillDraft(order(), { ...waybillFields, transId: 3, buyerTin: '204567890' }, '2026-05-01');
    expect(own.ok && own.value).not.toHaveProperty('driverTin');
    expect(own.ok && own.value.buyerTin).toBe('204567890');
  });

  it.each([
    { over: { endAddress: ' ' }, error: 'a waybill needs the address the goods go to' },
    { over: { driverName: '' }, error: 'this transport needs the driver and the car' },
    { over: { driverTin: '1234567890' }, error: "the driver's tax number has 9 or 11 digits" },
    { over: { buyerTin: '12345' }, error: "the buyer's tax number has 9 or 11 digits" },
  ])('refuses a waybill: $error', ({ over, error }) => {
    expect(waybillDraft(order(), { ...waybillFields, ...over }, '2026-05-01')).toEqual({ ok: false, error });
  });

  it('takes the waybill defaults and the start address from the settings', () => {
    expect(waybillDefaults(null)).toEqual({ waybillType: 3, transId: 3, startAddress: '' });
    expect(waybillDefaults({ waybillType: 9, transId: 1, startAddress: 'Depot' })).toEqual({ waybillType: 3, transId: 1, startAddress: 'Depot' });
    expect(startAddress(waybillDefaults({ startAddress: ' Depot ' }), { line1: 'x' })).toBe('Depot');
    expect(startAddress(waybillDefaults({}), { line1: 'Rustaveli 1', line2: ' ', city: 'Tbilisi' })).toBe('Rustaveli 1, Tbilisi');
    expect(startAddress(waybillDefaults({}), null)).toBeNull();
  });
});

describe('corrections', () => {
  const issuedOf = (input: OrderInput) => {
    const built = invoiceDraft(input, invoiceFields);
    if (!built.ok) throw new Error(built.error);
    return built.value;
  };

  it('cancels an order refunded in full with no lines', () => {
    const input = order();
    const built = correctionDraft({ ...input, refundedMinor: 1000 }, issuedOf(input), 'rs-1');
    expect(built.ok && built.value.reason).toBe('cancelled');
    expect(built.ok && built.value.draft).toMatchObject({ lines: [], grossTotal: 0, prevDocumentRef: 'rs-1', correctionReason: 'cancelled', buyerTin: '204567890' });
  });

  it('takes a returned piece off its line', () => {
    const input = order({ items: [item({ id: 'a', qty: 3, lineTotal: 900 }), item({ id: 'b', lineTotal: 100 })] });
    const returned = { ...input, items: [{ ...input.items[0]!, returnedMilli: 1000 }, input.items[1]!], refundedMinor: 300 };
    const built = correctionDraft(returned, issuedOf(input), 'rs-1');
    expect(built.ok && built.value.reason).toBe('returned');
    expect(built.ok && built.value.draft.lines.map((l) => [l.quantityMilli, l.amount, l.unitPrice])).toEqual([
      [2000, 600, 300],
      [1000, 100, 100],
    ]);
    expect(built.ok && draftsDiffer(issuedOf(input), built.value.draft)).toBe(true);
  });

  it('is not offered when it equals the issued invoice', () => {
    const input = order();
    const built = correctionDraft(input, issuedOf(input), 'rs-1');
    expect(built.ok && built.value.reason).toBe('price_changed');
    expect(built.ok && draftsDiffer(issuedOf(input), built.value.draft)).toBe(false);
  });

  const doc = (over: Partial<InvoiceDocument>): InvoiceDocument => ({
    id: 'd1', kind: 'invoice', status: 'confirmed', prevDocumentId: null, rsgeId: 'rs-1', draft: JSON.stringify(issuedOf(order())), requestedAt: '2026-05-01T10:00:00.000Z', ...over,
  });
  const on = { on: true, mayWrite: true };

  it.each([
    { offer: on, documents: [doc({})], state: 'correctable' },
    { offer: { on: true, mayWrite: false }, documents: [doc({})], state: 'none' },
    { offer: { on: false, mayWrite: true }, documents: [doc({})], state: 'none' },
    { offer: on, documents: [doc({ status: 'activated' })], state: 'waiting_for_buyer' },
    { offer: on, documents: [doc({ rsgeId: null })], state: 'none' },
    { offer: on, documents: [doc({ status: 'refused' })], state: 'none' },
    { offer: on, documents: [doc({}), doc({ id: 'd2', prevDocumentId: 'd1', status: 'queued', requestedAt: '2026-05-02T10:00:00.000Z' })], state: 'in_progress' },
  ])('the correction sheet over $documents.length document(s) is $state', ({ offer, documents, state }) => {
    expect(correctionState(offer, documents).kind).toBe(state);
  });
});
