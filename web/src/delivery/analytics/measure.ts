// A declared campaign measured against ordinary weeks (the back end counts it): sales a day on its
// days against the same weekdays one to four weeks before.

export const BASELINE_WEEKS = 4;

/** A change with its sign: "+", "−", or "±" when it shows as none. */
export function signed(value: number, decimals: number): string {
  const shown = value.toFixed(decimals).replace(/^-/, '');
  if (Number(shown) === 0) return `±${shown}`;
  return `${value > 0 ? '+' : '−'}${shown}`;
}
