import { afterEach, expect, it } from 'vitest';

import { setTransport } from '../../ipc';
import { SKIN_ORIGIN } from '../../kiosk/skins/origin';
import { installStandIn } from '../../testing/bridge';
import { heldPictures } from './pictures';

afterEach(() => setTransport(undefined));

it('does not list kiosk skins’ files among the pictures to choose', async () => {
  installStandIn({ images_list: () => [{ url: 'https://x.test/a.png' }, { url: `${SKIN_ORIGIN}/${'a'.repeat(64)}/media/bg.png` }] });
  expect(await heldPictures()).toEqual(['https://x.test/a.png']);
});
