import { afterEach, expect, it, vi } from 'vitest';

import { setTransport } from '../../ipc';
import { SKIN_ORIGIN } from '../../platform/skin-origin';
import { FONT_ORIGIN } from '../../platform/uploads';
import { installStandIn } from '../../testing/bridge';
import { standInCanvas } from '../../testing/canvas';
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
  const drawn = standInCanvas({ width: 4096, height: 1024 });
  const bridge = installStandIn({ images_put: () => null });
  const url = await addPicture(new File([new Uint8Array([9])], 'photo', { type }));
  expect(url).toMatch(new RegExp(`^${GALLERY_ORIGIN.replace(/\./g, '\\.')}/[0-9a-f]{64}\\.${extension}$`));
  expect([drawn.width, drawn.height, drawn.type, drawn.fills]).toEqual([2048, 512, stored, fills]);
  expect(bridge.callsOf('images_put')).toEqual([{ url, contentType: stored, base64: 'AAAH' }]);
});
