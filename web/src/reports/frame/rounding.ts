// a ÷ b rounded to the nearest whole number, halves away from zero, in exact integer arithmetic.
export function roundedDiv(a: bigint, b: bigint): bigint {
  if (b === 0n) throw new RangeError('division by zero');
  const negative = a < 0n !== b < 0n;
  const n = a < 0n ? -a : a;
  const d = b < 0n ? -b : b;
  const q = (n * 2n + d) / (d * 2n);
  return negative ? -q : q;
}

export const roundedDivNumber = (a: number, b: number): number => Number(roundedDiv(BigInt(a), BigInt(b)));
