// Page documents read back with poppler: the page count and size from pdfinfo, the words from
// pdftotext, and page 1 kept as a picture for a person to look at.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { deflateSync } from 'node:zlib';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

import type { OrderItemView, OrderView } from '../generated/records';
import en from '../i18n/locales/en.json';
import { installStandIn } from '../testing/bridge';
import { printPdf } from '../printing/pages';
import { pageDocOf, renderPageDoc, renderTablePage, sheetOf, type PageInput, type PageLayout, type Payee } from './page';
import { receiptDoc, type DocContext } from './receipt';
import { layoutThermal, plainAmount } from './roll';
import { sampleOrder } from './sample-order';

const fonts = {
  regular: new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')),
  bold: new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf')),
};
const t = (key: string, values: Record<string, unknown> = {}) =>
  String(key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], en)).replace(/\{\{(\w+)\}\}/g, (_, k: string) => String(values[k]));
const ctx: DocContext = { t, venueName: 'Chez Test', vatRateBp: 1800, digits: 2, signature: false, zone: 'UTC' };
const format = (minor: number) => plainAmount(minor, 2);
// A folder of this run's own unless one is named to keep the pages in: two runs side by side (two
// trees, or CI beside a developer's run) would otherwise write and read the same files.
const out = process.env.CORVANTO_ARTIFACTS ?? mkdtempSync(join(tmpdir(), 'corvanto-pages-'));
mkdirSync(out, { recursive: true });
// The run's own folder goes with the run; a folder named to keep the pages in is kept.
afterAll(() => {
  if (!process.env.CORVANTO_ARTIFACTS) rmSync(out, { recursive: true, force: true });
});

type Read = { pages: number; size: string; text: (page?: number) => string };
function read(pdf: Uint8Array, name: string): Read {
  const file = join(out, `${name}.pdf`);
  writeFileSync(file, pdf);
  // Page 1 as a picture only where the pages are kept for a person to look at: a run's own folder
  // goes with it, and the drawing was a third of the file's time.
  if (process.env.CORVANTO_ARTIFACTS) execFileSync('pdftoppm', ['-r', '100', '-png', '-f', '1', '-l', '1', file, join(out, name)]);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  // Each page's words are read once, however many times a case asks.
  const texts = new Map<number, string>();
  return {
    pages: Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]),
    size: /^Page size:\s+(.+)$/m.exec(info)?.[1]?.trim() ?? '',
    text: (page = 0) => {
      if (!texts.has(page)) texts.set(page, execFileSync('pdftotext', ['-layout', ...(page ? ['-f', String(page), '-l', String(page)] : []), file, '-'], { encoding: 'utf8' }));
      return texts.get(page)!;
    },
  };
}

const openBill = (lines = 3): OrderView => {
  const order = sampleOrder('2026-08-04T19:42:00Z', 2, false);
  if (lines <= order.items.length) return order;
  const items: OrderItemView[] = Array.from({ length: lines }, (_, i) => ({ ...order.items[0]!, id: `l${i}`, name: `Dish number ${i + 1}`, unitPriceMinor: 500, lineTotalMinor: 500 }));
  return { ...order, items, totalMinor: 500 * lines };
};
const payee: Payee = { name: 'Chez Test LLC', accounts: [
  { id: 'a1', label: 'Main', bankName: 'First Bank', account: 'GE00FB0000000000000001', currency: 'GEL' },
  { id: 'a2', bankName: 'Second Bank', account: 'GE00SB0000000000000002', currency: 'USD' },
  { id: 'a3', bankName: 'Third Bank', account: 'GE00TB0000000000000003', currency: 'EUR' },
] };
const input = (over: Partial<PageInput> & { layout?: PageLayout } = {}): PageInput => ({
  order: openBill(), variant: 'bill', copy: false, settings: {}, ctx, layout: {}, sheet: 'a4', format, stamp: '2026-08-04T19:42:00Z', payee, ...over,
});

