// Roll text as a PDF the shape of the paper it would have printed on, and saving a PDF into the
// user's Downloads folder through the shell. The PDF library and the typeface load on first use.
import fontUrl from '@dejavu/DejaVuSansMono.ttf?url';

import { toBase64 } from '../base64';
import { invoke } from '../ipc';
import { PAPER, type PaperWidth } from './roll';

const MM_PER_PT = 25.4 / 72;
const PAGE: Record<PaperWidth, { width: number; margin: number }> = {
  '80mm': { width: 80, margin: 4 },
  '57mm': { width: 57, margin: 3 },
};
const FONT_FILE = 'DejaVuSansMono.ttf';
const FONT = 'DejaVuSansMono';

let fontBytes: Promise<Uint8Array> | null = null;

/** The monospaced face from the program's own files, fetched once; a failed fetch is tried again next time. */
function monospacedFont(): Promise<Uint8Array> {
  fontBytes ??= fetch(fontUrl).then(async (answer) => {
    if (!answer.ok) throw new Error(`font ${fontUrl}: HTTP ${answer.status}`);
    return new Uint8Array(await answer.arrayBuffer());
  });
  fontBytes.catch(() => {
    fontBytes = null;
  });
  return fontBytes;
}

export type RollPdfOptions = { paperWidth?: PaperWidth; font?: Uint8Array };

/**
 * The type is sized so that a full line of the paper's columns fills the printable width; the
 * page is exactly as tall as its lines.
 */
export async function renderRollPdf(text: string, options: RollPdfOptions = {}): Promise<Uint8Array> {
  const paper = options.paperWidth ?? '80mm';
  const [{ jsPDF }, font] = await Promise.all([import('jspdf'), options.font ? Promise.resolve(options.font) : monospacedFont()]);
  const { width, margin } = PAGE[paper];
  const columns = PAPER[paper].columns;
  const lines = text.split('\n');
  const probe = new jsPDF({ unit: 'mm', format: [width, width] });
  probe.addFileToVFS(FONT_FILE, toBase64(font));
  probe.addFont(FONT_FILE, FONT, 'normal');
  probe.setFont(FONT, 'normal');
  const sizePt = (width - 2 * margin) / (columns * probe.getStringUnitWidth('M') * MM_PER_PT);
  const lineHeight = sizePt * MM_PER_PT * 1.15;
  const height = 2 * margin + lines.length * lineHeight;

  const doc = new jsPDF({ unit: 'mm', format: [width, height], orientation: width > height ? 'landscape' : 'portrait', compress: true });
  doc.addFileToVFS(FONT_FILE, toBase64(font));
  doc.addFont(FONT_FILE, FONT, 'normal');
  doc.setFont(FONT, 'normal');
  doc.setFontSize(sizePt);
  doc.setTextColor(17, 17, 17);
  lines.forEach((line, i) => {
    if (line.trim() !== '') doc.text(line, margin, margin + (i + 0.8) * lineHeight);
  });
  return new Uint8Array(doc.output('arraybuffer'));
}

const stamp = (now: Date) => now.toISOString().replace(/\D/g, '').slice(0, 14);

export type SavedPdf = { name: string; path: string };

/** A saved PDF opened by the desktop's viewer; the shell opens nothing outside Downloads. */
export async function openSavedPdf(saved: SavedPdf): Promise<void> {
  await invoke<null>('plugin:opener|open_path', { path: saved.path });
}

/** "<base>-<UTC YYYYMMDDHHMMSS>.pdf" in Downloads; the shell numbers the name when it is taken. */
export async function savePdf(bytes: Uint8Array, baseName: string, now: Date = new Date()): Promise<SavedPdf> {
  return invoke<SavedPdf>('plugin:fs|write_file', { path: `${baseName}-${stamp(now)}.pdf`, contents: toBase64(bytes) });
}

/** Pictures (PNG), one to a page of the given size in millimetres. */
export async function renderPicturesPdf(pictures: readonly Uint8Array[], widthMm: number, heightMm: number): Promise<Uint8Array> {
  const { jsPDF } = await import('jspdf');
  const doc = new jsPDF({ unit: 'mm', format: [widthMm, heightMm], orientation: widthMm > heightMm ? 'landscape' : 'portrait', compress: true });
  pictures.forEach((png, i) => {
    if (i > 0) doc.addPage([widthMm, heightMm], widthMm > heightMm ? 'landscape' : 'portrait');
    doc.addImage(png, 'PNG', 0, 0, widthMm, heightMm);
  });
  return new Uint8Array(doc.output('arraybuffer'));
}

/** Where a label sits on an office sheet: this far from the page's top left corner, with a dashed cut line round it. */
export const SHEET_LABEL_INSET_MM = 10;

/**
 * Labels (PNG) of `label` millimetres, one to a sheet of `sheet` millimetres: each at the inset
 * from the page's corner, drawn at its true size, with a dashed cut line along its edge.
 */
export async function renderLabelSheetsPdf(pictures: readonly Uint8Array[], sheet: { width: number; height: number }, label: { widthMm: number; heightMm: number }): Promise<Uint8Array> {
  const { jsPDF } = await import('jspdf');
  const doc = new jsPDF({ unit: 'mm', format: [sheet.width, sheet.height], orientation: 'portrait', compress: true });
  const at = SHEET_LABEL_INSET_MM;
  pictures.forEach((png, i) => {
    if (i > 0) doc.addPage([sheet.width, sheet.height], 'portrait');
    doc.addImage(png, 'PNG', at, at, label.widthMm, label.heightMm);
    doc.setLineWidth(0.3);
    doc.setDrawColor(60, 60, 60);
    doc.setLineDashPattern([3, 2], 0);
    doc.rect(at, at, label.widthMm, label.heightMm, 'S');
  });
  return new Uint8Array(doc.output('arraybuffer'));
}
