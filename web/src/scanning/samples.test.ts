// The bench's samples must read back as what they claim: each is scanned by the terminal's own
// recognizers here, and the bars are decoded back into the text they carry.
import { describe, expect, it } from 'vitest';

import { defaultScanSettings } from '../scanner/settings';
import { handoffText, readWeightLabel, recognize } from '../scanner/recognize';
import { CODE128_PATTERNS, code128Modules, COMMON_LAYOUT, FNC1, GS, gs1Sample, PLACEHOLDER_HOST, sampleTicket, scaleLabel, ticketText } from './samples';

/** The symbol values the bars hold, start and check included, stop left out. */
function decode(modules: string): number[] {
  const widths: number[] = [];
  for (const run of modules.match(/1+|0+/g) ?? []) widths.push(run.length);
  const values: number[] = [];
  for (let i = 0; i + 6 <= widths.length - 7; i += 6) values.push(CODE128_PATTERNS.indexOf(widths.slice(i, i + 6).join('')));
  return values;
}

/** The text the values carry (sets B and C, FNC1 as GS), as a scanner would deliver it. */
function read(values: number[]): string {
  let set = values[0] === 105 ? 'C' : 'B';
  let text = '';
  for (const v of values.slice(1, -1)) {
    if (v === FNC1) text += GS;
    else if (v === 99) set = 'C';
    else if (v === 100) set = 'B';
    else text += set === 'C' ? String(v).padStart(2, '0') : String.fromCharCode(v + 32);
  }
  return text;
}

describe('Code 128', () => {
  it('has 106 distinct symbols of 11 modules, each with an even bar width', () => {
    expect(new Set(CODE128_PATTERNS).size).toBe(106);
    for (const p of CODE128_PATTERNS) {
      const w = [...p].map(Number);
      expect(w.reduce((a, b) => a + b, 0), p).toBe(11);
      expect(((w[0] ?? 0) + (w[2] ?? 0) + (w[4] ?? 0)) % 2, p).toBe(0);
    }
  });

  it.each([
    ['digits only', '2041310035', [105, 20, 41, 31, 0, 35]],
    ['text then digits', 'AB12345', [104, 33, 34, 17, 99, 23, 45]],
    ['digits then text', '123456ab', [105, 12, 34, 56, 100, 65, 66]],
  ])('encodes %s in the shorter code set, and its check symbol and stop close it', (_what, text, values) => {
    const got = decode(code128Modules(text)!);
    expect(got.slice(0, -1)).toEqual(values);
    expect(got[got.length - 1]).toBe(values.reduce((s, v, i) => s + v * Math.max(i, 1), 0) % 103);
    expect(read(got)).toBe(text);
    expect(code128Modules(text)!.endsWith('11000111010' + '11')).toBe(true);
  });
});

describe('the GS1 label sample', () => {
  const settings = defaultScanSettings;
  it('normalizes the GTIN, and reads back as the weight it carries', () => {
    const sample = gs1Sample({ gtin: '5601234041319', kind: 'weight', value: '0.350', lot: '', serial: '' });
    if ('fault' in sample) throw new Error(sample.fault);
    expect(sample.gtin14).toBe('05601234041316');
    expect(sample.elementString).toBe('(01)05601234041316(3103)000350');
    expect(sample.digitalLink).toBe('https://id.gs1.org/01/05601234041316?3103=000350');
    const bars = decode(sample.modules);
    expect(bars.slice(0, 2)).toEqual([105, FNC1]);
    expect(read(bars).slice(1)).toBe(sample.scanned);
    expect(readWeightLabel(sample.scanned, settings)).toEqual({ kind: 'gs1', itemCode: '05601234041316', qtyMilli: 350, unit: 'kg' });
    expect(readWeightLabel(sample.digitalLink, settings)).toMatchObject({ qtyMilli: 350 });
  });

  it('ends a variable price with a separator before the lot, so the price is not read into it', () => {
    const sample = gs1Sample({ gtin: '05601234041316', kind: 'price', value: '4.5', lot: 'L-7', serial: 'S1' });
    if ('fault' in sample) throw new Error(sample.fault);
    expect(sample.scanned).toBe(`0105601234041316392245${'0'}${GS}10L-7${GS}21S1`);
    expect(sample.elementString).toBe('(01)05601234041316(3922)450(10)L-7(21)S1');
    expect(sample.digitalLink).toBe('https://id.gs1.org/01/05601234041316/10/L-7/21/S1?3922=450');
    expect(read(decode(sample.modules)).slice(1)).toBe(sample.scanned);
    const ticket = recognize(sample.scanned, { currency: 'GEL', digits: 2, sources: [] }, ['gs1']);
    expect(ticket).toMatchObject({ recognizer: 'gs1', lines: [{ sku: '05601234041316', unitPriceMinor: 450 }] });
  });

  it.each([
    [{ gtin: '1234567' }, 'gtin'],
    [{ value: '0.3501' }, 'value'],
    [{ value: '1000' }, 'value'],
    [{ lot: 'a b' }, 'lot'],
    [{ serial: 'x/1' }, 'serial'],
  ])('refuses %j', (change, fault) => {
    expect(gs1Sample({ gtin: '5601234041316', kind: 'weight', value: '0.350', lot: '', serial: '', ...change })).toEqual({ fault });
  });
});

