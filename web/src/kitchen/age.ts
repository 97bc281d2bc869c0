// How long a card has waited and how loudly it says so.
import { ageKey, AGE_BASE } from '../lan/link';
import type { AgeThresholdsDoc } from '../generated/records';
import type { Line, LaneEntry } from './lanes';
import { startsAt } from './lanes';

export type Thresholds = { amberMin: number; redMin: number };
export const DEFAULT_THRESHOLDS: Thresholds = { amberMin: 8, redMin: 15 };
const MINUTE = 60_000;

/** The warning times as the engine reads them (each unusable one already its default); none stored: the defaults. */
export function thresholdsOf(doc: AgeThresholdsDoc | null | undefined): Thresholds {
  return { amberMin: doc?.amberMin ?? DEFAULT_THRESHOLDS.amberMin, redMin: doc?.redMin ?? DEFAULT_THRESHOLDS.redMin };
}

/** The smallest hold of the lines; 0 when any line has none. */
export function startDelay(lines: readonly Line[]): number {
  if (lines.length === 0) return 0;
  let least = Infinity;
  for (const line of lines) {
    if (line.holdMinutes === null || line.holdMinutes === undefined) return 0;
    least = Math.min(least, line.holdMinutes);
  }
  return least;
}

/** Whole minutes the card has waited; 0 while held. */
export function cardAge(entry: LaneEntry, now: number, held: boolean, platformPrep: number | null): number {
  if (held) return 0;
  const scheduledStart = startsAt(entry.ticket, platformPrep);
  const from = scheduledStart ?? Date.parse(entry.ticket.firedAt) + startDelay(entry.items) * MINUTE;
  return Math.max(0, Math.floor((now - from) / MINUTE));
}

export type AgeColour = 'plain' | 'amber' | 'red';

export function ageColour(minutes: number, { amberMin, redMin }: Thresholds): AgeColour {
  if (minutes >= redMin) return 'red';
  if (minutes >= amberMin) return 'amber';
  return 'plain';
}

/** The key and values that write a card's age. */
export const ageText = (minutes: number) => ageKey(minutes, AGE_BASE);

/** When a held line may start, while that is still ahead; null otherwise. */
export function lineStartsAt(line: Line, firedAt: string, now: number): number | null {
  if (line.kitchenState !== 'new' || !line.holdMinutes) return null;
  const at = Date.parse(firedAt) + line.holdMinutes * MINUTE;
  return at > now ? at : null;
}
