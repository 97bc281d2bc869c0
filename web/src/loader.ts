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

/**
 * A loader for one screen: first read after the first paint, failures logged under `what`. The
 * loader is rebuilt only when `what` or one of `inputs` changes, never because `read` is a new
 * function: a screen may pass an inline read, which always runs with its latest closure.
 */
export function useLoader<T>(
  read: () => Promise<T>,
  what: string,
  inputs: readonly unknown[] = [],
): LoadState<T> & { reload: () => void } {
  const latestRead = useRef(read);
  latestRead.current = read;
  // A loader per mount: a disposed one never reads again, and development checks mount twice.
  const [loader, setLoader] = useState(() => createLoader(() => latestRead.current()));
  useEffect(() => {
    const mounted = createLoader(
      () => latestRead.current(),
      (text) => reportReadFailure(what, text),
    );
    setLoader(mounted);
    mounted.reload();
    return () => mounted.dispose();
    // The inputs are the loader's key by design; `read` is reached through the ref.
  }, [what, ...inputs]);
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
  inputs: readonly unknown[] = [],
): LoadState<T> & { reload: () => void } {
  const state = useLoader(read, what, inputs);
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
