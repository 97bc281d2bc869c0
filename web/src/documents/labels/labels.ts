import { translate } from '../../i18n/i18n';
// Label printers speak TSPL or ZPL, not ESC/POS: a label is drawn as a picture at the printer's
// resolution, turned into dots here and encoded in the printer's own language, one byte stream a
// label, which the label-job command sends unchanged.

export type LabelLanguage = 'tspl' | 'zpl';
export type LabelSettings = { language: LabelLanguage; widthMm: number; heightMm: number; gapMm: number; dpi: number };

/** What a new label printer starts with. */
export const DEFAULT_LABEL: LabelSettings = { language: 'tspl', widthMm: 101.6, heightMm: 152.4, gapMm: 3, dpi: 203 };

/** Width × height flags, row by row, 1 = black. */
export type DotRaster = { width: number; height: number; dots: Uint8Array };

/** A label to encode: its dots, how many copies, and a piece of the printer's own language printed with it. */
export type LabelToEncode = { raster: DotRaster; copies?: number; extra?: string };

export function labelDots(settings: Pick<LabelSettings, 'widthMm' | 'heightMm' | 'dpi'>): { width: number; height: number } {
  return { width: Math.floor((settings.widthMm / 25.4) * settings.dpi), height: Math.floor((settings.heightMm / 25.4) * settings.dpi) };
}

/** The label's size in millimetres as whole dots give it: drawings sized so land on whole dots. */
export function drawingSizeMm(settings: Pick<LabelSettings, 'widthMm' | 'heightMm' | 'dpi'>): { widthMm: number; heightMm: number } {
  const { width, height } = labelDots(settings);
  return { widthMm: (width / settings.dpi) * 25.4, heightMm: (height / settings.dpi) * 25.4 };
}

export const blankRaster = (width: number, height: number): DotRaster => ({ width, height, dots: new Uint8Array(width * height) });

export const copiesOf = (copies: number | undefined): number => {
  const whole = Math.floor(typeof copies === 'number' && Number.isFinite(copies) ? copies : 1);
  return Math.min(999, Math.max(1, whole));
};

/** A picture's pixels (RGBA) as dots: black where opaque enough and darker than middle grey. */
export function dotsFromRgba(width: number, height: number, rgba: Uint8ClampedArray | Uint8Array): DotRaster {
  const raster = blankRaster(width, height);
  for (let i = 0; i < width * height; i += 1) {
    const r = rgba[i * 4]!, g = rgba[i * 4 + 1]!, b = rgba[i * 4 + 2]!, a = rgba[i * 4 + 3]!;
    // In thousandths, so that a grey of exactly 128 is not taken for darker by rounding.
    raster.dots[i] = a >= 128 && 299 * r + 587 * g + 114 * b < 128_000 ? 1 : 0;
  }
  return raster;
}

/** Decodes a PNG (or any picture the page can) into dots; needs an off-screen canvas. */
export async function pictureToDots(png: Uint8Array): Promise<DotRaster> {
  if (typeof OffscreenCanvas === 'undefined' || typeof createImageBitmap === 'undefined') throw new Error('no canvas to read the label with');
  const bitmap = await createImageBitmap(new Blob([png.slice()], { type: 'image/png' }));
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  if (!context) throw new Error('no canvas to read the label with');
  context.drawImage(bitmap, 0, 0);
  const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
  return dotsFromRgba(bitmap.width, bitmap.height, data);
}

export const rowBytes = (width: number) => Math.ceil(width / 8);

// Leftmost dot in the top bit. TSPL prints a 0 bit black, ZPL a 1 bit.
function packRow(raster: DotRaster, y: number, blackIsZero: boolean): number[] {
  const out = new Array<number>(rowBytes(raster.width)).fill(blackIsZero ? 0xff : 0);
  for (let x = 0; x < raster.width; x += 1) {
    if (!raster.dots[y * raster.width + x]) continue;
    const bit = 0x80 >> (x % 8);
    out[x >> 3] = blackIsZero ? out[x >> 3]! & ~bit : out[x >> 3]! | bit;
  }
  return out;
}

