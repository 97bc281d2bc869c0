import { describe, expect, it } from 'vitest';

import { unit } from '../testing/stock';
import { addToLines, bumpEntry, countLines, detailChanges, fieldsOf, gs1Expiry, packUnitOf, receivePayload, resolveScan, rowCount, type Added, type Lookup, type ReceiveLine } from './dialogs';

const money = (text: string) => (/^\d+(\.\d{1,2})?$/.test(text.trim()) ? Math.round(Number(text.trim()) * 100) : undefined);
const ALL = fieldsOf(['cost', 'lot', 'expiry', 'colour']);
const cola: Added = { target: { brand: 'main', catalogItemId: 'cola' }, name: 'Cola', unit: 'pc', packMilli: 6000, asPiece: true };

describe('receiving', () => {
  it('adds the same scanned item three times as one line of 3, a pack as another line', () => {
    let lines: ReceiveLine[] = [];
    for (let i = 0; i < 3; i += 1) lines = addToLines(lines, cola, ALL);
    expect(lines.map((l) => [l.qty, l.inPacks])).toEqual([['3', false]]);
    lines = addToLines(lines, { ...cola, asPiece: false }, ALL);
    lines = addToLines(lines, { ...cola, lot: 'L2' }, ALL);
    expect(lines.map((l) => [l.qty, l.inPacks, l.lot])).toEqual([['3', false, ''], ['1', true, ''], ['1', false, 'L2']]);
  });

  it('sends a pack price as the pack cost and each unit\'s share, half up', () => {
    const [line] = addToLines([], { ...cola, asPiece: false }, ALL);
    const payload = receivePayload([{ ...line!, qty: '3', cost: '10.00', lot: ' A1 ', expiry: '2027-02-28' }], ALL, '  Waybill 7 ', money);
    expect(payload).toEqual({
      lines: [{ brand: 'main', catalogItemId: 'cola', qtyMilli: 18000, packMilli: 6000, packCostMinor: 1000, unitCostMinor: 167, lot: 'A1', expiresAt: '2027-02-28' }],
      reference: 'Waybill 7',
    });
    const loose = receivePayload([{ ...line!, inPacks: false, qty: '2,5', cost: '1.20' }], fieldsOf(['cost']), '', money);
    expect(loose).toEqual({ lines: [{ brand: 'main', catalogItemId: 'cola', qtyMilli: 2500, unitCostMinor: 120 }] });
  });

  it.each([
    ['no quantity', { qty: '' }], ['zero', { qty: '0' }], ['part of a pack', { qty: '1.5', inPacks: true }],
    ['a negative cost', { cost: '-1' }], ['no calendar date', { expiry: '2027-02-30' }], ['a date of the wrong form', { expiry: '28.02.2027' }],
  ])('holds the send back for %s', (_, change) => {
    const [line] = addToLines([], cola, ALL);
    expect(receivePayload([{ ...line!, ...change }], ALL, '', money)).toBeNull();
  });

  it('ignores the inputs of fields that are off', () => {
    const [line] = addToLines([], cola, ALL);
    expect(receivePayload([{ ...line!, cost: 'x', expiry: 'y', lot: 'z' }], fieldsOf([]), '', money)).toEqual({ lines: [{ brand: 'main', catalogItemId: 'cola', qtyMilli: 1000 }] });
    expect(receivePayload([], ALL, '', money)).toBeNull();
  });
});

