// The data tab's own rules: sizes as people read them, the venue name typed back before a reset,
// compared on its letters and digits alone, and the span of the shifts a reset deletes.
import type { ShiftView } from '../../generated/records';

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

/** Powers of 1024; one decimal below 10 of a unit above bytes; "—" for a missing or negative size. */
export function sizeText(bytes: number | null | undefined): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '—';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${Math.round(value)} B`;
  const shown = value < 10 ? Math.floor(value * 10) / 10 : Math.floor(value);
  return `${value < 10 ? shown.toFixed(1) : String(shown)} ${UNITS[unit]}`;
}

const letters = (text: string) => text.normalize('NFC').toLocaleLowerCase().replace(/[^\p{L}\p{N}]/gu, '');

/** Whether the typed text names the venue, ignoring case, spaces and punctuation. */
export const namesVenue = (typed: string, venue: string) => letters(venue) !== '' && letters(typed) === letters(venue);

/** The name as the label shows it: lower-case words joined by "-". */
export const nameLabel = (venue: string) => venue.toLocaleLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean).join('-');

export type ShiftSpan = { count: number; first: string; last: string };

/** How many shifts there are and the business dates they run from and to; null with none. */
export function shiftSpan(shifts: readonly ShiftView[]): ShiftSpan | null {
  const dates = shifts.map((s) => s.businessDate).sort();
  const [first, last] = [dates[0], dates[dates.length - 1]];
  return first !== undefined && last !== undefined ? { count: shifts.length, first, last } : null;
}
