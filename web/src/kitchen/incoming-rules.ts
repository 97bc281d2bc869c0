// Which kitchen screen decides on incoming platform orders, and each order's deadline.
import type { ExternalOrderView } from '../generated/records';
import { translate } from '../i18n/i18n';
import { busyDelay, type BusyMark } from '../intake/busy';

const K = 'corvanto.kds.incoming.';

export const DEFAULT_WINDOW_MINUTES = 8;
export const DEFAULT_PREP_MINUTES = 15;
/** Platforms that close the listing when an order is left unaccepted. */
export const CLOSES_ON_MISS = ['bolt'];

/** "front", "expo" or "station:<id>", from the stations settings (the older switch counts as expo). */
export function decisionPoint(point: string | null | undefined, acceptIntake: boolean | null | undefined): string {
  if (point === 'expo' || point?.startsWith('station:')) return point;
  if (!point && acceptIntake === true) return 'expo';
  return 'front';
}

/** Whether the board filtered to `filter` (null: the expo view) shows the incoming orders. */
export function showsIncoming(point: string, filter: string | null): boolean {
  if (point === 'front') return false;
  return point === 'expo' ? filter === null : filter !== null && point === `station:${filter}`;
}

export type Windows = { byPlatform: Record<string, number>; minutes: number };
export type Deadline = { at: number; source: 'platform' | 'venue' };

export function deadlineOf(row: Pick<ExternalOrderView, 'acceptDeadline' | 'receivedAt' | 'platform'>, windows: Windows): Deadline | null {
  if (row.acceptDeadline) return { at: Date.parse(row.acceptDeadline), source: 'platform' };
  const minutes = windows.byPlatform[row.platform] ?? windows.minutes;
  if (!(minutes > 0) || !row.receivedAt) return null;
  return { at: Date.parse(row.receivedAt) + minutes * 60_000, source: 'venue' };
}

/** "7:59 left", "7:59 left · venue's window", "deadline passed" or "venue's window passed". */
export function deadlineText(deadline: Deadline, now: number): { text: string; overdue: boolean } {
  const left = deadline.at - now;
  if (left <= 0) return { text: translate(deadline.source === 'platform' ? `${K}deadline_passed` : `${K}window_passed`), overdue: true };
  const seconds = Math.floor(left / 1000);
  const time = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  return { text: translate(deadline.source === 'platform' ? `${K}left` : `${K}left_venue`, { time }), overdue: false };
}

/** The prep time an accept offers: the board's default plus an active busy mark's delay. */
export function offeredPrep(row: Pick<ExternalOrderView, 'bridgeVenueId' | 'platform'>, prepDefault: number | null, busy: readonly BusyMark[], now: number): number {
  return (prepDefault ?? DEFAULT_PREP_MINUTES) + busyDelay(busy, row.bridgeVenueId, row.platform, now);
}
