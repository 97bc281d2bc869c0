// A page-wide record that screens watch: read whole, heard on each change, changed a few members
// at a time. Listeners are called on a copy of their set, so one may leave while it is told.
export function recordStore<T extends object>(initial: T) {
  let current = initial;
  const listeners = new Set<() => void>();
  return {
    get: (): T => current,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set(patch: Partial<T>): void {
      current = { ...current, ...patch };
      for (const listener of [...listeners]) listener();
    },
  };
}
