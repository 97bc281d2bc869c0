// Label jobs on a printer record: every label is checked before any is sent, each is its own job,
// and a refusal reads in the person's words.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { blankRaster } from '../documents/labels/labels';
import { setTransport } from '../ipc';
import type { PrinterRecord } from './config';
import { printLabelRasters, printTestLabel } from './labels';

// The log lines the jobs write go nowhere.
beforeAll(() => setTransport(async () => null));
afterAll(() => setTransport(undefined));

const printer = (over: Partial<PrinterRecord> = {}): PrinterRecord => ({
  id: 'lbl', name: 'Cup labels', transport: 'network', address: '127.0.0.1', port: 9102, roles: [],
  label: { language: 'zpl', widthMm: 50, heightMm: 30, gapMm: 3, dpi: 203 }, ...over,
});

function sender(answer: string | null = null) {
  const jobs: { printerId: string; bytes: number[] }[] = [];
  return { jobs, send: async (p: PrinterRecord, bytes: number[]) => (jobs.push({ printerId: p.id, bytes }), answer) };
}

describe('label jobs', () => {
  it('sends each label as its own job in the printer language', async () => {
    const s = sender();
    await printLabelRasters(printer(), [{ raster: blankRaster(399, 239) }, { raster: blankRaster(10, 10), copies: 2 }], s.send);
    expect(s.jobs.map((j) => String.fromCharCode(...j.bytes).slice(0, 16))).toEqual(['^XA^PW399^LL239^', '^XA^PW10^LL10^LH']);
    expect(s.jobs[0]!.printerId).toBe(printer().id);
  });
  it.each([
    ['a picture one dot too large, after one that fits', printer(), [blankRaster(10, 10), blankRaster(399, 240)], 'a 399 × 240 picture does not fit a 399 × 239 label'],
    ['a receipt printer', printer({ label: undefined }), [blankRaster(10, 10)], 'Cup labels is not a label printer'],
    ['no address', printer({ address: ' ' }), [blankRaster(10, 10)], 'Cup labels has no address'],
  ])('%s sends nothing', async (_case, record, rasters, message) => {
    const s = sender();
    await expect(printLabelRasters(record, rasters.map((raster) => ({ raster })), s.send)).rejects.toThrow(message);
    expect(s.jobs).toEqual([]);
  });
  it('a refused job is worded for the person; the test label prints the language name', async () => {
    await expect(printTestLabel(printer(), sender('IO error: Connection refused').send)).rejects.toThrow('Cup labels is not answering. Check that it is switched on and connected, then try again.');
    const s = sender();
    await printTestLabel(printer({ label: { language: 'tspl', widthMm: 50, heightMm: 30, gapMm: 3, dpi: 203 } }), s.send);
    const job = String.fromCharCode(...s.jobs[0]!.bytes);
    expect(job.startsWith('SIZE 50 mm,30 mm\r\n')).toBe(true);
    expect(job.endsWith('TEXT 133,120,"3",0,2,2,"TSPL"\r\nPRINT 1,1\r\n')).toBe(true);
  });
});
