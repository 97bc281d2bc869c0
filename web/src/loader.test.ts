import { describe, expect, it } from 'vitest';

import { createLoader, type LoadState } from './loader';

// A read the test answers by hand, in any order.
function manualReads<T>() {
  const pending: Array<{ resolve: (v: T) => void; reject: (e: unknown) => void }> = [];
  const read = () => new Promise<T>((resolve, reject) => pending.push({ resolve, reject }));
  const call = (n: number) => {
    const entry = pending[n];
    if (!entry) throw new Error(`read ${n} was never made`);
    return entry;
  };
  return { read, pending, call };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('createLoader', () => {
  it('starts loading and publishes the data', async () => {
    const { read, call } = manualReads<number>();
    const loader = createLoader(read);
    expect(loader.snapshot).toEqual({ status: 'loading', error: null, stale: false, pending: true });
    loader.reload();
    call(0).resolve(7);
    await settle();
    expect(loader.snapshot).toEqual({ status: 'ok', data: 7, error: null, stale: false, pending: false });
  });

  it('keeps the last good data when a refresh fails, and fails outright without any', async () => {
    const { read, call } = manualReads<string>();
    const failures: string[] = [];
    const loader = createLoader(read, (text) => failures.push(text));
    const seen: Array<LoadState<string>> = [];
    loader.subscribe((s) => seen.push(s));
    loader.reload();
    call(0).reject(new Error('offline'));
    await settle();
    expect(loader.snapshot).toEqual({ status: 'failed', error: 'offline', stale: false, pending: false });
    loader.reload();
    call(1).resolve('menu');
    await settle();
    loader.reload();
    expect(loader.snapshot.pending).toBe(true);
    call(2).reject({ kind: 'internal', message: 'internal error' });
    await settle();
    expect(loader.snapshot).toEqual({ status: 'ok', data: 'menu', error: 'internal error', stale: true, pending: false });
    expect(failures).toEqual(['offline', 'internal error']);
    expect(seen.length).toBeGreaterThan(3);
  });

  it('lets only the newest read publish', async () => {
    const { read, call } = manualReads<string>();
    const loader = createLoader(read);
    loader.reload();
    loader.reload();
    call(1).resolve('second');
    await settle();
    call(0).resolve('first');
    await settle();
    expect(loader.snapshot.data).toBe('second');
  });

  it('does nothing once disposed', async () => {
    const { read, pending, call } = manualReads<string>();
    const loader = createLoader(read);
    const seen: Array<LoadState<string>> = [];
    loader.subscribe((s) => seen.push(s));
    loader.reload();
    loader.dispose();
    call(0).resolve('late');
    loader.reload();
    await settle();
    expect(pending.length).toBe(1);
    expect(loader.snapshot.status).toBe('loading');
    expect(seen).toEqual([]);
  });
});