describe('page documents', () => {
  it('titles a bill with the invoice title "INVOICE" without the unpaid mark, where the roll keeps its own title', async () => {
    const page = read(await renderPageDoc(pageDocOf(input({ layout: { invoiceTitle: true } })), fonts), 'invoice');
    expect(page.pages).toBe(1);
    expect(page.size).toMatch(/^595\.\d+ x 841\.\d+ pts \(A4\)/);
    expect(page.text()).toMatch(/^\s*INVOICE\s*$/m);
    expect(page.text()).not.toContain('UNPAID');
    expect(page.text()).toContain('Chez Test');
    const plain = read(await renderPageDoc(pageDocOf(input()), fonts), 'bill');
    expect(plain.text()).toContain('BILL — NOT A RECEIPT');
    expect(plain.text()).toContain('UNPAID');
    const roll = layoutThermal(receiptDoc(openBill(), {}, 'bill', '2026-08-04T19:42:00Z', false, ctx), { formatAmount: format });
    expect(roll).toContain('BILL — NOT A RECEIPT');
  });

  it('runs a 60-line bill onto a second page with the table header repeated and both pages numbered', async () => {
    const page = read(await renderPageDoc(pageDocOf(input({ order: openBill(60) })), fonts), 'sixty-lines');
    expect(page.pages).toBe(2);
    expect(page.text(1)).toContain('Page 1 / 2');
    expect(page.text(2)).toContain('Page 2 / 2');
    for (const n of [1, 2]) expect(page.text(n)).toMatch(/Item\s+Qty\s+Unit price\s+Amount/);
    expect(page.text(2)).toContain('Dish number 60');
  });

  it('prints only the payment account the template names', async () => {
    const text = read(await renderPageDoc(pageDocOf(input({ layout: { paymentAccountIds: ['a2'] } })), fonts), 'one-account').text();
    expect(text).toContain('GE00SB0000000000000002');
    expect(text).not.toContain('GE00FB0000000000000001');
    expect(text).not.toContain('GE00TB0000000000000003');
    expect(text).toContain('PAYMENT');
  });

  it.each([['US', 'letter', /^612 x 792 pts \(letter\)/], ['GE', 'a4', /^595\.\d+ x 841\.\d+ pts \(A4\)/]] as const)('gives a venue in %s %s pages', async (country, sheet, size) => {
    expect(sheetOf(undefined, country)).toBe(sheet);
    expect(read(await renderPageDoc(pageDocOf(input({ sheet })), fonts), `sheet-${country}`).size).toMatch(size);
  });

  it("prints one check of a split bill: its lines, its share and its own VAT, not the whole order's", async () => {
    const order = openBill();
    const burger = order.items.find((l) => l.name === 'Burger')!;
    const check = { id: 'c1', orderId: order.id, kind: 'items', amountMinor: 1100, paidMinor: 0, cashDueMinor: 0, covers: null, seq: 1,
      lines: [{ orderItemId: burger.id, qty: 1, amountMinor: 1100 }], customerId: null, customerDisplayName: null };
    const text = read(await renderPageDoc(pageDocOf(input({ order, check: { check, n: 1, of: 2 } })), fonts), 'split-check').text();
    expect(text).toContain('Check 1 of 2');
    expect(text).toContain('Burger');
    expect(text).not.toContain('Tomato soup');
    expect(text).toMatch(/Total\s+11\.00/);
    expect(text).not.toContain('21.50');
    // 18% of 11.00 gross: 1.68 VAT on 9.32 net.
    expect(text).toMatch(/18%\s+9\.32\s+1\.68\s+11\.00/);
  });

  it('lays out a table page over pages with its header band on each', async () => {
    const page = read(await renderTablePage({
      sheet: 'a4', headerLines: ['Chez Test', 'Recovery sheet'], title: 'Recovery codes', metaRows: [{ label: 'Printed', value: '2026-08-04' }],
      columns: [{ label: 'No.', widthMm: 14, align: 'right' }, { label: 'Code' }, { label: 'Used', widthMm: 20, blank: true }],
      rows: Array.from({ length: 70 }, (_, i) => [String(i + 1), `CODE-${String(i + 1).padStart(4, '0')}`, '']), signatures: ['Owner'], pageWord: 'Page',
    }, fonts), 'table');
    expect(page.pages).toBe(2);
    for (const n of [1, 2]) expect(page.text(n)).toMatch(/No\.\s+Code\s+Used/);
    expect(page.text(2)).toContain('CODE-0070');
    expect(page.text(2)).toContain('Page 2 / 2');
  });
});

