import { describe, expect, it } from 'vitest';

import { joinBytes, readUpTo } from './bytes';

function streamOf(chunks: number[][]): { body: ReadableStream<Uint8Array>; cancelled: () => boolean; pulled: () => number } {
  let next = 0;
  let cancelled = false;
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (next === chunks.length) controller.close();
      else controller.enqueue(new Uint8Array(chunks[next++]!));
    },
    cancel() {
      cancelled = true;
    },
  }, { highWaterMark: 0 });
  return { body, cancelled: () => cancelled, pulled: () => next };
}

describe('reading a body up to a limit', () => {
  it.each([
    { chunks: [[1, 2], [3], [4, 5]], limit: 5, read: [1, 2, 3, 4, 5] },
    { chunks: [[1, 2], [3], [4, 5]], limit: 4, read: null },
    { chunks: [], limit: 0, read: [] },
    { chunks: [[7]], limit: 0, read: null },
  ])('$chunks within $limit reads $read', async ({ chunks, limit, read }) => {
    const { body, cancelled } = streamOf(chunks);
    const got = await readUpTo(body, limit);
    expect(got === null ? null : [...got]).toEqual(read);
    expect(cancelled()).toBe(read === null);
  });

  it('stops at the chunk that passes the limit', async () => {
    const { body, pulled } = streamOf([[1, 2, 3], [4, 5, 6], [7], [8]]);
    expect(await readUpTo(body, 4)).toBeNull();
    expect(pulled()).toBe(2);
  });

  it('joins chunks in their order', () => {
    expect([...joinBytes([new Uint8Array([1]), new Uint8Array([]), new Uint8Array([2, 3])])]).toEqual([1, 2, 3]);
  });
});
