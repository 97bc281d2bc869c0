// The roll's slips line for line: the kiosk slip's big number, the reservation and pre-order
// slips, the production list, and where a slip goes without a receipt printer.
import { describe, expect, it } from 'vitest';

import type { PreOrderView, PrintOp } from '../generated/records';
import { plainAmount } from './roll';
import { kioskSlipOps, legalEntityLines, preOrderSlipText, productionListText, reservationSlipText, slipFileBase, type SlipSetup } from './slips';

const setup = (over: Partial<SlipSetup> = {}): SlipSetup => ({ headerLines: [], venueName: 'Corner Café', zone: 'UTC', amount: (m) => plainAmount(m, 2), ...over });
const texts = (ops: PrintOp[]) => ops.flatMap((o) => (o.op === 'text' ? [o] : []));

describe('the kiosk slip', () => {
  it('keeps the number at 4 × 4 on 57 mm and wraps the pay line to 32 columns', () => {
    const ops = kioskSlipOps({ orderNumber: 'K-17', at: '2026-12-19T12:05:00Z' }, setup({ paperWidth: '57mm' }));
    const lines = texts(ops);
    expect(lines.find((o) => o.text === 'K-17')).toEqual({ op: 'text', text: 'K-17', bold: true, align: 'center', size: [4, 4] });
    const pay = lines.filter((o) => /pay|number$/.test(o.text) && !o.bold).map((o) => o.text);
    expect(pay).toEqual([' Please pay at the counter and', '        say this number']);
    expect(pay.every((l) => l.length <= 32)).toBe(true);
    expect(lines.map((o) => o.text.trim()).slice(0, 3)).toEqual(['Corner Cafe', '='.repeat(32), 'Your order number']);
    expect(ops.slice(-2)).toEqual([{ op: 'feed', lines: 4 }, { op: 'cut' }]);
  });
});

describe('the reservation slip', () => {
  it('lists the booking between rules, the deposit note indented, the footer else the thank-you', () => {
    const text = reservationSlipText({
      fields: { partyName: 'Ana Lee', startsAt: '2026-12-24T19:30:00Z', durationMin: 90, partySize: 4, phone: '555-0101', depositMinor: 2000,
        depositNote: 'Paid by bank transfer on Monday', note: 'Window table please', resources: [{ resourceKind: 'table', resourceId: 'T4' }] },
      resourceNames: ['Table 4', 'Table 5'],
    }, '2026-12-19T12:00:00Z', setup({ paperWidth: '57mm' }));
    expect(text.split('\n')).toEqual([
      '          Corner Café', '', '='.repeat(32), '          RESERVATION', '='.repeat(32),
      'Name:                    Ana Lee', 'Date:                 2026-12-24', 'Time:                      19:30', 'Duration:                 90 min',
      'Guests:                        4', 'Table:          Table 4, Table 5', 'Phone:                  555-0101', 'Deposit:                   20.00',
      '  Paid by bank transfer on', '  Monday', '', 'Window table please', '', 'Printed:        2026-12-19 12:00', '',
      '   Thank you for your visit!', '', '='.repeat(32), '',
    ]);
  });
});

describe("the legal entity under a slip's header", () => {
  const entity = { vatPayer: null, name: 'Corner Café Ltd', companyId: '40512', address: 'Long Street 12, 1000 Ljubljana, Slovenia', phone: '+386 1 234 5678' };
  it('names the entity with its id, says it pays VAT unless it does not, and wraps a long address', () => {
    expect(legalEntityLines(entity)).toEqual(['Corner Café Ltd · ID 40512', 'VAT payer', 'Long Street 12, 1000 Ljubljana, Slovenia', '+386 1 234 5678']);
    expect(legalEntityLines({ ...entity, vatPayer: false, companyId: null, phone: null })).toEqual(['Corner Café Ltd', 'Long Street 12, 1000 Ljubljana, Slovenia']);
    expect(legalEntityLines(null)).toEqual([]);
    const text = reservationSlipText({ fields: { partyName: 'Ana', startsAt: '2026-12-24T19:30:00Z', durationMin: 90 } }, '2026-12-19T12:00:00Z',
      setup({ paperWidth: '57mm', headerLines: ['Corner Café'], legalEntityLines: legalEntityLines(entity) }));
    expect(text.split('\n').slice(0, 8)).toEqual([
      '          Corner Café', '   Corner Café Ltd · ID 40512', '           VAT payer', 'Long Street 12, 1000 Ljubljana,', '            Slovenia',
      '        +386 1 234 5678', '', '='.repeat(32),
    ]);
  });
});

