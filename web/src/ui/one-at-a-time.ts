// A tab's long actions (a backup, a rebuild) one at a time: `busy` while one runs, and a tap
// meanwhile does nothing.
import { useState } from 'react';

export function useOneAtATime(): { busy: boolean; run: (act: () => Promise<void>) => void } {
  const [busy, setBusy] = useState(false);
  const run = (act: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    void act().finally(() => setBusy(false));
  };
  return { busy, run };
}
