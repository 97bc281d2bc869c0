import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { labelPicture } from './pictures';

// The PNG as another reader sees it: Python's zlib and struct, no image library of ours.
function decode(png: Uint8Array): { width: number; height: number; palette: number[][]; rows: number[][] } {
  const script = `
import json, struct, sys, zlib
data = sys.stdin.buffer.read()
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
print(json.dumps({'width': w, 'height': h, 'palette': [list(plte[i:i + 3]) for i in range(0, len(plte), 3)], 'rows': rows}))
`;
  return JSON.parse(execFileSync('python3', ['-c', script], { input: Buffer.from(png) }).toString());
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
  it("has the model's size and only its inks", () => {
    const png = labelPicture(drawing(296, 128, [10, 5]), { width: 296, height: 128 }, ['black', 'white', 'red'], 'none', false);
    const read = decode(png);
    expect([read.width, read.height]).toEqual([296, 128]);
    expect(read.palette).toEqual([[0, 0, 0], [255, 255, 255], [255, 0, 0]]);
    expect(new Set(read.rows.flat())).toEqual(new Set([0, 1, 2]));
    expect([read.rows[5]?.[10], read.rows[5]?.[11], read.rows[0]?.[0]]).toEqual([2, 0, 1]);
    // Without red among the inks, the reddish dot takes the nearest of black and white.
    const mono = decode(labelPicture(drawing(296, 128, [10, 5]), { width: 296, height: 128 }, ['black', 'white'], 'none', false));
    expect(mono.rows[5]?.[10]).toBe(0);
  });

  it.each([
    // Turned back against the label's turn: a clockwise label's drawing is turned anticlockwise.
    ['clockwise', [5, 117]],
    ['anticlockwise', [290, 10]],
  ] as const)('drawn upright for a label turned %s, comes back at its size with the dot turned', (turn, spot) => {
    // The drawing area of a turned 296 × 128 label is 128 × 296; the dot sits at (10, 5) of it.
    const png = labelPicture(drawing(128, 296, [10, 5]), { width: 128, height: 296 }, ['black', 'white', 'red'], turn, false);
    const read = decode(png);
    expect([read.width, read.height]).toEqual([296, 128]);
    const red: number[][] = [];
    read.rows.forEach((row, y) => row.forEach((ink, x) => ink === 2 && red.push([x, y])));
    expect(red).toEqual([[...spot]]);
  });

  it('inverts when asked', () => {
    const read = decode(labelPicture(drawing(8, 4, [1, 1]), { width: 8, height: 4 }, ['black', 'white'], 'none', true));
    expect(read.rows[0]?.[0]).toBe(0);
  });
});
