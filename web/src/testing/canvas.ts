// A stand-in for the decoding and drawing a picked picture goes through (createImageBitmap and
// OffscreenCanvas, which the test environment lacks): a bitmap of the given size, and a canvas
// that notes its size, its white fills and the type it was encoded to. The encoded bytes depend
// only on what was drawn.
import { vi } from 'vitest';

export type Drawn = { width: number; height: number; fills: number; type: string };

export function standInCanvas(bitmap: { width: number; height: number }): Drawn {
  const drawn: Drawn = { width: 0, height: 0, fills: 0, type: '' };
  vi.stubGlobal('createImageBitmap', async () => ({ ...bitmap, close: () => undefined }));
  vi.stubGlobal('OffscreenCanvas', class {
    constructor(width: number, height: number) {
      drawn.width = width;
      drawn.height = height;
    }
    getContext() {
      return { set fillStyle(_: string) {}, fillRect: () => { drawn.fills += 1; }, drawImage: () => undefined };
    }
    async convertToBlob(options: { type: string }) {
      drawn.type = options.type;
      return new Blob([new Uint8Array([drawn.width & 0xff, drawn.height & 0xff, 7])]);
    }
  });
  return drawn;
}
