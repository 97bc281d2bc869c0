// Wall clocks in a listing's own time zone, read with the web view's IANA zones. A zone the web
// view does not know counts as none, and the device's own clock is used instead.

export type ZoneClock = {
  /** Monday = 0 … Sunday = 6. */
  weekday: number;
  minuteOfDay: number;
  year: number;
  month: number;
  day: number;
  now: number;
  timeZone: string | null;
};

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(zone: string | null): Intl.DateTimeFormat {
  const key = zone ?? '';
  let known = formatters.get(key);
  if (!known) {
    known = new Intl.DateTimeFormat('en-US', {
      timeZone: zone ?? undefined, hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit',
    });
    formatters.set(key, known);
  }
  return known;
}

/** The zone when the web view accepts it as an IANA zone, else null. */
export function validZone(zone: unknown): string | null {
  if (typeof zone !== 'string' || zone.trim() === '') return null;
  try {
    formatter(zone.trim());
    return zone.trim();
  } catch {
    return null;
  }
}

type Wall = { year: number; month: number; day: number; hour: number; minute: number; second: number };

function wallOf(instant: number, zone: string | null): Wall {
  const parts: Record<string, number> = {};
  for (const p of formatter(zone).formatToParts(new Date(instant))) if (p.type !== 'literal') parts[p.type] = Number(p.value);
  return { year: parts.year!, month: parts.month!, day: parts.day!, hour: parts.hour! % 24, minute: parts.minute!, second: parts.second! };
}

/** How far the zone's wall clock runs ahead of UTC at an instant, in milliseconds. */
function offsetAt(instant: number, zone: string | null): number {
  const w = wallOf(instant, zone);
  return Date.UTC(w.year, w.month - 1, w.day, w.hour, w.minute, w.second) - Math.floor(instant / 1000) * 1000;
}

export function clockIn(now: number, zone: string | null): ZoneClock {
  const w = wallOf(now, zone);
  const weekday = (new Date(Date.UTC(w.year, w.month - 1, w.day)).getUTCDay() + 6) % 7;
  return { weekday, minuteOfDay: w.hour * 60 + w.minute, year: w.year, month: w.month, day: w.day, now, timeZone: zone };
}

const DAY_MS = 86_400_000;

/**
 * The instant a wall-clock time of a calendar day has in the zone. The offsets a day either side
 * cover a change of the clocks: a time they pass twice takes the earlier of the two, and one they
 * skip over is read with the offset before the change, so it lands after the gap.
 */
export function wallToInstant(year: number, month: number, day: number, minuteOfDay: number, zone: string | null): number {
  const asUtc = Date.UTC(year, month - 1, day, Math.floor(minuteOfDay / 60), minuteOfDay % 60);
  const before = offsetAt(asUtc - DAY_MS, zone);
  const fits = [before, offsetAt(asUtc, zone), offsetAt(asUtc + DAY_MS, zone)]
    .map((offset) => asUtc - offset)
    .filter((instant) => instant + offsetAt(instant, zone) === asUtc);
  return fits.length > 0 ? Math.min(...fits) : asUtc - before;
}