const rowHasBlack = (raster: DotRaster, y: number) => raster.dots.subarray(y * raster.width, (y + 1) * raster.width).some((d) => d === 1);

/** The rows with something on them, in bands; a band runs on over up to 16 blank rows. */
export function bands(raster: DotRaster): { y: number; height: number }[] {
  const out: { y: number; height: number }[] = [];
  let start = -1;
  let last = -1;
  for (let y = 0; y < raster.height; y += 1) {
    if (!rowHasBlack(raster, y)) continue;
    if (start >= 0 && y - last - 1 > 16) {
      out.push({ y: start, height: last - start + 1 });
      start = -1;
    }
    if (start < 0) start = y;
    last = y;
  }
  if (start >= 0) out.push({ y: start, height: last - start + 1 });
  return out;
}

const number = (n: number) => (Number.isInteger(n) ? String(n) : n.toFixed(1));
const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0) & 0xff);

function checkFits(labels: readonly LabelToEncode[], settings: LabelSettings): void {
  const { width, height } = labelDots(settings);
  for (const { raster } of labels) {
    if (raster.width > width || raster.height > height) {
      throw new Error(`a ${raster.width} × ${raster.height} picture does not fit a ${width} × ${height} label`);
    }
  }
}

function encodeTspl(labels: readonly LabelToEncode[], settings: LabelSettings): number[] {
  const out = ascii(`SIZE ${number(settings.widthMm)} mm,${number(settings.heightMm)} mm\r\nGAP ${number(settings.gapMm)} mm,0 mm\r\nDIRECTION 1,0\r\nREFERENCE 0,0\r\n`);
  for (const label of labels) {
    out.push(...ascii('CLS\r\n'));
    const { raster } = label;
    for (const band of bands(raster)) {
      out.push(...ascii(`BITMAP 0,${band.y},${rowBytes(raster.width)},${band.height},0,`));
      for (let y = band.y; y < band.y + band.height; y += 1) out.push(...packRow(raster, y, true));
      out.push(13, 10);
    }
    if (label.extra) out.push(...ascii(label.extra));
    out.push(...ascii(`PRINT 1,${copiesOf(label.copies)}\r\n`));
  }
  return out;
}

/** ZPL's repeat count before a digit: "z" per 400, "g"…"y" for the twenties, "G"…"Y" for 1 to 19. */
export function zplCount(n: number): string {
  let out = 'z'.repeat(Math.floor(n / 400));
  const rest = n % 400;
  if (rest >= 20) out += String.fromCharCode(0x67 + Math.floor(rest / 20) - 1);
  if (rest % 20 > 0) out += String.fromCharCode(0x47 + (rest % 20) - 1);
  return out;
}

function runs(hex: string): string {
  let out = '';
  for (let i = 0; i < hex.length; ) {
    let j = i;
    while (j < hex.length && hex[j] === hex[i]) j += 1;
    out += (j - i >= 2 ? zplCount(j - i) : '') + hex[i];
    i = j;
  }
  return out;
}

/** A graphic field's rows in ZPL's ASCII compression. */
export function zplRows(rows: readonly number[][]): string {
  let out = '';
  let previous: string | null = null;
  for (const row of rows) {
    const hex = row.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join('');
    if (hex === previous) out += ':';
    else {
      const zeros = hex.replace(/0+$/, '');
      if (zeros.length < hex.length) out += `${runs(zeros)},`;
      else {
        const ones = hex.replace(/F+$/, '');
        out += ones.length < hex.length ? `${runs(ones)}!` : runs(hex);
      }
    }
    previous = hex;
  }
  return out;
}

