// The kiosk's own opening hours, tested on the device clock's minute and the business date's
// weekday, as the master tests a kiosk's order (so the screen never invites a guest it refuses).
import type { KioskHours } from '../generated/records';

export type KioskOpen = { open: true } | { open: false; next: { dayOffset: number; at: string } | null };

const DAY = 1440;

function weekTable(hours: readonly KioskHours[]): boolean[][] {
  const table = Array.from({ length: 7 }, () => new Array<boolean>(DAY).fill(false));
  for (const w of hours) {
    const day = table[w.day];
    if (!day) continue;
    const mark = (from: number, to: number) => {
      for (let m = Math.max(0, from); m < Math.min(DAY, to); m += 1) day[m] = true;
    };
    if (w.closeMinute > w.openMinute) mark(w.openMinute, w.closeMinute);
    else {
      mark(w.openMinute, DAY);
      mark(0, w.closeMinute);
    }
  }
  return table;
}

const hhmm = (minute: number) => `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;

export function kioskOpenNow(hours: readonly KioskHours[], weekday: number, minute: number): KioskOpen {
  if (hours.length === 0) return { open: true };
  const table = weekTable(hours);
  if (table[weekday]?.[minute]) return { open: true };
  for (let offset = 0; offset < 8; offset += 1) {
    const day = table[(weekday + offset) % 7] ?? [];
    for (let m = offset === 0 ? minute : 0; m < DAY; m += 1) if (day[m]) return { open: false, next: { dayOffset: offset, at: hhmm(m) } };
  }
  return { open: false, next: null };
}

/** Monday = 0 for a "YYYY-MM-DD" business date, read at noon UTC so no zone moves it a day. */
export function weekdayOf(date: string): number | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) return null;
  const at = new Date(`${date}T12:00:00Z`);
  return Number.isNaN(at.getTime()) ? null : (at.getUTCDay() + 6) % 7;
}

/** The closed line's key and its time, when the kiosk is closed. */
export function closedLine(state: KioskOpen): { key: string; time?: string } | null {
  if (state.open) return null;
  if (state.next?.dayOffset === 0) return { key: 'corvanto.kiosk.opens_at', time: state.next.at };
  if (state.next?.dayOffset === 1) return { key: 'corvanto.kiosk.opens_tomorrow', time: state.next.at };
  return { key: 'corvanto.kiosk.closed' };
}
