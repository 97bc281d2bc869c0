// The service tab's arithmetic: durations as the kitchen reads them, a leg's cell, the room's
// capacity, the tables ordered by turns, the average party, and which hours the occupancy chart
// draws from the opening hours and the roll-over hour.
import type { FloorTableDoc, OccupancyRow, TableTurnRow } from '../../generated/records';
import { roundedDiv, roundedDivNumber } from '../frame/rounding';

/** 45s; 12m (rounded to whole minutes); 1h 05m. */
export function duration(secs: number): string {
  if (secs < 60) return `${Math.max(0, Math.round(secs))}s`;
  const minutes = roundedDivNumber(Math.round(secs), 60);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, '0')}m`;
}

/** A leg's median, 90th percentile and count, or "—" when it has none. */
export const legCell = (count: number, p50: number, p90: number) => (count === 0 ? '—' : `${duration(p50)} p90 ${duration(p90)} · ${count}`);

export type Table = { id: string; label: string; zone: string | null; seats: number; active: boolean };

/** The floor's tables as the engine reads them, each labelled by its id when its name is blank. */
export function readTables(stored: readonly FloorTableDoc[] | null | undefined): Table[] {
  return (stored ?? []).map((t) => ({
    id: t.id, label: t.name?.trim() || t.id, zone: t.zone || null, seats: Math.max(0, Math.floor(t.seats ?? 0)), active: t.active !== false,
  }));
}

/** The seats of the tables not switched off. */
export const capacityOf = (tables: readonly Table[]) => tables.reduce((s, t) => s + (t.active ? t.seats : 0), 0);

/** "{{percent}}% of {{seats}} seats" figures, or null without a capacity or a peak. */
export const capacityPercent = (peak: number, seats: number): number | null => (seats > 0 && peak > 0 ? roundedDivNumber(peak * 100, seats) : null);

/** Most turns first, then the longest median. */
export const orderTurns = (rows: readonly TableTurnRow[]) => [...rows].sort((a, b) => b.turns - a.turns || b.p50Secs - a.p50Secs);

/** Guests per turn that recorded covers, one decimal; null when none did. */
export function averageParty(rows: readonly TableTurnRow[]): { text: string; turns: number } | null {
  const guests = rows.reduce((s, r) => s + r.guests, 0);
  const turns = rows.reduce((s, r) => s + r.turnsWithGuests, 0);
  if (turns === 0) return null;
  const tenths = roundedDiv(BigInt(guests) * 10n, BigInt(turns));
  return { text: `${tenths / 10n}.${tenths % 10n}`, turns };
}

const minutesOf = (time: unknown): number | null => {
  if (typeof time !== 'string') return null;
  const m = /^(\d{1,2}):(\d{2})$/.exec(time.trim());
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  return h <= 24 && min < 60 ? h * 60 + min : null;
};

/** The hours of a weekday (Monday 0) in which any minute of an opening period falls; a period
 *  closing at or before its opening runs past midnight and also covers that weekday's early hours. */
export function openHours(openingHours: unknown, weekday: number): Set<number> {
  const hours = new Set<number>();
  if (!Array.isArray(openingHours)) return hours;
  const cover = (from: number, to: number) => {
    for (let m = from; m < to; m += 1) hours.add(Math.floor(m / 60) % 24);
  };
  for (const p of openingHours) {
    if (!p || typeof p !== 'object' || p.day !== weekday) continue;
    const open = minutesOf(p.open);
    const close = minutesOf(p.close);
    if (open === null || close === null) continue;
    if (close > open) cover(open, close);
    else {
      cover(open, 24 * 60);
      cover(0, close);
    }
  }
  return hours;
}

/** The chart's hours: the day from the roll-over hour round the clock; with opening hours for the
 *  weekday only those, and any other hour that had a peak. */
export function chartHours(rollover: number, open: ReadonlySet<number>, rows: readonly OccupancyRow[]): number[] {
  const peaked = new Set(rows.filter((r) => r.peakGuests > 0 || r.peakOrders > 0).map((r) => r.hour));
  const day = Array.from({ length: 24 }, (_, i) => (((rollover + i) % 24) + 24) % 24);
  return open.size === 0 ? day : day.filter((h) => open.has(h) || peaked.has(h));
}