describe('the scale label sample', () => {
  it('fills the common layout, with its check digit, and reads back as the weight', () => {
    const label = scaleLabel(COMMON_LAYOUT, '4131', '0.350', 3);
    expect(label).toEqual({ text: '204131003507' });
    expect(readWeightLabel('204131003507', { labelLayout: COMMON_LAYOUT, labelWeightDecimals: 3 })).toEqual({ kind: 'instore', itemCode: '04131', qtyMilli: 350 });
  });

  it.each([
    ['a C inside the layout becomes 0', '2IIIICPPPPC', '41', '0.90', 2, '2004100090'],
    ['fewer weight decimals scale the weight', '2IIIIIWWWWWC', '4131', '1.25', 2, '20413100125'],
  ])('%s', (_what, layout, code, amount, decimals, start) => {
    const label = scaleLabel(layout, code, amount, decimals);
    expect('text' in label && label.text.slice(0, -1)).toBe(start);
  });

  it.each([
    ['a product code too long', '413100'],
    ['a weight too large', '4131', '100.000'],
    ['more decimals than the label takes', '4131', '0.3505'],
  ])('says %s does not fit', (_what, code, amount = '0.350') => {
    expect(scaleLabel(COMMON_LAYOUT, code, amount, 3)).toEqual({ fault: 'fit' });
  });
});

describe('the hand-off ticket sample', () => {
  const names: [string, string] = ['Red wine', 'Cheese'];
  it('is taken by the hand-off recognizer in both forms, with the probe as the first name in Georgian', () => {
    const ticket = sampleTicket({ host: '', currency: 'GEL', names, probe: 'ღვინო' });
    const link = ticketText(ticket, { raw: false, host: '' });
    expect(new URL(link).host).toBe(PLACEHOLDER_HOST);
    expect(JSON.parse(handoffText(link)!.json)).toEqual(ticket);
    for (const text of [link, ticketText(ticket, { raw: true, host: '' })]) {
      expect(recognize(text, { currency: 'GEL', digits: 2, sources: [] }, ['handoff'])).toMatchObject({
        recognizer: 'handoff', src: 'sample', ref: 'sample-0001',
        lines: [{ sku: 'sample-red', minimumAge: 18, unitPriceMinor: 4500, nameI18n: { ka: 'ღვინო' } }, { sku: 'sample-cheese', unitPriceMinor: 1200 }],
      });
    }
  });

  it("names the venue's hand-off host as its source and in its link", () => {
    const ticket = sampleTicket({ host: 'bar.example', currency: 'GEL', names, probe: '' });
    expect(ticket.src).toBe('bar.example');
    expect(ticket.items[0]).not.toHaveProperty('nameKa');
    expect(ticketText(ticket, { raw: false, host: 'bar.example' })).toMatch(/^https:\/\/bar\.example\/corvanto\/handoff\/v1\?d=/);
  });
});
