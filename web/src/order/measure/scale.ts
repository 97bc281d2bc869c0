// Scale readings in the product's unit. Only exact conversions give an amount: a reading that
// would need rounding to thousandths of the product's unit gives none, so staff type it instead.
export type ScaleReading = { path: string; status: string; unit: string; valueMilli: number };

export const STALE_AFTER_MS = 2000;

// reading unit → product unit → [multiply, divide]
const FACTORS: Record<string, Record<string, [number, number]>> = {
  kg: { kg: [1, 1], g: [1000, 1], jin: [2, 1] },
  g: { g: [1, 1], kg: [1, 1000], jin: [1, 500] },
  mg: { g: [1, 1000], kg: [1, 1_000_000] },
  lb: { lb: [1, 1], oz: [16, 1] },
  oz: { oz: [1, 1], lb: [1, 16] },
};

/** The reading in thousandths of the product's unit; null when the pair is unknown or not exact. */
export function convertReading(unit: string, valueMilli: number, soldBy: string): number | null {
  const factor = FACTORS[unit]?.[soldBy];
  if (!factor || !Number.isSafeInteger(valueMilli)) return null;
  const [multiply, divide] = factor;
  const scaled = valueMilli * multiply;
  return scaled % divide === 0 ? scaled / divide : null;
}

export const isStale = (arrivedAt: number, now: number) => now - arrivedAt > STALE_AFTER_MS;
/** Only these statuses carry a weight. */
export const carriesWeight = (status: string) => status === 'stable' || status === 'motion';
