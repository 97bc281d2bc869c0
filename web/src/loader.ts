// The loading pattern of every screen: keep the last good data when a refresh fails, and let only
// the newest read publish.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';

import { errorText, reportReadFailure } from './logger';

export type LoadState<T> = {
  status: 'loading' | 'ok' | 'failed';
  data?: T;
  error: string | null;
  stale: boolean;
  pending: boolean;
};

export type Loader<T> = {
  readonly snapshot: LoadState<T>;
  subscribe(listener: (state: LoadState<T>) => void): () => void;
  dispose(): void;
  reload(): void;
};

export function createLoader<T>(
  read: () => Promise<T>,
  onFailure?: (text: string, failure: unknown) => void,
): Loader<T> {
  let state: LoadState<T> = { status: 'loading', error: null, stale: false, pending: true };
  let listeners = new Set<(state: LoadState<T>) => void>();
  let disposed = false;
  let latest = 0;

  const publish = (next: LoadState<T>) => {
    state = next;
    for (const listener of [...listeners]) listener(next);
  };

  return {
    get snapshot() {
      return state;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose() {
      disposed = true;
      listeners = new Set();
    },
    reload() {
      if (disposed) return;
      const number = ++latest;
      if (!state.pending) publish({ ...state, pending: true });
      read().then(
        (data) => {
          if (disposed || number !== latest) return;
          publish({ status: 'ok', data, error: null, stale: false, pending: false });
        },
        (failure: unknown) => {
          if (disposed || number !== latest) return;
          const text = errorText(failure);
          onFailure?.(text, failure);
          publish(
            state.status === 'ok'
              ? { status: 'ok', data: state.data, error: text, stale: true, pending: false }
              : { status: 'failed', error: text, stale: false, pending: false },
          );
        },
      );
    },
  };
}

/** A loader for one screen: first read after the first paint, failures logged under `what`. */
export function useLoader<T>(
  read: () => Promise<T>,
  what: string,
): LoadState<T> & { reload: () => void } {
  // A loader per mount: a disposed one never reads again, and development checks mount twice.
  const [loader, setLoader] = useState(() => createLoader(read));
  useEffect(() => {
    const mounted = createLoader(read, (text) => reportReadFailure(what, text));
    setLoader(mounted);
    mounted.reload();
    return () => mounted.dispose();
  }, [read, what]);
  const state = useSyncExternalStore(
    (notify) => loader.subscribe(notify),
    () => loader.snapshot,
  );
  return { ...state, reload: loader.reload };
}

/** As useLoader, and hands every newly loaded value to `receive` once. */
export function useLoaderInto<T>(
  read: () => Promise<T>,
  what: string,
  receive: (data: T) => void,
): LoadState<T> & { reload: () => void } {
  const state = useLoader(read, what);
  const handed = useRef<T | undefined>(undefined);
  const receiver = useRef(receive);
  receiver.current = receive;
  useEffect(() => {
    if (state.status !== 'ok' || state.stale || state.data === undefined || handed.current === state.data) return;
    handed.current = state.data;
    receiver.current(state.data);
  }, [state.status, state.stale, state.data]);
  return state;
}
