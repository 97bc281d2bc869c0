import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { setNetworkHooks } from './network';
import { MAX_PICTURE_BYTES, fetchPictures, fetchable, picturesVersion } from './fetch-pictures';

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
const MiB = 1024 * 1024;

let held: Set<string>;
let put: { url: string; contentType: string; base64: string }[];
let pruneKeep: string[][];
let fetched: string[];
let streamRead: number;

function answer(url: string): Response {
  const path = new URL(url).pathname;
  if (path.endsWith('.png')) return new Response(PNG, { headers: { 'content-type': 'image/png; charset=x' } });
  if (path === '/stream') {
    // Far more than the limit, with no declared length, read as it comes.
    let sent = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (sent >= 32 * MiB) return controller.close();
        sent += MiB;
        streamRead = sent;
        controller.enqueue(new Uint8Array(MiB));
      },
    });
    return new Response(body, { headers: { 'content-type': 'image/jpeg' } });
  }
  if (path === '/page') return new Response('<p>hi</p>', { headers: { 'content-type': 'text/html' } });
  return new Response('no', { status: 404, headers: { 'content-type': 'text/plain' } });
}

beforeEach(() => {
  held = new Set(['https://cdn.example/old.png', 'https://cdn.example/kept.png']);
  put = [];
  pruneKeep = [];
  fetched = [];
  streamRead = 0;
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  setTransport(async (cmd, args) => {
    if (cmd === 'plugin:log|log') return null;
    if (cmd === 'images_missing') return (args.urls as string[]).filter((url) => !held.has(url));
    if (cmd === 'images_put') {
      put.push(args as never);
      held.add(String(args.url));
      return null;
    }
    if (cmd === 'images_prune') {
      const keep = args.keep as string[];
      pruneKeep.push(keep);
      const gone = [...held].filter((url) => !keep.includes(url));
      for (const url of gone) held.delete(url);
      return gone.length;
    }
    throw new Error(`unexpected ${cmd}`);
  });
  setNetworkHooks({
    fetch: async (input) => {
      fetched.push(String(input));
      return answer(String(input));
    },
  });
});

afterEach(() => {
  setTransport(undefined);
  setNetworkHooks();
});

describe('fetchPictures', () => {
  const urls = [
    'https://cdn.example/a.png',
    'https://cdn.example/kept.png',
    'http://example.com/a.png',
    'http://example.com/a.png',
    'https://cdn.example/stream',
    'https://cdn.example/page',
    'https://cdn.example/missing',
  ];

  it('fetches the missing ones, each checked, and reports every failure once', async () => {
    const progress: [number, number][] = [];
    const before = picturesVersion();
    const result = await fetchPictures(urls, { onProgress: (done, total) => progress.push([done, total]) });
    expect(result.fetched).toBe(1);
    expect(result.failed).toBe(4);
    expect(result.failures).toEqual([
      { url: 'http://example.com/a.png', reason: 'not https' },
      { url: 'https://cdn.example/stream', reason: 'too large' },
      { url: 'https://cdn.example/page', reason: 'not an image' },
      { url: 'https://cdn.example/missing', reason: 'HTTP 404' },
    ]);
    // Held pictures and plain http are never fetched; the stream is cut just past the limit.
    expect(fetched).not.toContain('https://cdn.example/kept.png');
    expect(fetched.some((u) => u.startsWith('http:'))).toBe(false);
    expect(streamRead).toBeGreaterThan(MAX_PICTURE_BYTES);
    expect(streamRead).toBeLessThanOrEqual(MAX_PICTURE_BYTES + 2 * MiB);
    expect(put).toEqual([{ url: 'https://cdn.example/a.png', contentType: 'image/png', base64: btoa(String.fromCharCode(...PNG)) }]);
    expect(progress).toEqual([[1, 4], [2, 4], [3, 4], [4, 4]]);
    expect(result.pruned).toBe(0);
    expect(picturesVersion()).toBe(before + 1);
  });

  it('prunes what is not wanted and counts it; an empty list prunes nothing', async () => {
    const result = await fetchPictures(urls, { prune: true });
    expect(result.pruned).toBe(1);
    expect(held.has('https://cdn.example/old.png')).toBe(false);
    expect(pruneKeep[0]).not.toContain('http://example.com/a.png');

    const empty = await fetchPictures(['http://example.com/only.png'], { prune: true });
    expect(empty.pruned).toBe(0);
    expect(pruneKeep.length).toBe(1);
  });

  it('moves the counter only when something was fetched', async () => {
    const before = picturesVersion();
    await fetchPictures(['https://cdn.example/kept.png', 'https://cdn.example/page']);
    expect(picturesVersion()).toBe(before);
  });

  it('fails a declared length over the limit without reading, and a refused store', async () => {
    setNetworkHooks({
      fetch: async () =>
        new Response('x', { headers: { 'content-type': 'image/png', 'content-length': String(MAX_PICTURE_BYTES + 1) } }),
    });
    expect((await fetchPictures(['https://cdn.example/big.png'])).failures).toEqual([
      { url: 'https://cdn.example/big.png', reason: 'too large' },
    ]);
    setNetworkHooks({ fetch: async () => answer('https://cdn.example/a.png') });
    setTransport(async (cmd, args) => {
      if (cmd === 'images_missing') return args.urls;
      if (cmd === 'images_put') throw { kind: 'rejected', rejection: { code: 'x', message: 'too big' } };
      return null;
    });
    expect((await fetchPictures(['https://cdn.example/a.png'])).failures).toEqual([
      { url: 'https://cdn.example/a.png', reason: 'could not be stored' },
    ]);
  });
});

describe('fetchable', () => {
  it.each([
    ['https://cdn.example/a.png', undefined, true],
    ['http://cdn.example/a.png', 'http://localhost:5173', false],
    ['http://localhost:5173/a.png', 'http://localhost:5173', true],
    ['http://localhost:5173/a.png', undefined, false],
    ['http://localhost:8080/a.png', 'http://localhost:5173', false],
    ['ftp://cdn.example/a.png', undefined, false],
  ])('%s with the local origin %s: %s', (url, local, allowed) => {
    expect(fetchable(url, local)).toBe(allowed);
  });
});
