import { describe, expect, it } from 'vitest';

import type { PurchaseReceiptView } from '../generated/records';
import {
  enteredQty, hasOutstanding, isCalendarDate, lineTotal, orderTotal, outstanding, receiptsByOrder, reorderNeed, searchUnits, supplierSavable, unitCostOfPack,
} from './book';

const MAX = Number.MAX_SAFE_INTEGER;
const line = (qtyMilli: number, more: Partial<{ packMilli: number | null; unitCostMinor: number | null; packCostMinor: number | null }> = {}) =>
  ({ qtyMilli, packMilli: null, unitCostMinor: null, packCostMinor: null, ...more });

describe('line and order totals', () => {
  it.each([
    ['whole packs at the pack cost', line(12000, { packMilli: 6000, packCostMinor: 900 }), { ok: true, minor: 1800 }],
    ['not whole packs', line(12000, { packMilli: 5000, packCostMinor: 900 }), { ok: false, why: 'whole_packs' }],
    ['a pack size of 0', line(12000, { packMilli: 0, packCostMinor: 900 }), { ok: false, why: 'whole_packs' }],
    ['a unit cost, half upward', line(1500, { unitCostMinor: 333 }), { ok: true, minor: 500 }],
    ['a unit cost, below half', line(1499, { unitCostMinor: 333 }), { ok: true, minor: 499 }],
    ['the pack cost before the unit cost', line(6000, { packMilli: 6000, packCostMinor: 900, unitCostMinor: 1 }), { ok: true, minor: 900 }],
    ['a pack size without a pack cost takes the unit cost', line(7000, { packMilli: 6000, unitCostMinor: 100 }), { ok: true, minor: 700 }],
    ['no cost', line(1000), { ok: false, why: 'not_quoted' }],
    ['a product past 2^53 − 1', line(MAX, { unitCostMinor: 2 }), { ok: false, why: 'too_large' }],
    ['packs times cost past 2^53 − 1', line(2 * 1000, { packMilli: 1000, packCostMinor: MAX }), { ok: false, why: 'too_large' }],
    // The largest figure itself is still formed.
    ['one pack at 2^53 − 1', line(1000, { packMilli: 1000, packCostMinor: MAX }), { ok: true, minor: MAX }],
    ['a product of exactly 2^53 − 1', line(441650591, { unitCostMinor: 20394401 }), { ok: true, minor: 9007199254741 }],
  ])('%s', (_, l, expected) => expect(lineTotal(l)).toEqual(expected));

  it('sums the lines, and has none when one line is not quoted', () => {
    expect(orderTotal([line(1500, { unitCostMinor: 333 }), line(12000, { packMilli: 6000, packCostMinor: 900 })])).toEqual({ ok: true, minor: 2300 });
    expect(orderTotal([line(1500, { unitCostMinor: 333 }), line(1000)])).toEqual({ ok: false, why: 'not_quoted' });
    expect(orderTotal([line(1000), line(12000, { packMilli: 5000, packCostMinor: 900 })])).toEqual({ ok: false, why: 'whole_packs' });
    expect(orderTotal([line(1000, { unitCostMinor: MAX }), line(1000, { unitCostMinor: MAX })])).toEqual({ ok: false, why: 'too_large' });
    const pack = (cost: number) => line(1000, { packMilli: 1000, packCostMinor: cost });
    expect(orderTotal([pack(MAX - 1), pack(1)])).toEqual({ ok: true, minor: MAX });
    expect(orderTotal([pack(MAX), pack(1)])).toEqual({ ok: false, why: 'too_large' });
  });
});

describe('unit cost from a pack cost', () => {
  it.each([
    [900, 6000, 150],
    [1000, 3000, 333],
    [500, 3000, 167],
    [900, 0, null],
    [MAX, 1000, null],
  ])('%d a pack of %d', (cost, pack, expected) => expect(unitCostOfPack(cost, pack)).toBe(expected));
});

describe('reorder need', () => {
  const unit = { parMilli: 10000, reorderMilli: 4000, onHandMilli: 3000, reservedMilli: 500, packMilli: 6000 };
  it.each([
    ['up to par in whole packs', unit, 12000],
    ['available above the reorder level', { ...unit, onHandMilli: 5000 }, null],
    ['available at the reorder level', { ...unit, onHandMilli: 4500 }, 6000],
    ['no pack size', { ...unit, packMilli: null }, 7500],
    ['a pack size of 0', { ...unit, packMilli: 0 }, 7500],
    ['no reorder level', { ...unit, reorderMilli: null }, null],
    ['no par', { ...unit, parMilli: null }, null],
    ['never counted', { ...unit, onHandMilli: null }, null],
    ['par below what is available', { ...unit, parMilli: 2000, onHandMilli: 3000, reservedMilli: 0, reorderMilli: 4000 }, null],
    ['par at the reorder level, available exactly there', { ...unit, parMilli: 4000, onHandMilli: 4000, reservedMilli: 0, reorderMilli: 4000 }, null],
    ['par at the reorder level, just below it', { ...unit, parMilli: 4000, onHandMilli: 3999, reservedMilli: 0, reorderMilli: 4000 }, 6000],
  ])('%s', (_, u, expected) => expect(reorderNeed(u)).toBe(expected));

  it('needs nothing with 4500 available', () => {
    expect(reorderNeed({ ...unit, onHandMilli: 4500, reservedMilli: 0, reorderMilli: 4000 })).toBeNull();
  });
});

