// The camera scanner's pure rules: frame size and grey, the quarter turn and its box mapped
// back, the repeat window, the self-test picture and the box drawn over the cropped video.

export const FRAME_EVERY_MS = 200;
export const REPEAT_MS = 1500;
export const MAX_SIDE = 960;

export type Box = { x: number; y: number; width: number; height: number };
export type Point = { x: number; y: number };
/** One frame as the detectors take it: RGBA bytes, row by row. */
export type Frame = { data: Uint8ClampedArray; width: number; height: number };
export type Found = { code: string; box: Box | null };
export type Detector = { detect(frame: Frame): Promise<Found | null> };

/** The size a frame is searched at: its longer side at most 960 pixels, never enlarged. */
export function fitSize(width: number, height: number, max = MAX_SIDE): { width: number; height: number } {
  const scale = Math.min(1, max / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** Grey of each pixel, weighted the way the eye sees the three colours. */
export function toGrey(frame: Frame): Uint8ClampedArray {
  const { data, width, height } = frame;
  const grey = new Uint8ClampedArray(width * height);
  for (let i = 0, p = 0; i < grey.length; i += 1, p += 4) {
    grey[i] = (306 * data[p]! + 601 * data[p + 1]! + 117 * data[p + 2]!) >> 10;
  }
  return grey;
}

/**
 * The grey picture turned a quarter clockwise: a code printed upright becomes a row the 1D
 * readers scan. Pixel (x, y) of the original lands at (height - 1 - y, x).
 */
export function turnQuarter(grey: Uint8ClampedArray, width: number, height: number): Uint8ClampedArray {
  const out = new Uint8ClampedArray(width * height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) out[x * height + (height - 1 - y)] = grey[y * width + x]!;
  }
  return out;
}

/** A point found in the turned picture, back in the original (whose height is `height`). */
export function unturnPoint(p: Point, height: number): Point {
  return { x: p.y, y: height - 1 - p.x };
}

/**
 * The box around a result's points. A 1D code gives a flat run of points (a line across the
 * bars): the box is then a third as tall as it is long, centred on the run.
 */
export function boxOfPoints(points: readonly Point[]): Box | null {
  if (points.length === 0) return null;
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  const width = Math.max(...xs) - left;
  const height = Math.max(...ys) - top;
  const long = Math.max(width, height);
  if (long === 0) return null;
  if (Math.min(width, height) >= long / 3) return { x: left, y: top, width, height };
  if (width >= height) {
    const tall = long / 3;
    return { x: left, y: top + height / 2 - tall / 2, width, height: tall };
  }
  const wide = long / 3;
  return { x: left + width / 2 - wide / 2, y: top, width: wide, height };
}

/**
 * A box in the searched frame's pixels drawn over the shown video, which fills its element
 * and is cropped at the sides or top and bottom (object-fit: cover).
 */
export function shownBox(box: Box, frame: { width: number; height: number }, shown: { width: number; height: number }): Box {
  const scale = Math.max(shown.width / frame.width, shown.height / frame.height);
  const dx = (shown.width - frame.width * scale) / 2;
  const dy = (shown.height - frame.height * scale) / 2;
  return { x: box.x * scale + dx, y: box.y * scale + dy, width: box.width * scale, height: box.height * scale };
}

/** Takes a code unless it is empty or the same one was taken less than 1.5 s ago. */
export function repeatFilter(windowMs = REPEAT_MS): (code: string, now: number) => boolean {
  let last: { code: string; at: number } | null = null;
  return (code, now) => {
    if (code === '') return false;
    if (last && last.code === code && now - last.at < windowMs) return false;
    last = { code, at: now };
    return true;
  };
}

// EAN-13: the first digit picks which of the left six digits use the L or G set.
const L_SET = ['0001101', '0011001', '0010011', '0111101', '0100011', '0110001', '0101111', '0111011', '0110111', '0001011'];
const PARITY = ['LLLLLL', 'LLGLGG', 'LLGGLG', 'LLGGGL', 'LGLLGG', 'LGGLLG', 'LGGGLL', 'LGLGLG', 'LGLGGL', 'LGGLGL'];
const invert = (bits: string) => [...bits].map((b) => (b === '1' ? '0' : '1')).join('');
const reverse = (bits: string) => [...bits].reverse().join('');

/** The 95 modules of an EAN-13 code ("1" is a bar), or null for anything but 13 digits. */
export function ean13Modules(code: string): string | null {
  if (!/^\d{13}$/.test(code)) return null;
  const d = [...code].map(Number);
  const parity = PARITY[d[0]!]!;
  let left = '';
  for (let i = 0; i < 6; i += 1) {
    const l = L_SET[d[i + 1]!]!;
    left += parity[i] === 'L' ? l : reverse(invert(l));
  }
  const right = d.slice(7).map((n) => invert(L_SET[n]!)).join('');
  return `101${left}01010${right}101`;
}

export const SELF_TEST_CODE = '7311250085062';

/** The self-test picture: black on white, 4 pixels a module, 10 modules of quiet zone each side, bars 140 pixels high. */
export function selfTestFrame(code = SELF_TEST_CODE): Frame {
  const modules = ean13Modules(code)!;
  const module = 4;
  const quiet = 10;
  const margin = 20;
  const width = (modules.length + 2 * quiet) * module;
  const height = 140 + 2 * margin;
  const data = new Uint8ClampedArray(width * height * 4).fill(255);
  for (let y = margin; y < margin + 140; y += 1) {
    for (let m = 0; m < modules.length; m += 1) {
      if (modules[m] !== '1') continue;
      for (let x = (quiet + m) * module; x < (quiet + m + 1) * module; x += 1) {
        const p = (y * width + x) * 4;
        data[p] = data[p + 1] = data[p + 2] = 0;
      }
    }
  }
  return { data, width, height };
}

/** Whether a detector reads the self-test code back; any failure counts as not passing. */
export async function passesSelfTest(detector: Detector): Promise<boolean> {
  try {
    return (await detector.detect(selfTestFrame()))?.code === SELF_TEST_CODE;
  } catch {
    return false;
  }
}