describe('scans', () => {
  const lookup = (answers: Record<string, Awaited<ReturnType<Lookup>>>): Lookup => async (code) => answers[code] ?? { kind: 'none' };

  it('tries the GTIN without its leading zeros and carries the lot and expiry', async () => {
    const hit = await resolveScan('(01)04600000000017(10)LOT7(17)270200', lookup({ '4600000000017': { kind: 'one', brand: 'main', itemId: 'cola' } }));
    expect(hit).toEqual({ kind: 'one', brand: 'main', itemId: 'cola', lot: 'LOT7', expiry: '2027-02-28' });
    expect(await resolveScan('12 34', lookup({ '1234': { kind: 'ambiguous' } }))).toEqual({ kind: 'ambiguous' });
    expect(await resolveScan('999', async () => { throw new Error('down'); })).toEqual({ kind: 'failed' });
    expect(await resolveScan('999', lookup({}))).toEqual({ kind: 'none', codes: ['999'] });
  });

  it('reads GS1 expiries', () => {
    expect([gs1Expiry('240200'), gs1Expiry('230229'), gs1Expiry('241301'), gs1Expiry('2402')]).toEqual(['2024-02-29', null, null, null]);
  });

  it('finds an active unit by its pack barcode', () => {
    const units = [unit({ id: 'unit:old', packCode: 'P1', archivedAt: '2026-01-01' }), unit({ id: 'unit:new', packCode: 'P1' })];
    expect(packUnitOf(units, ['P1'])?.id).toBe('unit:new');
    expect(packUnitOf(units, ['P2'])).toBeNull();
  });
});

describe('stocktake', () => {
  it('counts packs and loose together and never sends a blank row', () => {
    expect(rowCount({ packs: '2', loose: '1.5' }, 6000)).toBe(13500);
    expect([rowCount({ packs: '', loose: '' }, 6000), rowCount({ packs: '1.5', loose: '' }, 6000), rowCount({ packs: '', loose: '-1' }, null), rowCount({ packs: '', loose: '0' }, null)]).toEqual([null, 'bad', 'bad', 0]);
    const units = [unit({ id: 'item:main:cola', brand: 'main', catalogItemId: 'cola', packMilli: 6000 }), unit({ id: 'unit:flour' }), unit({ id: 'unit:salt' })];
    expect(countLines(units, { 'item:main:cola': { packs: '2', loose: '1.5' }, 'unit:salt': { packs: '', loose: '0' } })).toEqual([
      { brand: 'main', catalogItemId: 'cola', qtyMilli: 13500 }, { stockUnitId: 'unit:salt', qtyMilli: 0 }]);
    expect(countLines(units, {})).toBeNull();
    expect(countLines(units, { 'unit:flour': { packs: '', loose: 'x' }, 'unit:salt': { packs: '', loose: '1' } })).toBeNull();
  });

  it('adds a scanned loose unit or pack to a row', () => {
    expect(bumpEntry(bumpEntry(undefined, false), true)).toEqual({ packs: '1', loose: '1' });
    expect(bumpEntry({ packs: '', loose: '2,5' }, false).loose).toBe('3.5');
  });
});

describe('details', () => {
  const u = unit({ id: 'unit:a', name: 'Flour', unit: 'kg', packMilli: 25000, packCode: 'P1', reorderMilli: 8000, parMilli: 20000 });
  const form = { name: 'Flour', unit: 'kg', location: '', pack: '25', packCode: 'P1', reorder: '8', par: '20' };
  it.each([
    ['nothing changed', {}, {}, null],
    ['the level only', { par: '30' }, { parMilli: 30000 }, null],
    ['a cleared pack and a spaced code', { pack: '', packCode: ' P 2 ' }, { packMilli: 0, packCode: 'P2' }, null],
    ['a renamed custom unit', { name: '  Rye flour ' }, { name: 'Rye flour' }, null],
    ['order up to below the reorder point', { par: '5' }, {}, 'par_below'],
    ['a zero level leaves the rule off', { par: '0' }, { parMilli: 0 }, null],
    ['no pack size of zero', { pack: '0' }, {}, 'bad'],
  ])('%s', (_, change, sent, problem) => {
    const answer = detailChanges(u, { ...form, ...change }, true);
    expect(answer.problem).toBe(problem);
    if (problem === null) expect(answer.changes).toEqual(sent);
  });
});
