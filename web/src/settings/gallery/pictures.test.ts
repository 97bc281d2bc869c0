import { afterEach, expect, it, vi } from 'vitest';

import { setTransport } from '../../ipc';
import { SKIN_ORIGIN } from '../../kiosk/skins/origin';
import { FONT_ORIGIN } from '../../platform/uploads';
import { installStandIn } from '../../testing/bridge';
import { addPicture, GALLERY_ORIGIN, heldPictures } from './pictures';

afterEach(() => {
  setTransport(undefined);
  vi.unstubAllGlobals();
});

it('does not list kiosk skins’ files or kept fonts among the pictures to choose', async () => {
  installStandIn({ images_list: () => [{ url: 'https://x.test/a.png' }, { url: `${SKIN_ORIGIN}/${'a'.repeat(64)}/media/bg.png` },
                                       { url: `${FONT_ORIGIN}/${'b'.repeat(64)}.woff2` }] });
  expect(await heldPictures()).toEqual(['https://x.test/a.png']);
});

it.each([
  ['image/jpeg', 'image/jpeg', 'jpg', 1],
  ['image/png', 'image/png', 'png', 0],
  ['image/webp', 'image/png', 'png', 0],
])('a %s picked is held re-encoded as %s under the gallery origin, within 2048 px', async (type, stored, extension, fills) => {
  const drawn = { width: 0, height: 0, fills: 0, type: '' };
  vi.stubGlobal('createImageBitmap', async () => ({ width: 4096, height: 1024, close: () => undefined }));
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
      return new Blob([new Uint8Array([1, 2, 3])]);
    }
  });
  const bridge = installStandIn({ images_put: () => null });
  const url = await addPicture(new File([new Uint8Array([9])], 'photo', { type }));
  expect(url).toMatch(new RegExp(`^${GALLERY_ORIGIN.replace(/\./g, '\\.')}/[0-9a-f]{64}\\.${extension}$`));
  expect([drawn.width, drawn.height, drawn.type, drawn.fills]).toEqual([2048, 512, stored, fills]);
  expect(bridge.callsOf('images_put')).toEqual([{ url, contentType: stored, base64: 'AQID' }]);
});
