// Stickers for the cups and boxes of a fired ticket: one a piece (one for a line sold by measure),
// numbered "n/m", each drawn as a picture at the label printer's resolution.
import { orderLabel } from '../../format/order-label';
import type { OrderItemView, OrderView } from '../../generated/records';
import { rollTime } from '../roll';
import { dotsFromRgba, drawingSizeMm, labelDots, type DotRaster, type LabelSettings } from './labels';
import { lineNameIn } from '../line-name';

/** At most this many stickers for one ticket: a large order's labels would hold the printer up. */
export const MAX_ITEM_LABELS = 40;

const RTL = ['ar', 'he', 'fa', 'ur'];

export type LabelModifier = { text: string; emphasised: boolean };

export type ItemLabelSpec = {
  orderLabel: string;
  dish: string;
  modifiers: LabelModifier[];
  note: string | null;
  n: number;
  m: number;
  time: string;
  direction: 'ltr' | 'rtl';
};

export type ItemLabelConfig = { language?: string; timeFormat?: '24h' | '12h'; zone?: string };

const base = (language: string | undefined) => (language ?? 'en').toLowerCase().split(/[-_]/)[0] ?? 'en';

export function itemLabelSpecs(config: ItemLabelConfig, order: OrderView, lineIds: readonly string[], firedAt: string): ItemLabelSpec[] {
  const byId = new Map(order.items.map((line) => [line.id, line]));
  const pieces: OrderItemView[] = [];
  for (const id of lineIds) {
    const line = byId.get(id);
    if (!line || line.status === 'voided') continue;
    const count = line.measure ? 1 : Math.max(1, Math.floor(line.qty));
    for (let i = 0; i < count; i += 1) pieces.push(line);
  }
  const kept = pieces.slice(0, MAX_ITEM_LABELS);
  const time = rollTime(firedAt, config.timeFormat ?? '24h', config.zone);
  const direction = RTL.includes(base(config.language)) ? 'rtl' : 'ltr';
  return kept.map((line, i) => ({
    orderLabel: orderLabel(order),
    dish: lineNameIn(line, config.language),
    modifiers: line.modifiers.map((mod) => (mod.kind === 'remove' ? { text: `NO ${mod.name.toUpperCase()}`, emphasised: true } : { text: `+ ${mod.name}`, emphasised: false })),
    note: line.note && line.note.trim() ? line.note.trim() : null,
    n: i + 1,
    m: kept.length,
    time,
    direction,
  }));
}

// Sizes in millimetres at the reference height of 40 mm.
const SIZES = { padding: 1.6, order: 6, counter: 4, dish: 5, dishSmallest: 3, modifier: 3.4, note: 3, time: 2.6, gap: 0.8 };
const LINE = 1.18;

type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

function canvasOf(width: number, height: number): { ctx: Ctx; pixels: () => Uint8ClampedArray } {
  if (typeof OffscreenCanvas !== 'undefined') {
    const canvas = new OffscreenCanvas(width, height);
    const ctx = canvas.getContext('2d');
    if (ctx) return { ctx, pixels: () => ctx.getImageData(0, 0, width, height).data };
  }
  if (typeof document !== 'undefined') {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    if (ctx) return { ctx, pixels: () => ctx.getImageData(0, 0, width, height).data };
  }
  throw new Error('no canvas to read the label with');
}