describe('outstanding quantities', () => {
  const order = { lines: [{ id: 'a', qtyMilli: 12000 }, { id: 'b', qtyMilli: 3000 }] } as never;
  const receipt = (receiveId: string, orderId: string, reversed: boolean, lines: [string, number][]): PurchaseReceiptView => ({
    receipt: {
      receiveId, purchaseOrderId: orderId, purchaseRevision: 2, ownerScope: null, currency: 'GEL', currencyDigits: 2, reference: null, receivedByStaffId: 's', backoffice: null,
      lines: lines.map(([purchaseLineId, qtyMilli]) => ({ purchaseLineId, delivery: { stockUnitId: 'u', qtyMilli } })),
    },
    receivedAt: '2026-12-30T10:00:00Z', businessDate: '2026-12-30', reversed,
  });

  it('less what receipts of the order brought, reversed ones left out', () => {
    const book = [
      receipt('r1', 'o1', false, [['a', 6000]]),
      receipt('r2', 'o1', true, [['a', 6000], ['b', 3000]]),
      receipt('r3', 'o2', false, [['b', 1000]]),
      receipt('r4', 'o1', false, [['b', 1000], ['gone', 5]]),
    ];
    const grouped = receiptsByOrder(book);
    expect(grouped.get('o2')?.map((r) => r.receipt.receiveId)).toEqual(['r3']);
    expect([...outstanding(order, grouped.get('o1') ?? [])]).toEqual([['a', 6000], ['b', 2000]]);
    expect([...outstanding(order, [])]).toEqual([['a', 12000], ['b', 3000]]);
  });

  it.each<[string, [string, number][], boolean]>([
    ['every line in full', [['a', 0], ['b', 0]], false],
    ['one line short by one', [['a', 0], ['b', 1]], true],
    ['a line received over and another in full', [['a', -500], ['b', 0]], false],
    ['no lines', [], false],
  ])('with %s, whether something is still to come', (_, left, expected) => expect(hasOutstanding(new Map(left))).toBe(expected));
});

describe('entered quantities and dates', () => {
  it.each([
    ['2', 6000, 12000],
    ['1.5', 6000, null],
    ['0', 6000, null],
    ['1.5', null, 1500],
    ['2,25', null, 2250],
    ['0.0001', null, null],
    ['0', null, null],
    ['-1', null, null],
    [String(MAX), 6000, null],
    ['9007199254740.991', null, MAX],
    ['9007199254740.992', null, null],
  ])('%s with packs of %s', (text, pack, expected) => expect(enteredQty(text, pack)).toBe(expected));

  it.each([
    ['2027-02-28', true],
    ['2027-02-30', false],
    ['2028-02-29', true],
    ['2027-13-01', false],
    ['2027-2-01', false],
  ])('%s is a calendar date: %s', (text, expected) => expect(isCalendarDate(text)).toBe(expected));
});

describe('finding units and saving suppliers', () => {
  it('searches orderable units by name, case aside, at most the limit, by name', () => {
    const units = [
      { id: 'c', archivedAt: null, mode: null, name: 'Flour, rye' },
      { id: 'a', archivedAt: null, mode: null, name: 'FLOUR' },
      { id: 'x', archivedAt: '2026-01-01', mode: null, name: 'flour old' },
      { id: 'm', archivedAt: null, mode: 'expanded', name: 'flour mix' },
      { id: 's', archivedAt: null, mode: null, name: 'Sugar' },
    ];
    expect(searchUnits(units, (u) => u.name, 'flo').map((u) => u.id)).toEqual(['a', 'c']);
    expect(searchUnits(units, (u) => u.name, '', 2).map((u) => u.id)).toEqual(['a', 'c']);
  });

  it.each([
    ['a name and no identifiers', { name: 'Mill', identifiers: [] }, true],
    ['a blank name', { name: '  ', identifiers: [] }, false],
    ['a full identifier', { name: 'Mill', identifiers: [{ country: ' ge ', kind: 'VAT', value: '123' }] }, true],
    ['a three-letter country', { name: 'Mill', identifiers: [{ country: 'GEO', kind: 'VAT', value: '123' }] }, false],
    ['a blank kind', { name: 'Mill', identifiers: [{ country: 'GE', kind: ' ', value: '123' }] }, false],
    ['a blank value', { name: 'Mill', identifiers: [{ country: 'GE', kind: 'VAT', value: '' }] }, false],
    ['20 identifiers', { name: 'Mill', identifiers: Array.from({ length: 20 }, (_, i) => ({ country: 'GE', kind: 'VAT', value: String(i) })) }, true],
    ['21 identifiers', { name: 'Mill', identifiers: Array.from({ length: 21 }, () => ({ country: 'GE', kind: 'VAT', value: '1' })) }, false],
  ])('%s', (_, s, expected) => expect(supplierSavable(s)).toBe(expected));
});
