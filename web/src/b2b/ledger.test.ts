import { describe, expect, it } from 'vitest';

import type { B2bDocumentRow, B2bHistoryEntry } from '../generated/records';
import { csvText } from './exports';
import { actsFor, documentFilter, historyLines, ownExportRows, periodRange } from './ledger';

const entry = (id: number, act: string, detail: object | null = null): B2bHistoryEntry => ({
  id, documentId: 'd', at: `2026-05-01T10:0${id}:00.000Z`, actor: null, act, status: act === 'failed' ? 'queued' : act, detail: detail && JSON.stringify(detail),
});

describe("the venue's own documents", () => {
  it('folds repeated failures with one error, none final, into the latest with the first attempt', () => {
    const lines = historyLines([
      entry(1, 'requested'),
      entry(2, 'failed', { attempts: 1, error: 'HTTP 503', final: false }),
      entry(3, 'failed', { attempts: 2, error: 'HTTP 503', final: false }),
      entry(4, 'failed', { attempts: 3, error: 'HTTP 503', final: false }),
      entry(5, 'failed', { attempts: 4, error: 'HTTP 502', final: false }),
      entry(6, 'failed', { attempts: 5, error: 'HTTP 502', final: true }),
    ]);
    expect(lines.map((l) => [l.entry.id, l.firstAttempt])).toEqual([[1, null], [4, 1], [5, 4], [6, 5]]);
  });

  it.each([
    ['error', 'invoice', ['retry', 'withdraw']],
    ['queued', 'waybill', ['withdraw']],
    ['sent', 'waybill', ['close', 'cancel']],
    ['activated', 'invoice', ['cancel']],
    ['cancelled', 'invoice', []],
  ])('a %s %s offers %j', (status, kind, acts) => {
    expect(actsFor({ status, kind })).toEqual(acts);
  });

  it('counts periods back from the business date and filters on the seller context', () => {
    expect(periodRange('last30', '2026-03-05')).toEqual({ from: '2026-02-04', to: '2026-03-05' });
    expect(periodRange('last7', '2026-03-05')).toEqual({ from: '2026-02-27', to: '2026-03-05' });
    expect(periodRange('month', '2026-03-05')).toEqual({ from: '2026-03-01', to: '2026-03-05' });
    expect(periodRange('all', '2026-03-05')).toEqual({ from: null, to: null });
    expect(documentFilter('invoice', null, 'today', '2026-03-05', { sellerTin: '405000111', simulated: false })).toMatchObject({ sellerTin: '405000111', simulated: false, fromDate: '2026-03-05' });
    expect(documentFilter('invoice', null, 'today', '2026-03-05', { sellerTin: '405000111', simulated: true })).toMatchObject({ sellerTin: null, simulated: true });
  });

  it('exports an invoice with its series, sum and VAT, a formula kept as text', () => {
    const draft = { kind: 'invoice', currency: 'GEL', currencyDigits: 2, buyerTin: '204567890', buyerName: '=HYPERLINK("x")', operationDate: '2026-05-01', transType: 8,
      startAddress: 'A', endAddress: 'A', lines: [{ name: 'Wine', code: 'w', unitId: 4, quantityMilli: 1000, unitPrice: 2000, amount: 2000, vatType: 0, vat: 305 }], grossTotal: 2000 };
    const doc = { id: 'd', kind: 'invoice', status: 'activated', rsgeNumber: '123', rsgeDetails: '{"series":"ეა","activatedAt":"2026-05-01T14:00:00"}', draft: JSON.stringify(draft),
      buyerName: draft.buyerName, buyerTin: '204567890', grossTotal: 2000, businessDate: '2026-05-01', requestedAt: '2026-05-01T10:00:00.000Z', requestedBy: 'mgr', lastError: null } as B2bDocumentRow;
    const rows = ownExportRows('invoice', [doc], { status: () => 'Sent to the buyer', serviceStatus: () => 'Sent', staff: (id) => `staff ${id}`, local: () => '2026-05-01 14:00' });
    expect(csvText(['№'], rows).split('\r\n')[1]).toBe(`ეა 123,Sent to the buyer,Sent,"'=HYPERLINK(""x"")",204567890,20.00,3.05,2026-05-01,1,,2026-05-01 14:00,,2026-05-01 14:00,staff mgr,`);
  });
});

describe('the custom period', () => {
  it.each([
    ['two dates in order', { from: '2026-04-01', to: '2026-04-15' }, { from: '2026-04-01', to: '2026-04-15' }],
    ['two dates the wrong way round', { from: '2026-04-15', to: '2026-04-01' }, { from: '2026-04-01', to: '2026-04-15' }],
    ['a blank end, which is today', { from: '2026-04-01', to: '' }, { from: '2026-04-01', to: '2026-05-10' }],
    ['a date that is no day', { from: '2026-02-30', to: '2026-04-15' }, { from: '2026-04-15', to: '2026-05-10' }],
    ['a month that is none', { from: '2026-13-01', to: '2026-04-15' }, { from: '2026-04-15', to: '2026-05-10' }],
  ])('%s', (_what, custom, range) => {
    expect(periodRange('custom', '2026-05-10', custom)).toEqual(range);
  });

  it('goes into the own documents\' filter', () => {
    expect(documentFilter('invoice', null, 'custom', '2026-05-10', { sellerTin: '405000111', simulated: false }, { from: '2026-05-01', to: '2026-05-03' }))
      .toMatchObject({ fromDate: '2026-05-01', toDate: '2026-05-03' });
  });
});
