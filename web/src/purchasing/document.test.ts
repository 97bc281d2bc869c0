import { describe, expect, it } from 'vitest';

import type { PurchaseOrder } from '../generated/records';
import en from '../i18n/locales/en.json';
import { deliverToLines, purchaseDocument } from './document';

const t = (key: string) => key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], en) as string;
const money = (minor: number, currency: string) => `${(minor / 100).toFixed(2)} ${currency}`;

const order = (more: Partial<PurchaseOrder> = {}): PurchaseOrder => ({
  id: 'po-1', revision: 2, status: 'issued', ownerScope: null, buyerName: 'Chez Nous', closureNote: null, reference: 'PO-7', note: 'Back door',
  deliveryAddresses: JSON.stringify({ trading: { line1: 'Main St 1', city: 'Tbilisi' }, deliveries: { line1: 'Yard 2', line2: ' ', postcode: '0105', phone: '555' } }),
  supplier: { id: 's', revision: 1, name: 'Mill & Co', email: 'orders@mill.example', phone: '', address: 'Mill Rd 3', identifiers: [{ country: 'GE', kind: 'VAT', value: '123' }], archived: false, ownerScope: null },
  currency: 'GEL', currencyDigits: 2, updatedByStaffId: 'x', requestId: null, requestOutcome: null, submittedByName: null,
  lines: [
    { id: 'l1', stockUnitId: 'u1', name: 'Flour', supplierSku: 'FL-25', measure: 'kg', qtyMilli: 12000, packMilli: 6000, unitCostMinor: 150, packCostMinor: 900 },
    { id: 'l2', stockUnitId: 'u2', name: 'Salt', supplierSku: null, measure: 'kg', qtyMilli: 1500, packMilli: null, unitCostMinor: null, packCostMinor: null },
  ],
  ...more,
});

describe('the purchase-order document', () => {
  it('holds the buyer, the order, where to deliver, the supplier and the quoted lines', () => {
    const doc = purchaseDocument(order(), { t, seesCosts: true, money });
    expect(doc.headerLines).toEqual(['Chez Nous']);
    expect(doc.title).toBe('Purchase order');
    expect(doc.metaRows).toEqual([
      { label: 'Reference', value: 'PO-7' },
      { label: 'Status', value: 'Issued' },
      { label: 'Deliver to', value: 'Yard 2' }, { label: '', value: '0105' }, { label: '', value: '555' },
      { label: 'Supplier', value: 'Mill & Co' }, { label: '', value: 'Mill Rd 3' }, { label: '', value: 'orders@mill.example' }, { label: '', value: 'GE VAT: 123' },
    ]);
    expect(doc.columns.map((c) => c.label)).toEqual(['Name', 'Quantity', 'Quoted total']);
    expect(doc.rows).toEqual([['Flour · FL-25', '12 kg', '18.00 GEL'], ['Salt', '1.5 kg', 'Not quoted']]);
    expect(doc.notes).toBe(`Back door\nQuoted total: Not quoted\n${en.corvanto.purchasing.hint_issue}`);
  });

  it('leaves costs out for someone who may not see them, and names the order by its id without a reference', () => {
    const doc = purchaseDocument(order({ reference: ' ', note: '', lines: [order().lines[0]!] }), { t, seesCosts: false, money });
    expect(doc.metaRows[0]).toEqual({ label: 'Reference', value: 'po-1' });
    expect(doc.columns.map((c) => c.label)).toEqual(['Name', 'Quantity']);
    expect(doc.rows).toEqual([['Flour · FL-25', '12 kg']]);
    expect(doc.notes).toBe(en.corvanto.purchasing.hint_issue);
  });

  it.each([
    ['the deliveries address first', JSON.stringify({ trading: { line1: 'A' }, deliveries: { city: 'B' } }), ['B']],
    ['the trading one when deliveries has nothing', JSON.stringify({ trading: { line1: 'A', instructions: 'Ring' }, deliveries: { line1: '  ' } }), ['A', 'Ring']],
    ['none without addresses', null, []],
    ['none for text that does not read', '{"trading":', []],
    ['none for a document of another shape', '["x"]', []],
  ])('deliver to: %s', (_, text, expected) => expect(deliverToLines(text)).toEqual(expected));
});
