import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import { onEvent, readSettings } from './client';

/**
 * Today's business date as the master's business clock has it, read once on mount: null until it
 * answers (or when it cannot). The calendar date is not it: before the roll-over hour the business
 * day is still yesterday's.
 */
export function useTodayBusinessDate(): string | null {
  const [today, setToday] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    commands.getBusinessDate().then(
      (result) => live && result.status === 'ok' && setToday(result.data),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return today;
}

// Following the business date on a screen that stays up across days (the kiosk opens its hours on
// it). The engine's answer is the only truth; the page only decides when to ask: on start, when the rollover hour or the venue's zone changes, at the
// moment the day turns over, and every 30 s besides, for a device clock that was set or a zone the
// page's time-zone data places differently from the engine's.
export const DAY_FALLBACK_MS = 30_000;
/** The keys the engine's business date is made of. */
const DAY_KEYS: readonly string[] = ['businessDate.rolloverHour', 'venue.timezone'];
const QUARTER_MS = 15 * 60_000;
const HOUR_MS = 3_600_000;
// Past the moment worked out, so the engine's own reading of the clock has surely turned too.
const PAST_MS = 1_000;

/** Whether a "config.updated" naming these keys may move the business date (a list that names nothing usable may). */
export function movesBusinessDay(keys: unknown): boolean {
  return !Array.isArray(keys) || keys.length === 0 || keys.some((k) => DAY_KEYS.includes(k));
}

const formats = new Map<string, Intl.DateTimeFormat>();
function calendarOf(zone: string | null): Intl.DateTimeFormat {
  const name = zone?.trim() || 'UTC';
  let format = formats.get(name);
  if (!format) {
    try {
      format = new Intl.DateTimeFormat('en-US', { timeZone: name, year: 'numeric', month: 'numeric', day: 'numeric' });
      // The engine knows a zone by its exact name only; the page's own data would take any case.
      const known = format.resolvedOptions().timeZone;
      if (known !== name && known.toLowerCase() === name.toLowerCase()) format = calendarOf(null);
    } catch {
      // The engine reads a zone it does not know as UTC.
      format = calendarOf(null);
    }
    formats.set(name, format);
  }
  return format;
}

/**
 * The first instant after `now` (ms) whose business date differs from now's, by the engine's rule:
 * the zone's calendar date of the instant less the rollover hour. So on a day the clocks change
 * the turn is not always at the rollover hour on the wall. Null when none comes within 30 hours.
 */
export function nextRollover(now: number, hour: number, zone: string | null): number | null {
  const format = calendarOf(zone);
  const dateAt = (t: number) => format.format(t - hour * HOUR_MS);
  const today = dateAt(now);
  // Every zone's offset in use is whole quarter hours, so the turn lies on a quarter hour of UTC.
  for (let at = (Math.floor(now / QUARTER_MS) + 1) * QUARTER_MS; at <= now + 30 * HOUR_MS; at += QUARTER_MS) {
    if (dateAt(at) !== today) return at;
  }
  return null;
}

/**
 * Hands `onDate` the engine's business date now and whenever it may have moved; answers the
 * function that stops. Only the newest read's answer is taken, so a slow older one never puts a
 * date back.
 */
export function followBusinessDay(onDate: (date: string) => void): () => void {
  let live = true;
  let asked = 0;
  let planned = 0;
  let turn: ReturnType<typeof setTimeout> | undefined;
  const readDate = () => {
    const mine = ++asked;
    commands.getBusinessDate().then((answer) => {
      if (live && mine === asked && answer.status === 'ok') onDate(answer.data);
    }, () => undefined);
  };
  const plan = () => {
    const mine = ++planned;
    readSettings(['businessDate.rolloverHour', 'venue.timezone']).then((read) => {
      if (!live || mine !== planned) return;
      clearTimeout(turn);
      const at = nextRollover(Date.now(), read['businessDate.rolloverHour'] ?? 6, read['venue.timezone'] ?? null);
      if (at !== null) turn = setTimeout(follow, at - Date.now() + PAST_MS);
    }, () => undefined);
  };
  const follow = () => {
    readDate();
    plan();
  };
  follow();
  const stop = onEvent('config.updated', (event) => movesBusinessDay(event.payload.keys) && follow(), follow);
  const fallback = setInterval(readDate, DAY_FALLBACK_MS);
  return () => {
    live = false;
    stop();
    clearTimeout(turn);
    clearInterval(fallback);
  };
}