/** One sticker drawn on a white picture of the label's size, as dots. */
export function drawItemLabel(spec: ItemLabelSpec, settings: LabelSettings): DotRaster {
  const { width, height } = labelDots(settings);
  const { ctx, pixels } = canvasOf(width, height);
  const dotsPerMm = settings.dpi / 25.4;
  const scale = Math.min(1.6, Math.max(0.8, drawingSizeMm(settings).heightMm / 40));
  const px = (mm: number) => Math.max(1, Math.round(mm * scale * dotsPerMm));
  const font = (weight: number, size: number) => `${weight} ${size}px sans-serif`;
  const rtl = spec.direction === 'rtl';
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = '#000';
  ctx.textBaseline = 'top';
  const pad = px(SIZES.padding);
  const inner = width - 2 * pad;
  const startX = rtl ? width - pad : pad;
  const endX = rtl ? pad : width - pad;
  const fits = (text: string, weight: number, size: number, room: number) => {
    ctx.font = font(weight, size);
    return ctx.measureText(text).width <= room;
  };
  // Top line: the order label, largest that fits beside the counter.
  const counter = spec.m > 1 ? `${spec.n}/${spec.m}` : '';
  ctx.font = font(700, px(SIZES.counter));
  const counterWidth = counter ? ctx.measureText(counter).width + px(SIZES.gap) : 0;
  let orderSize = px(SIZES.dishSmallest);
  for (let mm = SIZES.order; mm >= 3; mm -= 0.5) {
    if (fits(spec.orderLabel, 800, px(mm), inner - counterWidth)) {
      orderSize = px(mm);
      break;
    }
  }
  let y = pad;
  ctx.font = font(800, orderSize);
  ctx.textAlign = rtl ? 'right' : 'left';
  ctx.fillText(spec.orderLabel, startX, y);
  if (counter) {
    ctx.font = font(700, px(SIZES.counter));
    ctx.textAlign = rtl ? 'left' : 'right';
    ctx.fillText(counter, endX, y + (orderSize - px(SIZES.counter)) / 2);
  }
  y += Math.round(orderSize * LINE) + px(SIZES.gap);
  ctx.fillRect(pad, y, inner, px(0.3));
  y += px(0.3) + 2 * px(SIZES.gap);
  // The time at the bottom corner on the end side; everything else stays above it.
  const timeSize = px(SIZES.time);
  ctx.font = font(400, timeSize);
  ctx.textAlign = rtl ? 'left' : 'right';
  const timeTop = height - pad - timeSize;
  ctx.fillText(spec.time, endX, timeTop);
  ctx.textAlign = rtl ? 'right' : 'left';
  // The dish in bold, at most two lines, words never split.
  const words = spec.dish.split(/\s+/).filter(Boolean);
  const wrap = (size: number): string[] => {
    ctx.font = font(700, size);
    const lines: string[] = [];
    let current = '';
    for (const word of words) {
      const next = current ? `${current} ${word}` : word;
      if (ctx.measureText(next).width <= inner || !current) current = next;
      else {
        lines.push(current);
        current = word;
      }
    }
    if (current) lines.push(current);
    return lines;
  };
  let dishSize = px(SIZES.dishSmallest);
  let dishLines = wrap(dishSize);
  for (let mm = SIZES.dish; mm >= SIZES.dishSmallest; mm -= 0.5) {
    const lines = wrap(px(mm));
    if (lines.length <= 2 && lines.every((l) => fits(l, 700, px(mm), inner))) {
      dishSize = px(mm);
      dishLines = lines;
      break;
    }
  }
  if (dishLines.length > 2) dishLines = [dishLines[0]!, `${dishLines[1]!}…`];
  ctx.font = font(700, dishSize);
  for (const line of dishLines) {
    if (y + dishSize > timeTop) break;
    ctx.fillText(line, startX, y);
    y += Math.round(dishSize * LINE);
  }
  const oneLine = (text: string, weight: number, mm: number) => {
    let size = px(mm);
    while (size > px(mm * 0.8) && !fits(text, weight, size, inner)) size -= 1;
    let shown = text;
    while (shown.length > 1 && !fits(shown, weight, size, inner)) shown = `${shown.slice(0, -2)}…`;
    if (y + size > timeTop) return;
    ctx.font = font(weight, size);
    ctx.fillText(shown, startX, y);
    y += Math.round(size * LINE);
  };
  for (const mod of spec.modifiers) oneLine(mod.text, mod.emphasised ? 700 : 500, SIZES.modifier);
  if (spec.note) oneLine(`\u201c${spec.note}\u201d`, 500, SIZES.note);
  return dotsFromRgba(width, height, pixels());
}