function encodeZpl(labels: readonly LabelToEncode[]): number[] {
  const out: number[] = [];
  for (const label of labels) {
    const { raster } = label;
    const rows = Array.from({ length: raster.height }, (_, y) => packRow(raster, y, false));
    const n = rowBytes(raster.width) * raster.height;
    out.push(...ascii(`^XA^PW${raster.width}^LL${raster.height}^LH0,0^FO0,0^GFA,${n},${n},${rowBytes(raster.width)},${zplRows(rows)}^FS${label.extra ?? ''}^PQ${copiesOf(label.copies)}^XZ\r\n`));
  }
  return out;
}

/** The labels as one job's bytes; a picture larger than the label fails the whole job. */
export function encodeLabels(labels: readonly LabelToEncode[], settings: LabelSettings, language: LabelLanguage = settings.language): number[] {
  checkFits(labels, settings);
  return language === 'zpl' ? encodeZpl(labels) : encodeTspl(labels, settings);
}

/** A frame, a corner triangle and the language's own name: the label that prints shows the language. */
export function testLabel(settings: LabelSettings, language: LabelLanguage = settings.language): LabelToEncode {
  const { width, height } = labelDots(settings);
  const raster = blankRaster(width, height);
  const set = (x: number, y: number) => {
    if (x >= 0 && y >= 0 && x < width && y < height) raster.dots[y * width + x] = 1;
  };
  const thick = Math.max(4, Math.round(settings.dpi / 50));
  const inset = Math.round(settings.dpi / 25);
  for (let y = inset; y < height - inset; y += 1) {
    for (let x = inset; x < width - inset; x += 1) {
      const edge = Math.min(x - inset, y - inset, width - inset - 1 - x, height - inset - 1 - y);
      if (edge < thick) set(x, y);
    }
  }
  const leg = Math.round(Math.min(width, height) / 5);
  const corner = inset + 2 * thick;
  for (let dy = 0; dy < leg; dy += 1) for (let dx = 0; dx < leg - dy; dx += 1) set(corner + dx, corner + dy);
  const x = Math.round(width / 3);
  const y = Math.round(height / 2);
  const extra = language === 'zpl' ? `^FO${x},${y}^A0N,60,60^FDZPL^FS` : `TEXT ${x},${y},"3",0,2,2,"TSPL"\r\n`;
  return { raster, extra };
}

export const testLabelBytes = (settings: LabelSettings, language: LabelLanguage = settings.language) => encodeLabels([testLabel(settings, language)], settings, language);

export const TSPL_QUESTION = ascii('~!T\r\n');
export const ZPL_QUESTION = ascii('~HI\r\n');

/** A probe's answer, when it says anything: the printable characters, trimmed, at least two. */
export function probeAnswer(bytes: readonly number[] | null): string | null {
  if (!bytes) return null;
  const text = String.fromCharCode(...bytes.filter((b) => b >= 32 && b <= 126)).trim();
  return text.length >= 2 ? text : null;
}

/** Asks the printer both languages' questions in turn; `query` answers the bytes, or null when nothing came. */
export async function askLabelLanguage(query: (question: number[], timeoutMs: number) => Promise<number[] | null>): Promise<{ tspl: string | null; zpl: string | null }> {
  const tspl = probeAnswer(await query(TSPL_QUESTION, 800).catch(() => null));
  const zpl = probeAnswer(await query(ZPL_QUESTION, 800).catch(() => null));
  return { tspl, zpl };
}

const UNREACHABLE = ['refused', 'timed out', 'unreachable', 'no route', 'not found', 'no such device', 'could not open', 'access denied', 'resolve'];

/** What the person is told when a label job was refused, from the failure's own text. */
export function labelFailureText(printer: string, failure: string): string {
  const text = failure.toLowerCase();
  if (text.includes('training copy')) return translate('corvanto.label_print.training_copy');
  if (UNREACHABLE.some((word) => text.includes(word))) return translate('corvanto.label_print.not_answering', { printer });
  return translate('corvanto.label_print.stopped', { printer });
}
