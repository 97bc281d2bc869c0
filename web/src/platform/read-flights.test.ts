import { describe, expect, it } from 'vitest';

import { foldedReads } from './read-flights';

// A read that waits until the test lets it finish; the log says when each began and ended.
function gatedReads() {
  const log: string[] = [];
  const gates: (() => void)[] = [];
  const read = (key: string) =>
    new Promise<void>((resolve) => {
      const n = log.filter((e) => e.startsWith('begin')).length + 1;
      log.push(`begin ${key}${n}`);
      gates.push(() => {
        log.push(`end ${key}${n}`);
        resolve();
      });
    });
  const release = async () => {
    gates.shift()?.();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { log, read, release };
}

describe('folded reads', () => {
  it('folds a burst into the running read and one after it, which every late caller waits for', async () => {
    const { log, read, release } = gatedReads();
    const refresh = foldedReads(read);
    const settled: string[] = [];
    void refresh('a').then(() => settled.push('first'));
    void refresh('a').then(() => settled.push('second'));
    void refresh('a').then(() => settled.push('third'));
    await release();
    // The first caller's read is done; the later two asked while it ran, so they wait for the next.
    expect(settled).toEqual(['first']);
    expect(log).toEqual(['begin a1', 'end a1', 'begin a2']);
    await release();
    expect(settled).toEqual(['first', 'second', 'third']);
    expect(log).toEqual(['begin a1', 'end a1', 'begin a2', 'end a2']);
  });

  it('reads other keys on their own, and starts afresh once nothing runs', async () => {
    const { log, read, release } = gatedReads();
    const refresh = foldedReads(read);
    void refresh('a');
    void refresh('b');
    expect(log).toEqual(['begin a1', 'begin b2']);
    await release();
    await release();
    void refresh('a');
    expect(log[log.length - 1]).toBe('begin a3');
  });

  it('a failed read still lets the callers behind it go on', async () => {
    const refresh = foldedReads(() => Promise.reject(new Error('gone')));
    await expect(Promise.all([refresh('a'), refresh('a')])).resolves.toEqual([undefined, undefined]);
  });
});
