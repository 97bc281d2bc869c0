// A slip goes to this device's receipt printer, folded for its head; without one the 80 mm text is
// saved as a PDF named for the slip, and pdfinfo reads an 80 mm page.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import { renderRollPdf } from '../documents/pdf';
import { plainAmount } from '../documents/roll';
import { preOrderSlipText, slipFileBase } from '../documents/slips';
import type { PreOrderView, PrintOp } from '../generated/records';
import { printConfigOf, type PrinterRecord } from './config';
import { printKioskSlip, printOrSaveSlip, type SlipDeps } from './slips';

const font = new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'));
const pre: PreOrderView = {
  preOrderId: 'p1', number: 42, fields: { customerName: 'Zoë Šimić', pickupAt: '2026-12-24T09:00:00Z' }, lines: [], totalMinor: 0, heldMinor: 0,
  status: 'open', deposits: [], createdByStaffId: 's', createdAt: '2026-12-18T10:00:00Z', updatedAt: '2026-12-18T10:00:00Z',
};
const compose = (paper: '80mm' | '57mm') => preOrderSlipText(pre, '2026-12-19T12:00:00Z', { headerLines: ['Corner Café'], paperWidth: paper, zone: 'UTC', amount: (m) => plainAmount(m, 2) });

function deps(printers: PrinterRecord[], answer: string | null = null) {
  const sent: PrintOp[][] = [];
  const saved: { text: string; base: string; pdf: Uint8Array }[] = [];
  const config = printConfigOf({ printers, drawer: null, stations: [], receipt: null, 'documents.kitchen': null, 'documents.bagSlip': null, 'coursing.names': null });
  const d: SlipDeps = {
    config: async () => config,
    device: async () => ({ role: 'master', deviceId: null, training: false }),
    send: async (_target, ops) => (sent.push(ops), answer),
    save: async (text, base) => {
      saved.push({ text, base, pdf: await renderRollPdf(text, { paperWidth: '80mm', font }) });
      return { name: `${base}-20261219120000.pdf`, path: `/home/u/Downloads/${base}-20261219120000.pdf` };
    },
  };
  return { d, sent, saved };
}

const till: PrinterRecord = { id: 'till', name: 'Till', transport: 'network', address: '127.0.0.1', roles: ['receipt'], paperWidth: '57mm', encoding: 'ascii', cutFeedLines: 3 };

describe('slip printing', () => {
  it('prints on the receipt printer at its width, folded, with its cut feed', async () => {
    const h = deps([till]);
    expect(await printOrSaveSlip('preorder_slip', compose, slipFileBase.preOrder(pre), h.d)).toEqual({ printed: true, printer: 'Till' });
    const lines = h.sent[0]!.flatMap((o) => (o.op === 'text' ? [o.text] : []));
    expect(lines).toContain('CUSTOMER:              Zoe Simic');
    expect(lines.every((l) => l.length <= 32)).toBe(true);
    expect(h.sent[0]!.slice(-2)).toEqual([{ op: 'feed', lines: 3 }, { op: 'cut' }]);
    expect(h.saved).toEqual([]);
  });
  it('without a receipt printer saves the 80 mm text as a PDF named for the slip', async () => {
    const h = deps([{ ...till, ownerDeviceId: 'other-till' }]);
    const outcome = await printOrSaveSlip('preorder_slip', compose, slipFileBase.preOrder(pre), h.d);
    expect(outcome).toEqual({ printed: false, saved: { name: 'pre-order-42-20261219120000.pdf', path: '/home/u/Downloads/pre-order-42-20261219120000.pdf' } });
    expect(h.saved[0]!.text).toBe(compose('80mm'));
    const dir = mkdtempSync(join(tmpdir(), 'slip-pdf-'));
    try {
      writeFileSync(join(dir, 's.pdf'), h.saved[0]!.pdf);
      const info = execFileSync('pdfinfo', [join(dir, 's.pdf')], { encoding: 'utf8' });
      expect(Number(/Page size:\s+([\d.]+) x/.exec(info)?.[1])).toBeCloseTo((80 * 72) / 25.4, 1);
      expect(execFileSync('pdftotext', ['-layout', join(dir, 's.pdf'), '-'], { encoding: 'utf8' })).toContain('Zoë Šimić');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
  it('a refused slip says which printer and which slip; a kiosk slip without a printer answers false', async () => {
    await expect(printOrSaveSlip('preorder_production', compose, 'x', deps([till], 'IO error: Connection refused').d)).rejects.toMatchObject({ job: 'preorder_production', printer: 'Till' });
    expect(await printKioskSlip(() => [], deps([]).d)).toBe(false);
    const h = deps([till]);
    expect(await printKioskSlip(() => [{ op: 'cut' }], h.d)).toBe(true);
    expect(h.sent).toEqual([[{ op: 'cut' }]]);
  });
});
