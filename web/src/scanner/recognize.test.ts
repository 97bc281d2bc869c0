import { describe, expect, it } from 'vitest';

import { readGs1 } from './gs1';
import { catalogCandidates, labelQuantity, layoutProblem, recognize, readWeightLabel, weighedItem } from './recognize';

const GEL = { currency: 'GEL', digits: 2, sources: [] as string[] };
const priceOf = (r: ReturnType<typeof recognize>) => (r && 'lines' in r ? r.lines.map((l) => [l.sku, l.unitPriceMinor]) : r);

describe('GS1 codes', () => {
  it.each([
    ['(01)09506000134352(3922)4500', GEL, [['09506000134352', 4500]]],
    ['(01)09506000134352(3923)4500', GEL, [['09506000134352', 450]]],
    ['(01)09506000134352(3921)4505', GEL, [['09506000134352', 45050]]],
    ['(01)09506000134352(3922)4505', { ...GEL, digits: 3 }, [['09506000134352', 45050]]],
    ['(01)09506000134352(3922)4500', { ...GEL, digits: 0 }, [['09506000134352', 45]]],
    ['(01)09506000134352(3922)4550', { ...GEL, digits: 0 }, { refused: 'bad_amount' }],
    ['https://id.example.com/01/09506000134352?3922=4500', GEL, [['09506000134352', 4500]]],
    ['0109506000134352\u001d39224500', GEL, [['09506000134352', 4500]]],
    ['(01)09506000134352(3932)9784500', GEL, { refused: 'currency_mismatch', params: { ticket: 'EUR', venue: 'GEL' } }],
    ['(01)09506000134352(3932)1234500', GEL, { refused: 'currency_unknown', params: { numeric: '123' } }],
    ['(01)09506000134352', GEL, { refused: 'no_price', params: { code: '09506000134352' } }],
    ['(10)LOT7(3922)100', GEL, { refused: 'no_identity' }],
    ['hello', GEL, null],
  ])('%s', (code, ctx, expected) => expect(priceOf(recognize(code, ctx))).toEqual(expected));

  it('keeps the lot and the serial, and makes the serial the ticket reference', () => {
    const r = recognize('(01)09506000134352(21)S9(10)L1(3922)100', GEL);
    expect(r).toMatchObject({ recognizer: 'gs1', ref: 'gs1:01.09506000134352:S9', lines: [{ meta: { serial: 'S9', lot: 'L1' } }] });
  });

  it('takes a bare run of digits for GS1 only when it is complete and names a product', () => {
    expect(readGs1('01095060001343')).toBeNull();
    expect(readGs1('4006381333931')).toBeNull();
    expect(recognize('4006381333931', GEL)).toBeNull();
  });
});

describe('hand-off tickets', () => {
  const ticket = (over: Record<string, unknown> = {}, items: unknown = [{ sku: 'A1', name: 'Latte', qty: 2, priceMinor: 650 }]) =>
    JSON.stringify({ v: 1, src: 'bar', ref: 'T-9', currency: 'gel', items, ...over });
  const url = (json: string) => 'https://bar.local/corvanto/handoff/v1?d=' + btoa(json).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

  it.each([
    [ticket(), { recognizer: 'handoff', src: 'bar', ref: 'T-9', currency: 'GEL', lines: [{ sku: 'A1', name: 'Latte', qty: 2, unitPriceMinor: 650 }] }],
    [ticket({ currency: 'EUR' }), { refused: 'currency_mismatch', params: { ticket: 'EUR', venue: 'GEL' } }],
    [ticket({ v: 2 }), { refused: 'unsupported_version', params: { version: 2 } }],
    [ticket({ v: '1' }), { refused: 'malformed' }],
    [ticket({}, [{ sku: 'A1', name: 'Latte', qty: 1, priceMinor: 650 }, { sku: 'B', name: 'Tea', qty: 0, priceMinor: 1 }]), { refused: 'bad_qty' }],
    [ticket({}, []), { refused: 'empty' }],
    ['https://bar.local/corvanto/handoff/v1', { refused: 'malformed' }],
  ])('%s', (code, expected) => expect(recognize(code, GEL)).toEqual(expected));

  it('reads the URL form and refuses a source the venue does not accept', () => {
    expect(recognize(url(ticket()), GEL)).toMatchObject({ src: 'bar', lines: [{ qty: 2 }] });
    expect(recognize(ticket(), { ...GEL, sources: ['kiosk'] })).toEqual({ refused: 'source_not_allowed', params: { src: 'bar' } });
    expect(recognize(ticket(), GEL, ['gs1'])).toBeNull();
  });
});

describe('weight labels', () => {
  const settings = { labelLayout: '2IIIIIWWWWWC', labelWeightDecimals: 3 };
  const withCheck = (body: string) => {
    let sum = 0;
    [...body].reverse().forEach((d, i) => (sum += Number(d) * (i % 2 === 0 ? 3 : 1)));
    return body + String((10 - (sum % 10)) % 10);
  };

  it('reads the in-store layout with its decimals and check digit', () => {
    const code = withCheck('21234500350');
    expect(readWeightLabel(code, settings)).toEqual({ kind: 'instore', itemCode: '12345', qtyMilli: 350 });
    expect(readWeightLabel(code.slice(1), settings)).toBeNull();
    expect(readWeightLabel(code.slice(0, 11) + String((Number(code[11]) + 1) % 10), settings)).toBeNull();
  });

  it('reads a GS1 net weight and books it in the product unit', () => {
    const label = readWeightLabel('(01)09506000134352(3103)000500', { labelLayout: '', labelWeightDecimals: 3 });
    expect(label).toEqual({ kind: 'gs1', itemCode: '09506000134352', qtyMilli: 500, unit: 'kg' });
    const by = (unit: string) => label && labelQuantity(label, { unit, unitPriceMinor: 1000, priceBasis: 1 });
    expect([by('kg'), by('g'), by('jin'), by('lb')]).toEqual([500, 500000, 1000, { mismatch: 'kg' }]);
  });

  it('turns a price label into the weight the catalog price gives', () => {
    expect(labelQuantity({ kind: 'instore', itemCode: '1', priceMinor: 1000 }, { unit: 'kg', unitPriceMinor: 300, priceBasis: 1 })).toBe(3333);
  });

  it('names the weighed item by its item code or a barcode, leading zeros aside', () => {
    const items = [
      { id: 'bread', itemCode: '99999', barcodes: ['4006381333931'] },
      { id: 'cheese', itemCode: null, barcodes: ['012345'] },
      { id: 'ham', itemCode: '12345', barcodes: [] },
    ];
    expect(weighedItem(withCheck('21234500350'), settings, items)?.id).toBe('cheese');
    expect(weighedItem(withCheck('21234500350'), settings, items.slice(2))?.id).toBe('ham');
    expect(weighedItem(withCheck('25432100350'), settings, items)).toBeNull();
    expect(weighedItem('4006381333931', settings, items)).toBeNull();
  });

  it.each([
    ['', 'empty'],
    ['2IIIIIXWWWWC', 'letters'],
    ['2WWWWWC', 'no_code'],
    ['2IIIIIC', 'no_value'],
    ['2IIIWWPPC', 'both_values'],
    ['2IIIIIPPPPPC', null],
  ])('layout %j: %s', (layout, problem) => expect(layoutProblem(layout)).toBe(problem));
});

it('asks the catalog for a GTIN without its leading zeros too', () => {
  expect(catalogCandidates('(01)00012345678905(3922)100')).toEqual(['00012345678905', '0012345678905', '012345678905']);
  expect(catalogCandidates(' 4006381333931 ')).toEqual(['4006381333931']);
});
