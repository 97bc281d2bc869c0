// The label languages byte for byte: sizes in dots, the fit check, TSPL's bands and ZPL's
// compressed rows, copies, the test label, the language probe and the failure wording.
import { describe, expect, it } from 'vitest';

import { askLabelLanguage, bands, blankRaster, copiesOf, dotsFromRgba, encodeLabels, labelDots, labelFailureText, testLabel, zplCount, zplRows, type DotRaster, type LabelSettings } from './labels';

const label: LabelSettings = { language: 'tspl', widthMm: 50, heightMm: 30, gapMm: 3, dpi: 203 };
const text = (bytes: number[]) => String.fromCharCode(...bytes);
const withRows = (width: number, height: number, black: (x: number, y: number) => boolean): DotRaster => {
  const r = blankRaster(width, height);
  for (let y = 0; y < height; y += 1) for (let x = 0; x < width; x += 1) r.dots[y * width + x] = black(x, y) ? 1 : 0;
  return r;
};

describe('label sizes and the fit check', () => {
  it('a 50 × 30 mm label at 203 dpi is 399 × 239 dots, 50 bytes a row', () => {
    expect(labelDots(label)).toEqual({ width: 399, height: 239 });
    const zpl = text(encodeLabels([{ raster: blankRaster(399, 239) }], label, 'zpl'));
    expect(zpl.startsWith('^XA^PW399^LL239^LH0,0^FO0,0^GFA,11950,11950,50,')).toBe(true);
  });
  it.each([[400, 239], [399, 240]])('a %i × %i picture fails the whole job', (w, h) => {
    expect(() => encodeLabels([{ raster: blankRaster(10, 10) }, { raster: blankRaster(w, h) }], label)).toThrow(`a ${w} × ${h} picture does not fit a 399 × 239 label`);
  });
  it.each([[0, 1], [1, 1], [1500, 999], [2.7, 2], [undefined, 1], [Number.NaN, 1]])('copies %s print %i', (asked, printed) => {
    expect(copiesOf(asked)).toBe(printed);
    expect(text(encodeLabels([{ raster: blankRaster(8, 8), ...(asked === undefined ? {} : { copies: asked }) }], label))).toContain(`PRINT 1,${printed}\r\n`);
  });
});

describe('TSPL', () => {
  it('a blank label is CLS and PRINT 1,1 with no bitmap; sizes keep one decimal', () => {
    expect(text(encodeLabels([{ raster: blankRaster(399, 239) }], label))).toBe('SIZE 50 mm,30 mm\r\nGAP 3 mm,0 mm\r\nDIRECTION 1,0\r\nREFERENCE 0,0\r\nCLS\r\nPRINT 1,1\r\n');
    expect(text(encodeLabels([], { ...label, widthMm: 101.6, gapMm: 2.54 }))).toMatch(/^SIZE 101\.6 mm,30 mm\r\nGAP 2\.5 mm,0 mm/);
  });
  it('sends only bands of black rows, a 0 bit for a black dot, the label piece before PRINT', () => {
    // Black dot (0,2); a blank run of 16 rows stays in the band; one of 17 starts another.
    const r = withRows(10, 60, (x, y) => x === 0 && [2, 19, 37].includes(y));
    expect(bands(r)).toEqual([{ y: 2, height: 18 }, { y: 37, height: 1 }]);
    const bytes = encodeLabels([{ raster: r, extra: 'TEXT 1,1,"3",0,1,1,"x"\r\n' }], label);
    const body = text(bytes).split('CLS\r\n')[1]!;
    expect(body.startsWith('BITMAP 0,2,2,18,0,')).toBe(true);
    const at = bytes.length - body.length + 'BITMAP 0,2,2,18,0,'.length;
    expect(bytes.slice(at, at + 4)).toEqual([0x7f, 0xff, 0xff, 0xff]);
    expect(body.endsWith('\r\nBITMAP 0,37,2,1,0,\x7f\xff\r\nTEXT 1,1,"3",0,1,1,"x"\r\nPRINT 1,1\r\n')).toBe(true);
  });
});

