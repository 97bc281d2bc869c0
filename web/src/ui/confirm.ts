// A button that asks for a second tap before it acts: the first tap arms it (for 3 s, the caller's
// timer), and a second within 400 ms of the first is taken for a bounce of the same finger.
import { useEffect, useState } from 'react';

export const CONFIRM_MS = 3000;
export const BOUNCE_MS = 400;

export function confirmTap(armedAt: number | null, now: number): 'arm' | 'ignore' | 'fire' {
  if (armedAt === null) return 'arm';
  return now - armedAt < BOUNCE_MS ? 'ignore' : 'fire';
}

/** A confirm button's state: armed or not, and its tap, which carries `onConfirm` out on the second. */
export function useConfirmTap(onConfirm: () => void): { armed: boolean; tap: () => void } {
  const [armedAt, setArmedAt] = useState<number | null>(null);
  useEffect(() => {
    if (armedAt === null) return;
    const timer = window.setTimeout(() => setArmedAt(null), CONFIRM_MS);
    return () => window.clearTimeout(timer);
  }, [armedAt]);
  const tap = () => {
    const now = Date.now();
    const next = confirmTap(armedAt, now);
    if (next === 'arm') setArmedAt(now);
    else if (next === 'fire') {
      setArmedAt(null);
      onConfirm();
    }
  };
  return { armed: armedAt !== null, tap };
}
