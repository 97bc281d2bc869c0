// Venue settings that several pieces of one screen follow, read once for all of them. While any of
// them is mounted the value is read when the first one mounts and again after every configuration
// change; a piece that mounts meanwhile (the payments' rows as an order is paid) draws the value
// held and asks nothing, where a read of its own would cost the frame it appears in. Once none is
// mounted the value is no longer followed, so the next first mount starts from `initial` and
// reads, as a piece with its own read did.
import { useSyncExternalStore } from 'react';

import { onEvent } from './client';

type Held<T> = { value: T; settled: boolean };

/** The hook of one held value: [value, whether the first read of this mounting has ended]. */
export function heldVenueSettings<T>(load: () => Promise<T>, initial: T): () => [T, boolean] {
  const fresh: Held<T> = { value: initial, settled: false };
  let held = fresh;
  // Each read's number: an answer to a read older than the last one asked is not drawn.
  let asked = 0;
  let stop: (() => void) | null = null;
  const listeners = new Set<() => void>();
  const set = (next: Held<T>) => {
    held = next;
    for (const listener of listeners) listener();
  };
  const read = () => {
    const mine = ++asked;
    load().then(
      (value) => mine === asked && set({ value, settled: true }),
      // A failed read keeps what is shown.
      () => mine === asked && set({ value: held.value, settled: true }),
    );
  };
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    if (listeners.size === 1) {
      read();
      stop = onEvent('config.updated', read, read);
    }
    return () => {
      listeners.delete(listener);
      if (listeners.size > 0) return;
      stop?.();
      stop = null;
      asked += 1;
      held = fresh;
    };
  };
  const snapshot = () => held;
  return () => {
    const { value, settled } = useSyncExternalStore(subscribe, snapshot);
    return [value, settled];
  };
}
