// A label's picture as the cloud label service takes it: the drawing's pixels, each the nearest of
// the model's inks, turned back to the label's own orientation, written as an indexed PNG.
import type { Turn } from './faces';

const BLACK: readonly [number, number, number] = [0, 0, 0];

export const INK_RGB: Readonly<Record<string, readonly [number, number, number]>> = {
  black: [0, 0, 0],
  white: [255, 255, 255],
  red: [255, 0, 0],
  yellow: [255, 255, 0],
};

/** Each pixel of RGBA `pixels` as the index of its nearest ink (inverted first when asked). */
export function toInks(pixels: Uint8ClampedArray | Uint8Array, inks: readonly string[], inverted = false): Uint8Array {
  const palette = inks.map((ink) => INK_RGB[ink] ?? BLACK);
  const out = new Uint8Array(pixels.length / 4);
  for (let i = 0; i < out.length; i++) {
    // Transparent pixels are the label's paper.
    const at = (k: number) => pixels[i * 4 + k] ?? 255;
    const alpha = at(3) / 255;
    let r = at(0) * alpha + 255 * (1 - alpha);
    let g = at(1) * alpha + 255 * (1 - alpha);
    let b = at(2) * alpha + 255 * (1 - alpha);
    if (inverted) [r, g, b] = [255 - r, 255 - g, 255 - b];
    let best = 0;
    let bestDistance = Infinity;
    palette.forEach(([pr, pg, pb], index) => {
      const distance = (r - pr) ** 2 + (g - pg) ** 2 + (b - pb) ** 2;
      if (distance < bestDistance) [best, bestDistance] = [index, distance];
    });
    out[i] = best;
  }
  return out;
}

/**
 * A drawing made upright for a label turned on the shelf, turned back so that the label shows it
 * upright: a clockwise label gets it turned anticlockwise, and the other way round.
 */
export function turnBack(indices: Uint8Array, width: number, height: number, turn: Turn): { indices: Uint8Array; width: number; height: number } {
  if (turn === 'none') return { indices, width, height };
  const out = new Uint8Array(indices.length);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const value = indices[y * width + x] ?? 0;
      // Turned anticlockwise, (x, y) lands at (y, width - 1 - x); clockwise at (height - 1 - y, x).
      const [nx, ny] = turn === 'clockwise' ? [y, width - 1 - x] : [height - 1 - y, x];
      out[ny * height + nx] = value;
    }
  }
  return { indices: out, width: height, height: width };
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = (CRC_TABLE[(c ^ b) & 0xff] ?? 0) ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function adler32(bytes: Uint8Array): number {
  let a = 1;
  let b = 0;
  for (const byte of bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return ((b << 16) | a) >>> 0;
}

const u32 = (n: number) => [(n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff];

// Bytes gathered piece by piece; pieces are copied, never spread into arguments.
class Bytes {
  private parts: Uint8Array[] = [];
  private size = 0;
  add(piece: Uint8Array | number[]): this {
    const bytes = piece instanceof Uint8Array ? piece : Uint8Array.from(piece);
    this.parts.push(bytes);
    this.size += bytes.length;
    return this;
  }
  done(): Uint8Array {
    const out = new Uint8Array(this.size);
    let at = 0;
    for (const part of this.parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const typed = new Bytes().add(new TextEncoder().encode(type)).add(data).done();
  return new Bytes().add(u32(data.length)).add(typed).add(u32(crc32(typed))).done();
}

// zlib with stored blocks: a label's picture is small, and the service inflates any deflate.
function zlibStored(raw: Uint8Array): Uint8Array {
  const out = new Bytes().add([0x78, 0x01]);
  let at = 0;
  do {
    const piece = raw.subarray(at, Math.min(raw.length, at + 65535));
    at += piece.length;
    const last = at >= raw.length ? 1 : 0;
    out.add([last, piece.length & 0xff, piece.length >>> 8, ~piece.length & 0xff, (~piece.length >>> 8) & 0xff]).add(piece);
  } while (at < raw.length);
  return out.add(u32(adler32(raw))).done();
}

/** An indexed PNG (8 bits per pixel) of `indices` over the inks' colours. */
export function encodePng(indices: Uint8Array, width: number, height: number, inks: readonly string[]): Uint8Array {
  const raw = new Uint8Array((width + 1) * height);
  for (let y = 0; y < height; y++) raw.set(indices.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
  const header = Uint8Array.from([...u32(width), ...u32(height), 8, 3, 0, 0, 0]);
  const palette = Uint8Array.from(inks.flatMap((ink) => [...(INK_RGB[ink] ?? BLACK)]));
  return new Bytes()
    .add([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])
    .add(chunk('IHDR', header))
    .add(chunk('PLTE', palette))
    .add(chunk('IDAT', zlibStored(raw)))
    .add(chunk('IEND', new Uint8Array()))
    .done();
}

/** The picture for a label from a drawing's RGBA pixels (the drawing area's size). */
export function labelPicture(
  pixels: Uint8ClampedArray | Uint8Array,
  area: { width: number; height: number },
  inks: readonly string[],
  turn: Turn,
  inverted: boolean,
): Uint8Array {
  const turned = turnBack(toInks(pixels, inks, inverted), area.width, area.height, turn);
  return encodePng(turned.indices, turned.width, turned.height, inks);
}
