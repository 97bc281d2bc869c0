// What each person's part of a day's tips would be if the day's pool were shared by minutes
// worked. Information only: it moves no money. Exact integer arithmetic throughout.
import type { HoursDayRow, TipsDayRow } from '../generated/records';

export type Refusal = 'open' | 'no_minutes' | 'currency';

export type DaySplit =
  | { businessDate: string; pool: number; shares: Map<string, number> }
  | { businessDate: string; pool: number; refused: Refusal };

export type Participant = { staffId: string; minutes: number };

// The pool by the largest-remainder rule: base shares pool × minutes ÷ total, truncated; the
// leftover one unit at a time by remainder (largest first), then minutes (most first), then id.
export function shareByMinutes(pool: number, people: Participant[]): Map<string, number> {
  const working = people.filter((p) => p.minutes > 0);
  const total = working.reduce((sum, p) => sum + BigInt(p.minutes), 0n);
  const shares = new Map<string, number>();
  if (total === 0n) return shares;
  const big = BigInt(pool);
  const parts = working.map((p) => {
    const product = big * BigInt(p.minutes);
    return { ...p, base: product / total, remainder: product % total };
  });
  let leftover = big - parts.reduce((sum, p) => sum + p.base, 0n);
  const order = [...parts].sort((a, b) =>
    a.remainder !== b.remainder
      ? a.remainder > b.remainder ? -1 : 1
      : a.minutes !== b.minutes
        ? b.minutes - a.minutes
        : a.staffId < b.staffId ? -1 : a.staffId > b.staffId ? 1 : 0,
  );
  // The leftover is below the number of people: one pass hands it all out.
  for (const p of order) {
    if (leftover <= 0n) break;
    p.base += 1n;
    leftover -= 1n;
  }
  for (const p of parts) shares.set(p.staffId, Number(p.base));
  return shares;
}

// One split per business date with tips rows, ascending.
export function splitTips(
  hours: HoursDayRow[],
  tips: TipsDayRow[],
  excluded: (staffId: string) => boolean,
): DaySplit[] {
  const dates = [...new Set(tips.map((t) => t.businessDate))].sort();
  return dates.map((businessDate): DaySplit => {
    const rows = tips.filter((t) => t.businessDate === businessDate);
    const pool = rows.reduce((sum, t) => sum + t.tipsMinor, 0);
    if (new Set(rows.map((t) => t.currency ?? null)).size > 1) return { businessDate, pool, refused: 'currency' };
    const day = hours.filter((h) => h.businessDate === businessDate);
    if (day.some((h) => h.open)) return { businessDate, pool, refused: 'open' };
    const people = day.filter((h) => !excluded(h.staffId)).map((h) => ({ staffId: h.staffId, minutes: h.closedMinutes }));
    if (!people.some((p) => p.minutes > 0)) return { businessDate, pool, refused: 'no_minutes' };
    return { businessDate, pool, shares: shareByMinutes(pool, people) };
  });
}

export type RefusalNote = { reason: Refusal; first: string; last: string };

// Refused days in a row with one reason make one note; a split day ends a run.
export function refusalNotes(splits: DaySplit[]): RefusalNote[] {
  const notes: RefusalNote[] = [];
  let run: RefusalNote | undefined;
  for (const split of splits) {
    if (!('refused' in split)) {
      run = undefined;
      continue;
    }
    if (run && run.reason === split.refused) {
      run.last = split.businessDate;
      continue;
    }
    run = { reason: split.refused, first: split.businessDate, last: split.businessDate };
    notes.push(run);
  }
  return notes;
}
