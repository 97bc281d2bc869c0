// The pictures through the image cache: which addresses may be fetched (the paired loopback back
// office's, https elsewhere) and what the readers answer without asking.
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { fetchable, imagesMany, imageThumb, setAllowedLocalOrigin, syncImages } from './images';

afterEach(() => {
  setAllowedLocalOrigin(null);
  setTransport(undefined);
  vi.unstubAllGlobals();
});

describe('fetchable addresses', () => {
  it.each([
    ['https://cdn.example/a.png', null, true],
    ['http://cdn.example/a.png', null, false],
    ['http://127.0.0.1:8123/pictures/a.png', 'http://127.0.0.1:8123', true],
    ['http://127.0.0.1:9999/pictures/a.png', 'http://127.0.0.1:8123', false],
    ['http://127.0.0.1:8123/pictures/a.png', null, false],
    ['ftp://cdn.example/a.png', null, false],
    ['local:abc', null, false],
  ])('%s with %s', (address, origin, yes) => {
    setAllowedLocalOrigin(origin);
    expect(fetchable(address)).toBe(yes);
  });

  it('a sync fetches from the paired loopback origin and refuses plain http elsewhere', async () => {
    setAllowedLocalOrigin('http://127.0.0.1:8123');
    const bridge = installStandIn({
      images_missing: (args) => args.urls as string[],
      images_fetch: (args) => (args.urls as string[]).map((url) => ({ url, stored: url })),
    });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const result = await syncImages(['http://127.0.0.1:8123/pictures/soup.png', 'http://cdn.example/bread.png']);
    expect(result.fetched).toBe(1);
    expect(result.failures).toEqual([{ url: 'http://cdn.example/bread.png', reason: 'not https' }]);
    expect(bridge.callsOf('images_fetch')).toEqual([{ urls: ['http://127.0.0.1:8123/pictures/soup.png'] }]);
  });
});

describe('reading cached pictures', () => {
  it('answers data: addresses itself, asks once for the rest, and leaves out what a failed read lost', async () => {
    const bridge = installStandIn({
      images_get: () => 'data:image/png;base64,AA==',
      images_get_many: (args) => (args.urls as string[]).filter((u) => u.includes('held')).map((u) => [u, 'data:image/png;base64,AQ==']),
    });
    expect(await imageThumb('data:image/png;base64,Zg==')).toBe('data:image/png;base64,Zg==');
    expect(await imageThumb('')).toBeNull();
    expect(await imageThumb('http://cdn.example/a.png')).toBeNull();
    expect(bridge.callsOf('images_get')).toEqual([]);
    expect(await imageThumb('https://cdn.example/a.png')).toBe('data:image/png;base64,AA==');
    const many = await imagesMany(['https://cdn.example/held.png', 'https://cdn.example/held.png', 'https://cdn.example/gone.png', 'data:x', '']);
    expect([...many]).toEqual([['data:x', 'data:x'], ['https://cdn.example/held.png', 'data:image/png;base64,AQ==']]);
    expect(bridge.callsOf('images_get_many')).toEqual([{ urls: ['https://cdn.example/held.png', 'https://cdn.example/gone.png'] }]);
    bridge.answer({ images_get_many: () => { throw { kind: 'internal', message: 'internal error' }; } });
    expect([...(await imagesMany(['https://cdn.example/held.png']))]).toEqual([]);
  });
});
