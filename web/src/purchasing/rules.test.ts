import { describe, expect, it } from 'vitest';

import { parseMoney } from '../format/money';
import { deliveryLines, enteredLine, type DeliveryChoice } from './rules';

const cost = (text: string) => parseMoney(text, 2);
const none = { unitCostMinor: null, packCostMinor: null };

describe('a line as the dialog enters it', () => {
  it.each([
    ['two packs at a pack cost, with the unit cost it gives', { counting: 'packs', qtyText: '2', costText: '9.00', skuText: ' FL-25 ' }, 6000,
      { qtyMilli: 12000, packMilli: 6000, unitCostMinor: 150, packCostMinor: 900, supplierSku: 'FL-25' }],
    ['units to three decimals at a unit cost', { counting: 'units', qtyText: '1.5', costText: '3.33', skuText: '' }, 6000,
      { qtyMilli: 1500, packMilli: 6000, unitCostMinor: 333, packCostMinor: null, supplierSku: null }],
    ['no cost when blank', { counting: 'units', qtyText: '2', costText: ' ', skuText: '' }, null,
      { qtyMilli: 2000, packMilli: null, unitCostMinor: null, packCostMinor: null, supplierSku: null }],
    ['half a pack', { counting: 'packs', qtyText: '0.5', costText: '', skuText: '' }, 6000, 'quantity'],
    ['nothing', { counting: 'units', qtyText: '0', costText: '', skuText: '' }, null, 'quantity'],
    ['a negative cost', { counting: 'units', qtyText: '1', costText: '-1', skuText: '' }, null, 'cost'],
    ['a cost that is no amount', { counting: 'units', qtyText: '1', costText: '1.234', skuText: '' }, null, 'cost'],
  ] as const)('%s', (_, entry, pack, expected) => expect(enteredLine(entry, pack, none, true, cost)).toEqual(expected));

  it('refuses units that are not whole packs once a pack cost is kept', () => {
    const kept = { unitCostMinor: 150, packCostMinor: 900 };
    expect(enteredLine({ counting: 'units', qtyText: '7', costText: '', skuText: '' }, 6000, kept, false, cost)).toBe('whole_packs');
    expect(enteredLine({ counting: 'units', qtyText: '6', costText: '', skuText: '' }, 6000, kept, false, cost))
      .toEqual({ qtyMilli: 6000, packMilli: 6000, ...kept, supplierSku: null });
  });
});

describe('a delivery as it is sent', () => {
  const choice = (more: Partial<DeliveryChoice> = {}): DeliveryChoice => ({
    line: { id: 'l1', stockUnitId: 'u1' }, outstandingMilli: 12000,
    entered: { qtyMilli: 6000, packMilli: 6000, unitCostMinor: null, packCostMinor: null }, lot: '', expiry: '', ...more,
  });

  it('sends each line without null members, lot and expiry trimmed and only when filled', () => {
    expect(deliveryLines([choice()], ['expiry'])).toEqual([{ purchaseLineId: 'l1', delivery: { stockUnitId: 'u1', qtyMilli: 6000, packMilli: 6000 } }]);
    expect(deliveryLines([choice({ lot: ' L7 ', expiry: ' 2027-02-28 ', entered: { qtyMilli: 1500, packMilli: null, unitCostMinor: 333, packCostMinor: null } })], ['lot', 'expiry']))
      .toEqual([{ purchaseLineId: 'l1', delivery: { stockUnitId: 'u1', qtyMilli: 1500, lot: 'L7', expiresAt: '2027-02-28', unitCostMinor: 333 } }]);
  });

  it.each([
    ['nothing chosen', [], ['expiry'], 'nothing'],
    ['more than is outstanding', [choice({ entered: { qtyMilli: 12001, packMilli: null, unitCostMinor: null, packCostMinor: null } })], [], 'too_much'],
    ['an expiry that is no calendar date', [choice({ expiry: '2027-02-30' })], ['expiry'], 'expiry'],
    ['all that is outstanding', [choice({ entered: { qtyMilli: 12000, packMilli: null, unitCostMinor: null, packCostMinor: null } })], [], null],
  ] as const)('%s', (_, chosen, fields, problem) => {
    const sent = deliveryLines(chosen, fields);
    if (problem === null) expect(Array.isArray(sent)).toBe(true);
    else expect(sent).toBe(problem);
  });
});
