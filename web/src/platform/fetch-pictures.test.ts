import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { FETCH_BATCH, fetchPictures, fetchable, picturesVersion } from './fetch-pictures';

type Told = { url: string; stored?: string | null; error?: string | null };

let held: Set<string>;
let asked: string[][];
let pruneKeep: string[][];
// What the back end answers for one address it was asked to fetch.
let backEnd: (url: string) => Told | undefined;

function told(url: string): Told {
  const path = new URL(url).pathname;
  if (path.endsWith('.png')) return { url, stored: url };
  if (path === '/page') return { url, error: 'not an image' };
  return { url, error: 'HTTP 404' };
}

beforeEach(() => {
  held = new Set(['https://cdn.example/old.png', 'https://cdn.example/kept.png']);
  asked = [];
  pruneKeep = [];
  backEnd = told;
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  setTransport(async (cmd, args) => {
    if (cmd === 'plugin:log|log') return null;
    if (cmd === 'images_missing') return (args.urls as string[]).filter((url) => !held.has(url));
    if (cmd === 'images_fetch') {
      const urls = args.urls as string[];
      asked.push(urls);
      return urls.flatMap((url) => {
        const one = backEnd(url);
        if (one?.stored) held.add(url);
        return one ? [one] : [];
      });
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
});

afterEach(() => setTransport(undefined));

describe('fetchPictures', () => {
  const urls = [
    'https://cdn.example/a.png',
    'https://cdn.example/kept.png',
    'http://example.com/a.png',
    'http://example.com/a.png',
    'https://cdn.example/page',
    'https://cdn.example/missing',
  ];

  it('asks the back end for the missing ones only and reports every failure once', async () => {
    const before = picturesVersion();
    const result = await fetchPictures(urls);
    expect(asked).toEqual([['https://cdn.example/a.png', 'https://cdn.example/page', 'https://cdn.example/missing']]);
    expect(result).toEqual({
      fetched: 1, failed: 3, pruned: 0, failures: [
        { url: 'http://example.com/a.png', reason: 'not https' },
        { url: 'https://cdn.example/page', reason: 'not an image' },
        { url: 'https://cdn.example/missing', reason: 'HTTP 404' },
      ],
    });
    expect(picturesVersion()).toBe(before + 1);
  });

  it('asks in batches, the progress moving after each', async () => {
    const many = Array.from({ length: FETCH_BATCH + 5 }, (_, i) => `https://cdn.example/${i}.png`);
    const progress: [number, number][] = [];
    const result = await fetchPictures(many, { onProgress: (done, total) => progress.push([done, total]) });
    expect(asked).toEqual([many.slice(0, FETCH_BATCH), many.slice(FETCH_BATCH)]);
    expect(progress).toEqual([[FETCH_BATCH, many.length], [many.length, many.length]]);
    expect(result.fetched).toBe(many.length);
  });

  it('counts a picture fetched only where the back end names its stored key', async () => {
    backEnd = (url) => (url.includes('gone') ? undefined : url.includes('bare') ? { url } : told(url));
    const result = await fetchPictures(['https://cdn.example/gone.png', 'https://cdn.example/bare.png', 'https://cdn.example/b.png']);
    expect(result.fetched).toBe(1);
    expect(result.failures).toEqual([
      { url: 'https://cdn.example/gone.png', reason: 'network error' },
      { url: 'https://cdn.example/bare.png', reason: 'network error' },
    ]);
  });

  it('fails each picture of a refused batch with the refusal', async () => {
    setTransport(async (cmd, args) => {
      if (cmd === 'images_missing') return args.urls;
      if (cmd === 'images_fetch') {
        throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'changing the pictures needs someone who may catalog.write' } };
      }
      return null;
    });
    const before = picturesVersion();
    const result = await fetchPictures(['https://cdn.example/a.png', 'https://cdn.example/b.png']);
    expect(result.fetched).toBe(0);
    expect(result.failures.map((f) => f.reason)).toEqual(Array(2).fill('changing the pictures needs someone who may catalog.write'));
    expect(picturesVersion()).toBe(before);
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
