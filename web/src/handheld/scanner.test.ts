import QRCode from 'qrcode';
import { describe, expect, it } from 'vitest';

import {
  boxOfPoints,
  ean13Modules,
  fitSize,
  passesSelfTest,
  repeatFilter,
  selfTestFrame,
  shownBox,
  toGrey,
  turnQuarter,
  unturnPoint,
  type Frame,
} from './scanner';
import { createSoftwareDetector } from './zxing-detector';

const fromGrey = (grey: Uint8ClampedArray, width: number, height: number): Frame => {
  const data = new Uint8ClampedArray(width * height * 4);
  grey.forEach((v, i) => data.set([v, v, v, 255], i * 4));
  return { data, width, height };
};

function qrFrame(text: string, scale = 6, quiet = 4): Frame {
  const qr = QRCode.create(text, { errorCorrectionLevel: 'M' });
  const n = qr.modules.size;
  const side = (n + 2 * quiet) * scale;
  const grey = new Uint8ClampedArray(side * side).fill(255);
  for (let y = 0; y < side; y += 1) {
    for (let x = 0; x < side; x += 1) {
      const mx = Math.floor(x / scale) - quiet;
      const my = Math.floor(y / scale) - quiet;
      if (mx >= 0 && my >= 0 && mx < n && my < n && qr.modules.get(my, mx)) grey[y * side + x] = 0;
    }
  }
  return fromGrey(grey, side, side);
}

describe('frame rules', () => {
  it.each([
    [1920, 1080, 960, 540],
    [1080, 1920, 540, 960],
    [640, 480, 640, 480],
    [960, 960, 960, 960],
  ])('%i x %i is searched at %i x %i', (w, h, ew, eh) => {
    expect(fitSize(w, h)).toEqual({ width: ew, height: eh });
  });

  it('weights red, green and blue 306, 601 and 117 out of 1024', () => {
    const frame = { data: new Uint8ClampedArray([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255]), width: 4, height: 1 };
    expect([...toGrey(frame)]).toEqual([76, 149, 29, 255]);
  });

  it('turns a quarter and maps a point back', () => {
    // 3 wide, 2 high: a b c / d e f turned clockwise is d a / e b / f c.
    const grey = new Uint8ClampedArray([1, 2, 3, 4, 5, 6]);
    expect([...turnQuarter(grey, 3, 2)]).toEqual([4, 1, 5, 2, 6, 3]);
    // "c" sits at (2, 0) before and (1, 2) after.
    expect(unturnPoint({ x: 1, y: 2 }, 2)).toEqual({ x: 2, y: 0 });
  });

  it('boxes a flat run a third as tall as long, centred; a square set of points as found', () => {
    expect(boxOfPoints([{ x: 10, y: 50 }, { x: 100, y: 50 }])).toEqual({ x: 10, y: 35, width: 90, height: 30 });
    expect(boxOfPoints([{ x: 40, y: 0 }, { x: 40, y: 60 }])).toEqual({ x: 30, y: 0, width: 20, height: 60 });
    expect(boxOfPoints([{ x: 0, y: 0 }, { x: 30, y: 0 }, { x: 0, y: 30 }])).toEqual({ x: 0, y: 0, width: 30, height: 30 });
    expect(boxOfPoints([])).toBeNull();
  });

  it('maps a box onto a video cropped to fill its element', () => {
    // A 640 x 480 frame in a 320 x 320 element: scaled by 2/3, 53.33 px cut off each side.
    const b = shownBox({ x: 320, y: 240, width: 60, height: 30 }, { width: 640, height: 480 }, { width: 320, height: 320 });
    expect(b.x).toBeCloseTo(320 * (2 / 3) - 53.333, 2);
    expect(b.y).toBeCloseTo(160);
    expect(b.width).toBeCloseTo(40);
  });

  it('takes a code once, again after 1.5 s, and another code at once', () => {
    const take = repeatFilter();
    expect([take('4006381333931', 0), take('4006381333931', 200), take('4006381333931', 1499)]).toEqual([true, false, false]);
    expect(take('4006381333931', 1500)).toBe(true);
    expect(take('96385074', 1600)).toBe(true);
    expect(take('', 5000)).toBe(false);
  });
});

describe('the software detector', () => {
  const detector = createSoftwareDetector();

  it('writes EAN-13 the standard way', () => {
    // Guards, then the left half of 4006381333931 in its L/G sets as the standard prints it.
    expect(ean13Modules('4006381333931')!.slice(0, 17)).toBe('10100011010100111');
    expect(ean13Modules('4006381333931')).toHaveLength(95);
    expect(ean13Modules('123')).toBeNull();
  });

  it('passes the self-test; a detector reading something else does not', async () => {
    expect(await passesSelfTest(detector)).toBe(true);
    expect(await passesSelfTest({ detect: async () => ({ code: '4006381333931', box: null }) })).toBe(false);
    expect(await passesSelfTest({ detect: async () => { throw new Error('broken'); } })).toBe(false);
  });

  it('reads an EAN-13 with a flat box over its bars', async () => {
    const frame = selfTestFrame('4006381333931');
    const found = await detector.detect(frame);
    expect(found?.code).toBe('4006381333931');
    expect(found!.box!.width).toBeGreaterThan(300);
    expect(found!.box!.height).toBeCloseTo(found!.box!.width / 3, 0);
  });

  it('reads a code standing upright and maps its box back onto the upright picture', async () => {
    const flat = selfTestFrame('4006381333931');
    // Turned a quarter: the bars now run across, as on a product lying on its side.
    const grey = turnQuarter(toGrey(flat), flat.width, flat.height);
    const upright = fromGrey(grey, flat.height, flat.width);
    const found = await detector.detect(upright);
    expect(found?.code).toBe('4006381333931');
    const box = found!.box!;
    expect(box.height).toBeGreaterThan(box.width);
    expect(box.x + box.width).toBeLessThanOrEqual(upright.width + 1);
    expect(box.y + box.height).toBeLessThanOrEqual(upright.height + 1);
  });

  it('reads a QR code drawn by another encoder', async () => {
    expect((await detector.detect(qrFrame('https://example.test/item/42')))?.code).toBe('https://example.test/item/42');
  });

  it('finds nothing on a blank frame', async () => {
    expect(await detector.detect(fromGrey(new Uint8ClampedArray(200 * 100).fill(255), 200, 100))).toBeNull();
  });
});
