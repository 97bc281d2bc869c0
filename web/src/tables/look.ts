// How a table is drawn: where its chairs sit, which of them are filled, how its parties share its
// face, its colour class and the age texts of its orders.
import type { OrderListRow } from '../generated/records';
import type { FloorTable } from './plan';

/** The six party colours; party i takes entry i modulo 6, its tint the colour at alpha "26". */
export const PARTY_COLORS = ['#3b82f6', '#a855f7', '#ec4899', '#14b8a6', '#6366f1', '#f43f5e'] as const;
export const partyColor = (i: number) => PARTY_COLORS[i % PARTY_COLORS.length]!;
export const partyTint = (i: number) => `${partyColor(i)}26`;

export const LONG_RUNNING_MIN = 90;
export const CHAIR_PX = 14;
const CHAIR_OUT_PX = 11;

/** A chair's centre: a point of the table's box (fractions of its width and height) moved by px. */
export type Chair = { x: number; y: number; dx: number; dy: number };

export function chairCount(table: Pick<FloorTable, 'seats' | 'shape'>): number {
  return Math.max(0, Math.min(table.seats, table.shape === 'counter' ? 16 : 12));
}

function alongSide(n: number, side: FloorTable['seatSide']): Chair[] {
  return Array.from({ length: n }, (_, i) => {
    const at = (i + 1) / (n + 1);
    switch (side) {
      case 'top':
        return { x: at, y: 0, dx: 0, dy: -CHAIR_OUT_PX };
      case 'left':
        return { x: 0, y: at, dx: -CHAIR_OUT_PX, dy: 0 };
      case 'right':
        return { x: 1, y: at, dx: CHAIR_OUT_PX, dy: 0 };
      default:
        return { x: at, y: 1, dx: 0, dy: CHAIR_OUT_PX };
    }
  });
}

export function chairPositions(table: Pick<FloorTable, 'seats' | 'shape' | 'seatSide' | 'w' | 'h'>): Chair[] {
  const n = chairCount(table);
  if (n === 0) return [];
  if (table.shape === 'counter') return alongSide(n, table.seatSide);
  if (table.shape === 'round') {
    return Array.from({ length: n }, (_, i) => {
      const a = (i / n) * 2 * Math.PI - Math.PI / 2;
      const [nx, ny] = [table.h * Math.cos(a), table.w * Math.sin(a)];
      const length = Math.hypot(nx, ny) || 1;
      return { x: 0.5 + 0.5 * Math.cos(a), y: 0.5 + 0.5 * Math.sin(a), dx: (CHAIR_OUT_PX * nx) / length, dy: (CHAIR_OUT_PX * ny) / length };
    });
  }
  const top = Math.ceil(n / 2);
  return [...alongSide(top, 'top'), ...alongSide(n - top, 'bottom')];
}

/** Nothing: every chair half drawn; a count: the first so many filled; colours: chair i in colour i. */
export type Occupancy = number | string[] | undefined;
export type ChairFill = { filled: boolean; color: string | null } | 'faint';

export function chairFills(n: number, occupancy: Occupancy): ChairFill[] {
  return Array.from({ length: n }, (_, i): ChairFill => {
    if (occupancy === undefined) return 'faint';
    if (typeof occupancy === 'number') return { filled: i < Math.min(occupancy, n), color: null };
    const color = occupancy[i];
    return color === undefined ? { filled: false, color: null } : { filled: true, color };
  });
}

type Party = Pick<OrderListRow, 'guestCount'>;
const guestsOf = (party: Party) => (party.guestCount && party.guestCount > 0 ? party.guestCount : 1);

export const guestTotal = (parties: readonly Party[]) => parties.reduce((sum, party) => sum + guestsOf(party), 0);

/** Several parties: party i's colour once per guest; otherwise the guests seated. */
export function tableOccupancy(parties: readonly Party[]): Occupancy {
  if (parties.length > 1) return parties.flatMap((party, i) => Array<string>(guestsOf(party)).fill(partyColor(i)));
  return guestTotal(parties);
}

/** The guests and seats text, and whether the party is larger than the table. */
export function seatedText(parties: readonly Party[], seats: number): { text: string; over: boolean } {
  const guests = guestTotal(parties);
  return { text: `${guests}/${seats === 0 ? '?' : seats}`, over: seats > 0 && guests > seats };
}

/** The grid of a table with n parties: one cell for the table, then one per party. */
export function partyGrid(n: number): { columns: number; rows: number } {
  const columns = Math.ceil(Math.sqrt(n + 1));
  return { columns, rows: Math.ceil((n + 1) / columns) };
}

export const ageMinutes = (openedAt: string, now: number) => Math.max(0, Math.floor((now - Date.parse(openedAt)) / 60_000));
export const isLongRunning = (minutes: number) => minutes >= LONG_RUNNING_MIN;

export function ageText(minutes: number): { key: string; values: Record<string, number> } {
  if (minutes < 60) return { key: 'corvanto.floor.age_min', values: { count: minutes } };
  if (minutes < 1440) {
    const [hours, mins] = [Math.floor(minutes / 60), minutes % 60];
    return mins === 0 ? { key: 'corvanto.floor.age_hours', values: { hours } } : { key: 'corvanto.floor.age_hours_minutes', values: { hours, mins } };
  }
  return { key: 'corvanto.floor.age_days', values: { days: Math.floor(minutes / 1440) } };
}

export type TableState = { orders: readonly Pick<OrderListRow, 'openedAt'>[]; queued: boolean; reserved: boolean };

/** The colour classes of a table on the floor screen. */
export function tableClasses({ orders, queued, reserved }: TableState, now: number): string[] {
  if (orders.length === 0) {
    if (queued) return ['floor-table--queued'];
    return reserved ? ['floor-table--free', 'floor-table--reserved'] : ['floor-table--free'];
  }
  const oldest = Math.max(...orders.map((order) => ageMinutes(order.openedAt, now)));
  const tone = isLongRunning(oldest) ? 'floor-table--long' : 'floor-table--busy';
  return orders.length > 1 ? [tone, 'floor-table--parties'] : [tone];
}
