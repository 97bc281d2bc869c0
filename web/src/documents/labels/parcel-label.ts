// The parcel label stuck on each box of a delivery: the order number large, "n of N", where it
// goes and to whom, and the order's parcel code as a QR code with its text under it, which opens
// the order when scanned on the orders page.
import QRCode from 'qrcode';

import { dotsFromRgba, labelDots, type DotRaster, type LabelSettings } from './labels';

export type ParcelLabelSpec = {
  orderLabel: string;
  /** "1 of 3", in the label's language. */
  count: string;
  lines: string[];
  guest: string;
  code: string;
};

/** The smallest roll a parcel label is drawn on, and the size it takes without a label printer (4 × 6 in). */
export const PARCEL_MIN_MM = 100;
export const PARCEL_PAPER_MM = { widthMm: 101.6, heightMm: 152.4 };
export const holdsParcel = (roll: { widthMm: number; heightMm: number }) => roll.widthMm >= PARCEL_MIN_MM && roll.heightMm >= PARCEL_MIN_MM;

type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

function canvasOf(width: number, height: number): { ctx: Ctx; toPng: () => Promise<Blob> } {
  if (typeof OffscreenCanvas !== 'undefined') {
    const canvas = new OffscreenCanvas(width, height);
    const ctx = canvas.getContext('2d');
    if (ctx) return { ctx, toPng: () => canvas.convertToBlob({ type: 'image/png' }) };
  }
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('no canvas to draw the label on');
  return { ctx, toPng: () => new Promise((done, fail) => canvas.toBlob((b) => (b ? done(b) : fail(new Error('no picture'))), 'image/png')) };
}

/** Words longer than the room are cut at the character that no longer fits. */
function wrap(ctx: Ctx, text: string, room: number): string[] {
  const out: string[] = [];
  let line = '';
  for (const word of text.split(/\s+/).filter(Boolean)) {
    const next = line ? `${line} ${word}` : word;
    if (ctx.measureText(next).width <= room) line = next;
    else {
      if (line) out.push(line);
      line = word;
    }
  }
  if (line) out.push(line);
  return out;
}

/** The label drawn on a canvas of the roll's size at `dpi`. */
function draw(spec: ParcelLabelSpec, size: { widthMm: number; heightMm: number; dpi: number }) {
  const { width, height } = labelDots(size);
  const surface = canvasOf(width, height);
  const { ctx } = surface;
  const mm = (v: number) => Math.max(1, Math.round((v * size.dpi) / 25.4));
  const pad = mm(4);
  const room = width - 2 * pad;
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = '#000';
  ctx.textBaseline = 'top';
  ctx.textAlign = 'left';
  const font = (weight: number, px: number) => `${weight} ${px}px sans-serif`;
  // The order number as large as fits beside the box count.
  ctx.font = font(700, mm(6));
  const countWidth = ctx.measureText(spec.count).width + mm(3);
  let big = mm(16);
  ctx.font = font(800, big);
  while (big > mm(6) && ctx.measureText(spec.orderLabel).width > room - countWidth) {
    big -= 1;
    ctx.font = font(800, big);
  }
  let y = pad;
  ctx.fillText(spec.orderLabel, pad, y);
  ctx.font = font(700, mm(6));
  ctx.textAlign = 'right';
  ctx.fillText(spec.count, width - pad, y + Math.round((big - mm(6)) / 2));
  ctx.textAlign = 'left';
  y += Math.round(big * 1.15);
  ctx.fillRect(pad, y, room, mm(0.5));
  y += mm(2.5);
  // The QR code takes the bottom of the label; the text lines fill what is above it.
  const qrSide = Math.min(room, Math.round(height * 0.42));
  const codeText = mm(3.2);
  const qrTop = height - pad - codeText - mm(1.5) - qrSide;
  const textSize = mm(4.2);
  const lines = [...spec.lines.map((text, i) => ({ text, bold: i === 0 })), ...(spec.guest ? [{ text: spec.guest, bold: true }] : [])];
  for (const line of lines) {
    ctx.font = font(line.bold ? 700 : 400, textSize);
    for (const part of wrap(ctx, line.text, room)) {
      if (y + textSize > qrTop - mm(1.5)) break;
      ctx.fillText(part, pad, y);
      y += Math.round(textSize * 1.2);
    }
  }
  const qr = QRCode.create(spec.code, { errorCorrectionLevel: 'M' });
  const cells = qr.modules.size + 8; // four modules of quiet zone each side
  const cell = Math.floor(qrSide / cells);
  const side = cell * cells;
  const left = Math.round((width - side) / 2);
  const top = qrTop + Math.round((qrSide - side) / 2);
  for (let r = 0; r < qr.modules.size; r += 1) {
    for (let c = 0; c < qr.modules.size; c += 1) {
      if (qr.modules.get(r, c)) ctx.fillRect(left + (c + 4) * cell, top + (r + 4) * cell, cell, cell);
    }
  }
  ctx.font = font(400, codeText);
  ctx.textAlign = 'center';
  ctx.fillText(spec.code, width / 2, height - pad - codeText);
  return { width, height, surface };
}

/** The label as the label printer's dots, drawn at its own resolution. */
export function drawParcelLabel(spec: ParcelLabelSpec, settings: Pick<LabelSettings, 'widthMm' | 'heightMm' | 'dpi'>): DotRaster {
  const { width, height, surface } = draw(spec, settings);
  return dotsFromRgba(width, height, surface.ctx.getImageData(0, 0, width, height).data);
}

/** The label as a PNG picture at `dpi`, for a PDF or a preview. */
export async function parcelLabelPng(spec: ParcelLabelSpec, size: { widthMm: number; heightMm: number; dpi: number }): Promise<Uint8Array> {
  const blob = await draw(spec, size).surface.toPng();
  return new Uint8Array(await blob.arrayBuffer());
}
