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
  initial?: T,
): Loader<T> {
  let state: LoadState<T> = initial === undefined
    ? { status: 'loading', error: null, stale: false, pending: true }
    : { status: 'ok', data: initial, error: null, stale: false, pending: false };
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
 * function: a screen may pass an inline read, which always runs with its latest closure. A screen
 * whose read was already answered before its mount hands that answer as `initial`: its first
 * render shows it and the mount reads nothing until `reload`.
 */
export function useLoader<T>(
  read: () => Promise<T>,
  what: string,
  inputs: readonly unknown[] = [],
  initial?: T,
): LoadState<T> & { reload: () => void } {
  const latestRead = useRef(read);
  latestRead.current = read;
  const report = (text: string) => reportReadFailure(what, text);
  // The answer handed in holds only for the inputs it was read for; once they change it is gone.
  const given = useRef(initial === undefined ? null : { data: initial, key: [what, ...inputs] });
  const kept = useRef(false);
  // A loader per mount: a disposed one never reads again, and development checks mount twice.
  const [loader, setLoader] = useState(() => createLoader(() => latestRead.current(), report, initial));
  useEffect(() => {
    const key = [what, ...inputs];
    const first = given.current !== null && given.current.key.length === key.length && given.current.key.every((v, i) => Object.is(v, key[i]))
      ? given.current.data : undefined;
    if (first === undefined) given.current = null;
    // The first mount keeps the loader its first render showed, so the handed answer costs no render.
    if (first !== undefined && !kept.current) {
      kept.current = true;
      return () => loader.dispose();
    }
    const mounted = createLoader(() => latestRead.current(), report, first);
    setLoader(mounted);
    if (first === undefined) mounted.reload();
    return () => mounted.dispose();
    // The inputs are the loader's key by design; `read` is reached through the ref.
  }, [what, ...inputs]);
  const state = useSyncExternalStore(
    (notify) => loader.subscribe(notify),
    () => loader.snapshot,
  );
  return { ...state, reload: loader.reload };
}

/**
 * A settings tab's reading as stored and the part of it being edited: each fresh read replaces
 * both, so what shows after a retry or a re-read is what is stored.
 */
export function useEditedRead<T, E>(read: () => Promise<T>, what: string, editOf: (loaded: T) => E) {
  const [saved, setSaved] = useState<T | null>(null);
  const [edited, setEdited] = useState<E | null>(null);
  const state = useLoaderInto(read, what, (loaded) => {
    setSaved(loaded);
    setEdited(editOf(loaded));
  });
  return { read: state, saved, setSaved, edited, setEdited };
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
