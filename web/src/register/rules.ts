// The register page's arithmetic: the drawer's difference at a close and what its result may say.

export type Difference = { state: 'balanced' } | { state: 'over' | 'short'; minor: number };

/** Counted less expected. */
export function overShort(countedMinor: number, expectedMinor: number): Difference {
  const difference = countedMinor - expectedMinor;
  if (difference === 0) return { state: 'balanced' };
  return { state: difference > 0 ? 'over' : 'short', minor: Math.abs(difference) };
}

/** What the close result may claim: only what happened. */
export function closeResultKeys(queued: boolean, zPrinted: boolean): string[] {
  if (queued && zPrinted) return ['corvanto.register.close_done_both'];
  const keys: string[] = [];
  if (queued) keys.push('corvanto.register.close_queued');
  keys.push(zPrinted ? 'corvanto.register.z_printing' : 'corvanto.register.z_not_printed');
  return keys;
}
