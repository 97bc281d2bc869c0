import { execFileSync } from 'node:child_process';
import { beforeAll, describe, expect, it } from 'vitest';
import { labelPicture } from './pictures';

type Decoded = { width: number; height: number; palette: number[][]; rows: number[][] };
// The PNGs as another reader sees them: Python's zlib and struct, no image library of ours. All of
// a file's pictures in one run of Python (a run each was most of the file's time).
function decodeAll(pngs: Uint8Array[]): Decoded[] {
  const script = `
import base64, json, struct, sys, zlib
def decode(data):
  assert data[:8] == b'\\x89PNG\\r\\n\\x1a\\n'
  at, chunks = 8, {}
  while at < len(data):
    n, = struct.unpack('>I', data[at:at + 4]); kind = data[at + 4:at + 8]; body = data[at + 8:at + 8 + n]
    assert zlib.crc32(kind + body) == struct.unpack('>I', data[at + 8 + n:at + 12 + n])[0]
    chunks.setdefault(kind, b''); chunks[kind] += body; at += 12 + n
  w, h, depth, kind = struct.unpack('>IIBB', chunks[b'IHDR'][:10])
  assert depth == 8 and kind == 3
  raw = zlib.decompress(chunks[b'IDAT'])
  rows = [list(raw[y * (w + 1) + 1:(y + 1) * (w + 1)]) for y in range(h)]
  assert all(raw[y * (w + 1)] == 0 for y in range(h))
  plte = chunks[b'PLTE']
  return {'width': w, 'height': h, 'palette': [list(plte[i:i + 3]) for i in range(0, len(plte), 3)], 'rows': rows}
print(json.dumps([decode(base64.b64decode(p)) for p in json.loads(sys.stdin.read())]))
`;
  return JSON.parse(execFileSync('python3', ['-c', script], { input: JSON.stringify(pngs.map((png) => Buffer.from(png).toString('base64'))) }).toString());
}

// A drawing of w × h: white, with a reddish dot at (x, y) and a grey one beside it.
function drawing(w: number, h: number, dot: [number, number]): Uint8ClampedArray {
  const pixels = new Uint8ClampedArray(w * h * 4).fill(255);
  const paint = (x: number, y: number, rgb: number[]) => pixels.set([...rgb, 255], (y * w + x) * 4);
  paint(dot[0], dot[1], [200, 30, 40]);
  paint(dot[0] + 1, dot[1], [90, 90, 90]);
  return pixels;
}

describe('a label picture', () => {
  // Each case's pictures are made here and read back together.
  const inks = ['black', 'white', 'red'] as const;
  let read: Record<'full' | 'mono' | 'clockwise' | 'anticlockwise' | 'inverted', Decoded>;
  beforeAll(() => {
    const made = {
      full: labelPicture(drawing(296, 128, [10, 5]), { width: 296, height: 128 }, [...inks], 'none', false),
      // Without red among the inks, the reddish dot takes the nearest of black and white.
      mono: labelPicture(drawing(296, 128, [10, 5]), { width: 296, height: 128 }, ['black', 'white'], 'none', false),
      // The drawing area of a turned 296 × 128 label is 128 × 296; the dot sits at (10, 5) of it.
      clockwise: labelPicture(drawing(128, 296, [10, 5]), { width: 128, height: 296 }, [...inks], 'clockwise', false),
      anticlockwise: labelPicture(drawing(128, 296, [10, 5]), { width: 128, height: 296 }, [...inks], 'anticlockwise', false),
      inverted: labelPicture(drawing(8, 4, [1, 1]), { width: 8, height: 4 }, ['black', 'white'], 'none', true),
    };
    const decoded = decodeAll(Object.values(made));
    read = Object.fromEntries(Object.keys(made).map((name, n) => [name, decoded[n]!])) as typeof read;
  });

  it("has the model's size and only its inks", () => {
    const { full, mono } = read;
    expect([full.width, full.height]).toEqual([296, 128]);
    expect(full.palette).toEqual([[0, 0, 0], [255, 255, 255], [255, 0, 0]]);
    expect(new Set(full.rows.flat())).toEqual(new Set([0, 1, 2]));
    expect([full.rows[5]?.[10], full.rows[5]?.[11], full.rows[0]?.[0]]).toEqual([2, 0, 1]);
    expect(mono.rows[5]?.[10]).toBe(0);
  });

  it.each([
    // Turned back against the label's turn: a clockwise label's drawing is turned anticlockwise.
    ['clockwise', [5, 117]],
    ['anticlockwise', [290, 10]],
  ] as const)('drawn upright for a label turned %s, comes back at its size with the dot turned', (turn, spot) => {
    const turned = read[turn];
    expect([turned.width, turned.height]).toEqual([296, 128]);
    const red: number[][] = [];
    turned.rows.forEach((row, y) => row.forEach((ink, x) => ink === 2 && red.push([x, y])));
    expect(red).toEqual([[...spot]]);
  });

  it('inverts when asked', () => {
    expect(read.inverted.rows[0]?.[0]).toBe(0);
  });
});