describe('the pre-order slip', () => {
  const pre: PreOrderView = {
    preOrderId: 'p1', number: 42, fields: { customerName: 'Bo Chen', customerPhone: null, pickupAt: '2026-12-24T09:00:00Z', note: null },
    lines: [{ brand: 'main', catalogItemId: 'cake', name: 'Chocolate layer cake with raspberries', qty: 1, unitPriceMinor: 4500, lineTotalMinor: 4500,
      modifiers: [{ groupId: 'g', modifierId: 'nuts', name: 'Nuts', priceDeltaMinor: 0, kind: 'remove' }], note: 'Happy birthday' }],
    totalMinor: 4500, heldMinor: 500, status: 'open', deposits: [
      { depositId: 'd1', kind: 'taken', method: 'cash', amountMinor: 1500, businessDate: '2026-12-18', staffId: 's', createdAt: '2026-12-18T10:00:00Z' },
      { depositId: 'd2', kind: 'returned', method: 'card', amountMinor: 1000, businessDate: '2026-12-19', staffId: 's', createdAt: '2026-12-19T10:00:00Z' },
    ], createdByStaffId: 's', createdAt: '2026-12-18T10:00:00Z', updatedAt: '2026-12-19T10:00:00Z',
  };
  it('prints both deposit rows and the balance the held amount leaves', () => {
    const lines = preOrderSlipText(pre, '2026-12-19T12:00:00Z', setup()).split('\n');
    expect(lines).toEqual(expect.arrayContaining([
      'Pre-order:' + ' '.repeat(48 - 10 - 6) + 'P-0042', 'CUSTOMER:' + ' '.repeat(48 - 9 - 7) + 'Bo Chen',
      '1 x Chocolate layer cake with raspberries  45.00', '  No Nuts', '  Happy birthday',
      'Deposit paid cash 2026-12-18' + ' '.repeat(48 - 28 - 5) + '15.00', 'Deposit returned card 2026-12-19' + ' '.repeat(48 - 32 - 6) + '-10.00',
      'Balance due at pickup' + ' '.repeat(48 - 21 - 5) + '40.00',
    ]));
    expect(lines.every((l) => [...l].length <= 48)).toBe(true);
    expect(slipFileBase.preOrder(pre)).toBe('pre-order-42');
  });
  it('without a moved deposit shows the recorded one with its note', () => {
    const text = preOrderSlipText({ ...pre, deposits: [], heldMinor: 0, fields: { ...pre.fields, depositNoteMinor: 1000, depositNote: 'IOU' } }, '2026-12-19T12:00:00Z', setup());
    expect(text).toContain(`Deposit (recorded)${' '.repeat(48 - 18 - 5)}10.00\n  IOU\n`);
    expect(text).toContain(`Balance due at pickup${' '.repeat(48 - 21 - 5)}45.00`);
  });
});

describe('the production list', () => {
  it('cuts a long source row so that the quantity column stays', () => {
    const text = productionListText('2026-12-24', [{ brand: 'main', catalogItemId: 'cake', name: 'Chocolate cake', qty: 12, sources: [
      { preOrderId: 'p1', number: 42, pickupAt: '2026-12-24T09:00:00Z', customerName: 'Bartholomew Montgomery-Fitzwilliam of Upper Wood', qty: 12, modifiers: [], lineNote: 'Candles', note: null },
    ] }], '2026-12-23T18:00:00Z', setup({ paperWidth: '57mm', dateFormat: 'DD.MM.YYYY' }));
    const lines = text.split('\n');
    expect(lines.slice(0, 8)).toEqual([
      '          Corner Café', '', '='.repeat(32), '        PRODUCTION LIST', '           24.12.2026', '='.repeat(32),
      'Chocolate cake                12', '  P-0042 09:00 Bartholomew M x12',
    ]);
    expect(lines[8]).toBe('    Candles');
    expect(lines.every((l) => [...l].length <= 32)).toBe(true);
  });
});
