// Drawing a label's face on a canvas of the model's pixels: "standard" (name above, price below),
// "big-price" (the price fills the label), "photo" (the item's picture beside them) and the block
// designs as plain header, main and footer blocks. The drawing is upright; `labelPicture` maps it
// to the model's inks and turns it back for a turned label.
import { formatMoneyIn } from '../format/money';
import { member } from '../platform/guards';
import { drawingArea, firstHalf, type BlockDesign } from './faces';
import type { Picture } from './loop';
import { labelPicture } from './pictures';

type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
type Box = { x: number; y: number; width: number; height: number };

const FONT = 'sans-serif';

const priceText = (face: Record<string, unknown>) =>
  typeof face.priceMinor === 'number' ? formatMoneyIn(face.priceMinor, typeof face.currency === 'string' ? face.currency : '') : '';

// The largest size up to `max` at which the text fits the width.
function fit(ctx: Ctx, text: string, width: number, max: number, weight = ''): number {
  let size = Math.max(6, Math.floor(max));
  for (; size > 6; size -= 1) {
    ctx.font = `${weight} ${size}px ${FONT}`.trim();
    if (ctx.measureText(text).width <= width) break;
  }
  return size;
}

function line(ctx: Ctx, text: string, box: Box, y: number, max: number, weight = '', colour = '#000'): number {
  const size = fit(ctx, text, box.width - 4, max, weight);
  ctx.font = `${weight} ${size}px ${FONT}`.trim();
  ctx.fillStyle = colour;
  ctx.textBaseline = 'top';
  ctx.fillText(text, box.x + 2, box.y + y);
  return y + size + 2;
}

// Words of a block design's entry: the face field it names, else its own text.
function blockText(entry: unknown, face: Record<string, unknown>): string {
  const named = member(entry, 'field');
  const field = typeof entry === 'string' ? entry : typeof named === 'string' ? named : '';
  if (field === 'price' || field === 'priceMinor') return priceText(face);
  const value = face[field];
  if (typeof value === 'string' || typeof value === 'number') return String(value);
  if (Array.isArray(value)) return value.join(' ');
  const own = member(entry, 'text');
  if (typeof own === 'string') return own;
  return '';
}

async function photoOf(face: Record<string, unknown>, load?: (url: string) => Promise<CanvasImageSource | null>): Promise<CanvasImageSource | null> {
  return typeof face.imageUrl === 'string' && load ? load(face.imageUrl).catch(() => null) : null;
}

async function drawFace(ctx: Ctx, face: Record<string, unknown>, box: Box, design: string, block: BlockDesign | undefined, load?: (url: string) => Promise<CanvasImageSource | null>) {
  const name = typeof face.name === 'string' ? face.name : '';
  const price = priceText(face);
  const accent = '#f00';
  if (design.startsWith('block:') && block) {
    const third = box.height / 3;
    let y = 0;
    for (const entry of block.header) y = line(ctx, blockText(entry, face), box, y, third / Math.max(1, block.header.length), 'bold');
    y = Math.max(y, third);
    for (const entry of block.main) y = line(ctx, blockText(entry, face), box, y, third / Math.max(1, block.main.length), 'bold');
    y = Math.max(y, 2 * third);
    for (const entry of block.footer) y = line(ctx, blockText(entry, face), box, y, third / Math.max(1, block.footer.length));
    return;
  }
  if (design === 'big-price') {
    line(ctx, name, box, 0, box.height * 0.2);
    line(ctx, price, box, box.height * 0.25, box.height * 0.7, 'bold');
    return;
  }
  let text = box;
  if (design === 'photo') {
    const photo = await photoOf(face, load);
    const side = Math.min(box.height, box.width / 2);
    if (photo) ctx.drawImage(photo, box.x, box.y, side, side);
    text = { x: box.x + side, y: box.y, width: box.width - side, height: box.height };
  }
  let y = line(ctx, name, text, 0, text.height * 0.22, 'bold');
  if (typeof face.nameAlt === 'string') y = line(ctx, face.nameAlt, text, y, text.height * 0.14);
  const marks = Array.isArray(face.marks) ? face.marks.join(' · ') : '';
  if (marks) line(ctx, marks, text, y, text.height * 0.12, '', accent);
  const unitMinor = member(face.unitPrice, 'priceMinor');
  const per = member(face.unitPrice, 'per');
  line(ctx, price, text, text.height * 0.5, text.height * 0.4, 'bold');
  if (typeof unitMinor === 'number')
    line(ctx, `${formatMoneyIn(unitMinor, typeof face.currency === 'string' ? face.currency : '')} / ${typeof per === 'string' ? per : ''}`, text, text.height * 0.88, text.height * 0.11);
}

export interface DrawHost {
  canvas(width: number, height: number): { ctx: Ctx; pixels(): Uint8ClampedArray };
  load?(url: string): Promise<CanvasImageSource | null>;
}

/** The picture of one label as PNG bytes in the model's inks. */
export async function drawLabel(picture: Picture, host: DrawHost): Promise<Uint8Array> {
  const area = drawingArea(picture.model, picture.layout);
  const { ctx, pixels } = host.canvas(area.width, area.height);
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, area.width, area.height);
  const whole: Box = { x: 0, y: 0, width: area.width, height: area.height };
  if (picture.second) {
    const half = firstHalf(area, picture.second.split);
    const side = picture.second.split === 'sideBySide';
    const first: Box = { x: 0, y: 0, ...half };
    const second: Box = side
      ? { x: half.width + 2, y: 0, width: area.width - half.width - 2, height: area.height }
      : { x: 0, y: half.height + 2, width: area.width, height: area.height - half.height - 2 };
    ctx.fillStyle = '#000';
    if (side) ctx.fillRect(half.width, 0, 2, area.height);
    else ctx.fillRect(0, half.height, area.width, 2);
    await drawFace(ctx, picture.face, first, picture.layout.design, picture.design, host.load);
    await drawFace(ctx, picture.second.face, second, picture.layout.design, picture.design, host.load);
  } else {
    await drawFace(ctx, picture.face, whole, picture.layout.design, picture.design, host.load);
  }
  return labelPicture(pixels(), area, picture.model.inks, picture.layout.turn, picture.layout.inverted);
}

/** The window's canvas, and pictures from the image cache. */
export const windowHost = (load?: (url: string) => Promise<CanvasImageSource | null>): DrawHost => ({
  canvas(width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx) throw new Error('this window cannot draw label pictures');
    return { ctx, pixels: () => ctx.getImageData(0, 0, width, height).data };
  },
  ...(load ? { load } : {}),
});
