import { describe, expect, it } from 'vitest';
import { drawLabel, type DrawHost } from './draw';
import type { LabelModel } from './driver';
import { parseLayout } from './faces';
import type { Picture } from './loop';

// A canvas in memory: rectangles paint their pixels, and a text paints the box it would take.
function memoryHost(): DrawHost & { drawn: { width: number; height: number } | null } {
  const host = {
    drawn: null as { width: number; height: number } | null,
    canvas(width: number, height: number) {
      host.drawn = { width, height };
      const pixels = new Uint8ClampedArray(width * height * 4);
      let fill = [0, 0, 0];
      let size = 10;
      const rect = (x: number, y: number, w: number, h: number) => {
        for (let j = Math.max(0, Math.floor(y)); j < Math.min(height, Math.floor(y + h)); j++)
          for (let i = Math.max(0, Math.floor(x)); i < Math.min(width, Math.floor(x + w)); i++) pixels.set([...fill, 255], (j * width + i) * 4);
      };
      const ctx = {
        set fillStyle(colour: string) {
          fill = colour === '#fff' ? [255, 255, 255] : colour === '#f00' ? [255, 0, 0] : [0, 0, 0];
        },
        set font(font: string) {
          size = Number(/(\d+)px/.exec(font)?.[1] ?? 10);
        },
        set textBaseline(_: string) {},
        fillRect: rect,
        measureText: (text: string) => ({ width: text.length * size * 0.5 }),
        fillText: (text: string, x: number, y: number) => rect(x, y, text.length * size * 0.5, size * 0.7),
        drawImage: () => undefined,
      };
      return { ctx: ctx as unknown as CanvasRenderingContext2D, pixels: () => pixels };
    },
  };
  return host;
}

const MODEL: LabelModel = { id: 'M1', name: '2.9″', widthPx: 296, heightPx: 128, inks: ['black', 'white', 'red'], colorMode: 1 };
const picture = (layoutId: string, extra: Partial<Picture> = {}): Picture => ({
  face: { name: 'Soup', priceMinor: 450, currency: 'USD', marks: ['vegan'] },
  model: MODEL,
  layout: parseLayout(layoutId),
  style: {},
  ...extra,
});
const header = (png: Uint8Array) => {
  const view = new DataView(png.buffer, png.byteOffset);
  return { width: view.getUint32(16), height: view.getUint32(20), paletteSize: view.getUint32(33) / 3 };
};

describe('a drawn label', () => {
  it.each(['standard', 'big-price', 'photo', 'standard@clockwise~inv', 'block:two'])('%s is a PNG of the model in its inks', async (layout) => {
    const host = memoryHost();
    const png = await drawLabel(picture(layout, { design: { header: ['name'], main: ['price'], footer: [{ text: 'Fresh' }] } }), host);
    expect(header(png)).toEqual({ width: 296, height: 128, paletteSize: 3 });
    // A turned label is drawn upright, on the area turned.
    expect(host.drawn).toEqual(layout.includes('@clockwise') ? { width: 128, height: 296 } : { width: 296, height: 128 });
  });

  it('splits side by side with a 2-pixel rule between the halves', async () => {
    const host = memoryHost();
    let shown: Uint8ClampedArray | null = null;
    const watching: DrawHost = {
      canvas(width, height) {
        const made = host.canvas(width, height);
        return { ctx: made.ctx, pixels: () => (shown = made.pixels()) };
      },
    };
    await drawLabel(picture('standard', { second: { face: { name: 'Jam', priceMinor: 600 }, split: 'sideBySide' } }), watching);
    const black = (x: number, y: number) => shown![(y * 296 + x) * 4] === 0;
    const rule = Math.floor((296 - 2) / 2);
    for (const y of [0, 64, 127]) {
      expect([black(rule, y), black(rule + 1, y)]).toEqual([true, true]);
      expect(black(rule + 2, y) && black(rule - 1, y)).toBe(false);
    }
  });
});