/** A grey PNG of this many pixels, as a data address. */
function png(width: number, height: number): string {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes: Buffer) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff]! ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // 8 bits, greyscale
  const rows = Buffer.alloc((width + 1) * height, 0x80);
  for (let y = 0; y < height; y++) rows[y * (width + 1)] = 0;
  const file = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
  return `data:image/png;base64,${file.toString('base64')}`;
}

/** The pictures of page 1 as pdfimages lists them: pixel size and pixels per inch across. */
function pictures(pdf: Uint8Array, name: string): { width: number; height: number; ppi: number }[] {
  const file = join(out, `${name}.pdf`);
  writeFileSync(file, pdf);
  const list = execFileSync('pdfimages', ['-list', '-f', '1', '-l', '1', file], { encoding: 'utf8' }).split('\n').slice(2).filter((l) => l.trim());
  return list.map((line) => {
    const cols = line.trim().split(/\s+/);
    return { width: Number(cols[3]), height: Number(cols[4]), ppi: Math.round(Number(cols[12])) };
  });
}

describe('page logos', () => {
  // 96 pixels per inch at their own size; 400 px across shrinks to 60 mm (169 ppi), or 50 mm (203 ppi) beside a letterhead.
  it.each([
    ['a wide logo shrinks to 60 mm across', png(400, 100), {}, 169],
    ['a letterhead logo shrinks to 50 mm across', png(400, 100), { header: 'letterhead' }, 203],
    ['a tall logo shrinks to 22 mm high', png(100, 400), {}, 462],
    ['a small logo is never enlarged', png(48, 48), {}, 96],
  ] as const)('%s', async (_, logo, layout, ppi) => {
    const pdf = await renderPageDoc(pageDocOf(input({ logo, layout })), fonts);
    expect(pictures(pdf, `logo-${ppi}`).map((p) => p.ppi)).toEqual([ppi]);
  });

  it('leaves out a logo that cannot be read, and the page still prints', async () => {
    const pdf = await renderPageDoc(pageDocOf(input({ logo: 'data:image/png;base64,AAAAAAAA' })), fonts);
    expect(pictures(pdf, 'logo-broken')).toEqual([]);
    expect(read(pdf, 'logo-broken').text()).toContain('Chez Test');
  });
});

describe('printPdf', () => {
  it('sends a document printer without an address to the default queue, and refuses a printer that is not one', async () => {
    const bridge = installStandIn({ print_document: () => null });
    const office = { id: 'o', name: 'Office', transport: 'document' as const, sheet: 'letter' };
    await printPdf(office, new Uint8Array([37, 80, 68, 70]), 'letter', 'Corvanto bill');
    expect(bridge.callsOf('print_document')).toEqual([{ base64: 'JVBERg==', title: 'Corvanto bill', media: 'Letter' }]);
    await printPdf({ ...office, address: 'HP_LaserJet' }, new Uint8Array([1]), 'a4', 'x');
    expect(bridge.callsOf('print_document')[1]).toMatchObject({ queue: 'HP_LaserJet', media: 'A4' });
    await expect(printPdf({ id: 't', name: 'Till', transport: 'network', address: '10.0.0.5' }, new Uint8Array([1]), 'a4', 'x')).rejects.toThrow(/Till/);
  });
});
