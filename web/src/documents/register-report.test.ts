import { describe, expect, it } from 'vitest';

import type { RegisterView } from '../generated/records';
import { registerReportText, type ReportInput } from './register-report';

const SESSION: RegisterView = {
  sessionId: 'abcd1234-0000-7000-8000-000000000000', businessDate: '2026-12-18', sessionSeq: 1,
  openedByStaffId: 'ana', openedAt: '2026-12-18T08:00:00Z', closedAt: '2026-12-18T22:00:00Z', closedByStaffId: 'mo',
  openingFloatMinor: 10000, cashTenderedMinor: 2400, cashChangeMinor: 1000, cashTipsMinor: 0, cashRefundsMinor: 100,
  payInsMinor: 500, dropsMinor: 300, expectedMinor: 11500, earlierDaysMinor: 0, openOrdersNote: 'T4 pays tomorrow',
  openOrdersCount: 1, openOrdersMinor: 450, movements: [{ id: 'm1', kind: 'no_sale', amountMinor: 0, reason: 'Change', staffId: 'ana', createdAt: '2026-12-18T09:00:00Z' }],
  payments: [{ method: 'cash', count: 1, amountMinor: 1400 }], refundsCount: 1, refundsMinor: 100, depositsTaken: [], depositsReturned: [],
  depositsCashTakenMinor: 0, depositsCashReturnedMinor: 0, receiptsOriginal: 1, receiptsCopy: 0, noSaleCount: 1, drawerOpens: 2,
  grandPaymentsMinor: null, grandRefundsMinor: null,
};

const input = (over: Partial<ReportInput>): ReportInput => ({
  kind: 'Z', session: SESSION, z: { countedMinor: 11000, overShortMinor: -500, zReportRef: 'Z-77' }, venueName: 'Corner Café',
  settings: { legalEntityLine: null, signatureLabels: [], noteLines: 0 }, printedAt: '2026-12-18T22:05:00Z',
  nameOf: (id) => ({ ana: 'Ana', mo: 'Mo' })[id] ?? id, word: (key) => key, date: (d) => d, dateTime: (i) => i.slice(0, 16), digits: 2, ...over,
});

const rowOf = (text: string, label: string) => text.split('\n').find((line) => line.startsWith(label));

describe('register report', () => {
  it('a Z copy prints the count, a shortfall as "Short" with its negative amount, and what stayed open', () => {
    const text = registerReportText(input({}));
    expect(rowOf(text, 'counted')).toMatch(/ 110\.00$/);
    expect(rowOf(text, 'short')).toMatch(/ -5\.00$/);
    expect(rowOf(text, 'z_ref')).toMatch(/ Z-77$/);
    expect(rowOf(text, 'still_open (1)')).toMatch(/ 4\.50$/);
    expect(rowOf(text, 'cash_sales')).toMatch(/ 14\.00$/);
    expect(rowOf(text, 'session')).toMatch(/ ABCD1234 #1$/);
    expect(text.split('\n').every((line) => [...line].length <= 48)).toBe(true);
  });
  it('an X report never prints counted, over or short', () => {
    const text = registerReportText(input({ kind: 'X' }));
    for (const label of ['counted', 'over', 'short', 'z_ref', 'closed_by']) expect(rowOf(text, label)).toBeUndefined();
  });
  it('a no-sale shows the dash, or "-" where the printer cannot carry it', () => {
    expect(rowOf(registerReportText(input({})), '  movement_no_sale')).toMatch(/ —$/);
    expect(rowOf(registerReportText(input({ charset: 'ascii' })), '  movement_no_sale')).toMatch(/ -$/);
  });
  it('note lines and signatures get their rules at the paper width', () => {
    const text = registerReportText(input({ paperWidth: '57mm', settings: { legalEntityLine: null, signatureLabels: ['Manager'], noteLines: 5 } }));
    expect(text.split('\n').filter((line) => line === '_'.repeat(32))).toHaveLength(3);
    expect(text).toContain(`Manager: ${'_'.repeat(23)}`);
  });
});