describe('ZPL', () => {
  const hexRow = (hex: string) => hex.match(/../g)!.map((b) => parseInt(b, 16));
  it.each([
    ['an all-white row', ['000000'], ','],
    ['a row like the one above', ['F0F0', 'F0F0'], 'F0F,:'],
    ['an all-black row', ['FFFF'], '!'],
    ['trailing F digits after other ones', ['0FFF'], '0!'],
    ['45 F digits then zeros', ['F'.repeat(45) + '0'.repeat(35)], 'hKF,'],
    ['no trailing run, a pair and singles', ['AAB1'], 'HAB1'],
  ])('%s', (_case, rows, written) => {
    expect(zplRows(rows.map(hexRow))).toBe(written);
  });
  it.each([[1, 'G'], [19, 'Y'], [20, 'g'], [45, 'hK'], [380, 'y'], [400, 'z'], [821, 'zzgG']])('a run of %i is counted %s', (n, code) => {
    expect(zplCount(n)).toBe(code);
  });
  it('a label is one line with its piece before the copies', () => {
    const r = withRows(16, 2, (x) => x < 4);
    expect(text(encodeLabels([{ raster: r, copies: 3, extra: '^FO1,1^FDx^FS' }], label, 'zpl'))).toBe('^XA^PW16^LL2^LH0,0^FO0,0^GFA,4,4,2,F,:^FS^FO1,1^FDx^FS^PQ3^XZ\r\n');
  });
});

describe('the test label, the probe and the wording', () => {
  it('frames the label, marks the corner and names the language in it', () => {
    const tspl = testLabel(label);
    // Thickness max(4, round(203 / 50)) = 4, inset round(203 / 25) = 8, legs round(239 / 5) = 48.
    const at = (x: number, y: number) => tspl.raster.dots[y * 399 + x];
    expect([at(7, 100), at(8, 100), at(11, 100), at(12, 100), at(399 - 9, 100), at(399 - 8, 100)]).toEqual([0, 1, 1, 0, 1, 0]);
    expect([at(16, 16), at(16 + 47, 16), at(16 + 48, 16), at(16, 16 + 47), at(40, 40)]).toEqual([1, 1, 0, 1, 0]);
    expect(tspl.extra).toBe('TEXT 133,120,"3",0,2,2,"TSPL"\r\n');
    expect(testLabel({ ...label, dpi: 300, widthMm: 50, heightMm: 30 }, 'zpl').extra).toBe('^FO197,177^A0N,60,60^FDZPL^FS');
  });
  it('asks both questions; only an answer of two printable characters counts', async () => {
    const asked: string[] = [];
    const silent = await askLabelLanguage(async (q) => (asked.push(text(q)), null));
    expect(silent).toEqual({ tspl: null, zpl: null });
    expect(asked).toEqual(['~!T\r\n', '~HI\r\n']);
    const answers = await askLabelLanguage(async (q) => (text(q).startsWith('~!T') ? [0x02, 0x20, 0x41, 0x00] : [...'ZD420,V84.20'].map((c) => c.charCodeAt(0))));
    expect(answers).toEqual({ tspl: null, zpl: 'ZD420,V84.20' });
  });
  it('reads dots from pixels: opaque and darker than middle grey', () => {
    const px = [[127, 127, 127, 255], [128, 128, 128, 255], [0, 0, 0, 127], [0, 0, 0, 128]].flat();
    expect([...dotsFromRgba(4, 1, Uint8Array.from(px)).dots]).toEqual([1, 0, 0, 1]);
  });
  it.each([
    ['Illegal state: a training copy prints no labels', 'A training copy prints no labels.'],
    ['IO error: Connection refused', 'Bar labels is not answering. Check that it is switched on and connected, then try again.'],
    ['USB: no such device', 'Bar labels is not answering. Check that it is switched on and connected, then try again.'],
    ['IO error: Broken pipe', 'Bar labels stopped taking the labels partway. Some may have printed; nothing was recorded. Check what came out, then print again.'],
  ])('%s', (failure, told) => {
    expect(labelFailureText('Bar labels', failure)).toBe(told);
  });
});
