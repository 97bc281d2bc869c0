import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { renderRollPdf } from './pdf';

const font = new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'));
const MM = 72 / 25.4;

function pageBox(pdf: Uint8Array): number[] {
  const match = /\/MediaBox \[([^\]]+)\]/.exec(Buffer.from(pdf).toString('latin1'));
  return (match?.[1] ?? '').trim().split(/\s+/).map(Number);
}

describe('renderRollPdf', () => {
  const text = ['Receipt no.: A17'.padEnd(47, '.') + 'Z', 'Ქართული და Ελληνικά', '', 'M'.repeat(48)].join('\n');

  it('is a page of the paper width, exactly as tall as its lines, whose text reads back', async () => {
    const pdf = await renderRollPdf(text, { font });
    const [, , w, h] = pageBox(pdf);
    expect(w).toBeCloseTo(80 * MM, 1);
    // Margins of 4 mm and four lines of 1.15 × the type size.
    const size = 72 / (48 * (1233 / 2048) * (25.4 / 72));
    expect(h).toBeCloseTo(8 * MM + 4 * size * 1.15, 0);
    const dir = mkdtempSync(join(tmpdir(), 'roll-pdf-'));
    try {
      writeFileSync(join(dir, 'r.pdf'), pdf);
      const read = execFileSync('pdftotext', ['-layout', join(dir, 'r.pdf'), '-'], { encoding: 'utf8' });
      expect(read).toContain('Receipt no.: A17');
      expect(read).toContain('Ελληνικά');
      // A full line still fits inside the page: nothing is cut off at the right margin.
      const widths = execFileSync('pdftotext', ['-bbox', join(dir, 'r.pdf'), '-'], { encoding: 'utf8' });
      const xMax = Math.max(...[...widths.matchAll(/xMax="([\d.]+)"/g)].map((m) => Number(m[1])));
      expect(xMax).toBeLessThanOrEqual(76 * MM + 0.5);
      expect(xMax).toBeGreaterThan(75 * MM);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('turns landscape when the content is wider than tall', async () => {
    const [, , w, h] = pageBox(await renderRollPdf('one line', { font, paperWidth: '57mm' }));
    expect(w).toBeCloseTo(57 * MM, 1);
    expect(h).toBeLessThan(w ?? 0);
  });
});
