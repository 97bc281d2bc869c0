// One screen action at a time: while a task of a runner runs, further runs of that runner return
// at once without running. The gate is a ref, so two taps in the same frame cannot both pass.
import { useCallback, useRef, useState } from 'react';

export type BusyRunner = {
  busy: string | null;
  run: <T>(key: string, task: () => Promise<T>) => Promise<T | undefined>;
};

export function useBusyRunner(): BusyRunner {
  const [busy, setBusy] = useState<string | null>(null);
  const gate = useRef(false);
  const run = useCallback(async <T,>(key: string, task: () => Promise<T>): Promise<T | undefined> => {
    if (gate.current) return undefined;
    gate.current = true;
    setBusy(key);
    try {
      return await task();
    } finally {
      gate.current = false;
      setBusy(null);
    }
  }, []);
  return { busy, run };
}
