// Uploaded pictures and fonts, named by their digest so that uploading one twice keeps one: a
// picture scaled and encoded first, a font kept as it is by its extension.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { standInCanvas, type Drawn } from '../testing/canvas';
import { FONT_ORIGIN, storeResizedImage, storeUploadedFont } from './uploads';

afterEach(() => {
  setTransport(undefined);
  vi.unstubAllGlobals();
});

describe('a picked picture', () => {
  let drawn: Drawn;
  beforeEach(() => {
    drawn = standInCanvas({ width: 1200, height: 600 });
  });

  it('is scaled to fit, named by the digest of its bytes, and the same picture picked twice is one', async () => {
    const cache = new Map<string, string>();
    installStandIn({ images_put: (args) => { cache.set(String(args.url), String(args.base64)); return null; } });
    const options = { maxWidth: 400, maxHeight: 400, mime: 'image/png' as const, background: 'transparent' as const, host: 'https://pictures.local' };
    const first = await storeResizedImage(new Blob(['a']), options);
    const again = await storeResizedImage(new Blob(['a']), options);
    expect([drawn.width, drawn.height, drawn.fills]).toEqual([400, 200, 0]);
    expect(first).toMatch(/^https:\/\/pictures\.local\/[0-9a-f]{64}\.png$/);
    expect(again).toBe(first);
    expect([...cache.keys()]).toEqual([first]);
    // A JPEG has no transparency: white goes under it.
    expect(await storeResizedImage(new Blob(['a']), { ...options, mime: 'image/jpeg' })).toMatch(/\.jpg$/);
    expect(drawn.fills).toBe(1);
  });

  it('fails when the cache refuses it', async () => {
    installStandIn({ images_put: () => { throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'no' } }; } });
    await expect(storeResizedImage(new Blob(['a']), { maxWidth: 10, maxHeight: 10, mime: 'image/png', host: 'h' })).rejects.toThrow('Could not store the image');
  });
});

describe('an uploaded font', () => {
  const sha = async (bytes: Uint8Array) =>
    [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].map((b) => b.toString(16).padStart(2, '0')).join('');

  it('is kept under the made-up origin by its digest and extension, with its type', async () => {
    const bridge = installStandIn({ images_put: () => null });
    const bytes = new Uint8Array([0x77, 0x4f, 0x46, 0x32, 1, 2, 3]);
    const kept = await storeUploadedFont(new File([bytes], 'Brand Sans.Bold.WOFF2'));
    expect(kept).toEqual({ url: `${FONT_ORIGIN}/${await sha(bytes)}.woff2`, name: 'Brand Sans.Bold' });
    expect(bridge.callsOf('images_put')).toEqual([{ url: kept.url, contentType: 'font/woff2', base64: 'd09GMgECAw==' }]);
    expect((await storeUploadedFont(new File([bytes], 'other.woff2'))).url).toBe(kept.url);
    expect((await storeUploadedFont(new File([bytes], 'a.otf'))).url).toMatch(/\.otf$/);
    expect(bridge.callsOf('images_put').map((a) => a.contentType)).toEqual(['font/woff2', 'font/woff2', 'font/otf']);
  });

  it.each(['logo.png', 'woff2', '.ttf', 'font.ttf.zip', 'noextension'])('refuses %s as not a font, storing nothing', async (name) => {
    const bridge = installStandIn({ images_put: () => null });
    await expect(storeUploadedFont(new File([new Uint8Array([1])], name))).rejects.toThrow('not a font file');
    expect(bridge.callsOf('images_put')).toEqual([]);
  });

  it('fails with the command\'s own message, or as not kept when refused', async () => {
    installStandIn({ images_put: () => { throw { kind: 'internal', message: 'master-only operation' }; } });
    await expect(storeUploadedFont(new File([new Uint8Array([1])], 'a.ttf'))).rejects.toThrow('master-only operation');
    installStandIn({ images_put: () => { throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'no' } }; } });
    await expect(storeUploadedFont(new File([new Uint8Array([1])], 'a.ttf'))).rejects.toThrow('the font could not be kept');
  });
});
