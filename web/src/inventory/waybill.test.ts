import { describe, expect, it } from 'vitest';

import { waybillLines, waybillReference, type Lookup, type WaybillForReceiving } from './dialogs';

const waybill: WaybillForReceiving = {
  number: '0012345',
  seller: 'Wine Co',
  simulated: false,
  lines: [
    { barcode: '4860001234567', name: 'Saperavi', quantityMilli: 12000, unitPrice: 1550 },
    { barcode: '4860009999999', name: 'Two of them', quantityMilli: 1000, unitPrice: 100 },
    { barcode: null, name: 'Delivery', quantityMilli: 1000, unitPrice: 500 },
    { barcode: '4860001234567', name: 'Saperavi again', quantityMilli: 0, unitPrice: 1550 },
  ],
};
const lookup: Lookup = async (code) =>
  code === '4860001234567' ? { kind: 'one', brand: 'main', itemId: 'saperavi' } : code === '4860009999999' ? { kind: 'ambiguous' } : { kind: 'none' };

describe('a waybill received into stock', () => {
  it('takes the lines whose barcode names one product, at their quantity and price, and names the rest', async () => {
    const made = await waybillLines(waybill, lookup, (brand, itemId) => ({ target: { brand, catalogItemId: itemId }, name: 'Saperavi 0.75', unit: 'pc', packMilli: null, asPiece: false }),
      { cost: true, lot: false, expiry: false }, 2);
    expect(made.lines.map((l) => [l.name, l.qty, l.cost, l.inPacks])).toEqual([['Saperavi 0.75', '12', '15.50', false]]);
    expect(made.unmatched).toEqual(['Two of them', 'Delivery', 'Saperavi again']);
  });

  it.each([
    [waybill, 'RS 0012345 · Wine Co'],
    [{ ...waybill, number: null, seller: ' ', simulated: true }, 'SIMULATED · RS'],
  ])('reads its reference', (w, reference) => {
    expect(waybillReference(w)).toBe(reference);
  });
});
