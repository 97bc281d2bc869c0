// Revoke and Remove take two presses: the first arms the button for 3 seconds, a second press
// at least 400 ms later carries the act out (the confirm button's times, confirm.ts). A double
// click is one press, so one hurried tap cannot revoke a till in service.
import { useEffect, useState } from 'react';

import { BOUNCE_MS, CONFIRM_MS } from './confirm';

/** What a press does, given when the button was armed (null when it is not). */
export function press(armedAt: number | null, now: number): { armedAt: number | null; act: boolean } {
  if (armedAt === null || now - armedAt >= CONFIRM_MS) return { armedAt: now, act: false };
  if (now - armedAt < BOUNCE_MS) return { armedAt, act: false };
  return { armedAt: null, act: true };
}

/** A two-press button's state: armed or not, and its press, which carries `onAct` out on the second. */
export function useTwoPress(onAct: () => void): { armed: boolean; onPress: () => void } {
  const [armedAt, setArmedAt] = useState<number | null>(null);
  useEffect(() => {
    if (armedAt === null) return;
    const timer = window.setTimeout(() => setArmedAt(null), CONFIRM_MS - (Date.now() - armedAt));
    return () => window.clearTimeout(timer);
  }, [armedAt]);
  const onPress = () => {
    const next = press(armedAt, Date.now());
    setArmedAt(next.armedAt);
    if (next.act) onAct();
  };
  return { armed: armedAt !== null, onPress };
}
