// The intake's observable board: platform order rows, each bridge venue's stream state and
// unreadable orders, venue alerts, listings, the cancels nobody accepted in time, the server time
// offset and the attention counter. The delivery page, the settings and the shell's glyph read it.
import type { ExternalOrderView } from '../generated/records';
import type { Unreadable } from './client';
import type { Listing } from './records';
import type { StreamState } from './stream';

export type VenueAlert = { venueId: string; platform: string; kind: string; status: string; detectedAt: string; details?: Record<string, string> };
export type UnacceptedCancel = { orderId: string; venueId: string; platform: string; displayCode: string | null; at: string; platformBrand: { key: string; name?: string | null } | null };
export type VenueListings = { platforms: Listing[]; fetchedAt: string } | { error: string; fetchedAt: string };
export type SyncStatus = { venueId: string; platform: string; phase: string; lastError?: string };

export type IntakeBoard = {
  /** The bridge venues the running service connects; null while it is not running. */
  expected: string[] | null;
  rows: ExternalOrderView[];
  streams: Record<string, StreamState>;
  /** When each venue's stream last went down; gone while it is live. */
  downSince: Record<string, number>;
  unreadable: Record<string, Unreadable[]>;
  alerts: VenueAlert[];
  syncStatus: Record<string, SyncStatus>;
  listings: Record<string, VenueListings>;
  unaccepted: UnacceptedCancel[];
  credentialRejected: boolean;
  serverTimeOffsetMs: number;
  ring: number;
};

const empty = (): IntakeBoard => ({
  expected: null, rows: [], streams: {}, downSince: {}, unreadable: {}, alerts: [], syncStatus: {}, listings: {}, unaccepted: [],
  credentialRejected: false, serverTimeOffsetMs: 0, ring: 0,
});

let board: IntakeBoard = empty();
const listeners = new Set<() => void>();

export function intakeBoard(): IntakeBoard {
  return board;
}

export function subscribeIntakeBoard(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function updateIntakeBoard(change: (current: IntakeBoard) => Partial<IntakeBoard>): void {
  board = { ...board, ...change(board) };
  for (const listener of [...listeners]) listener();
}

export function setStreamState(venueId: string, state: StreamState, now = Date.now()): void {
  updateIntakeBoard((b) => {
    const downSince = { ...b.downSince };
    if (state === 'live' || state === 'closed') delete downSince[venueId];
    else downSince[venueId] ??= now;
    return { streams: { ...b.streams, [venueId]: state }, downSince };
  });
}

/** Forgets everything (tests, and the service when stopped for good). */
export function resetIntakeBoard(): void {
  board = empty();
  for (const listener of [...listeners]) listener();
}

/** The intake runs and some mapped venue's stream is not live (or none is mapped). */
export function intakeDown(b: IntakeBoard): boolean {
  return b.expected !== null && (b.expected.length === 0 || b.expected.some((v) => b.streams[v] !== 'live'));
}

/**
 * How many orders the bridge sent that could not be read and are not on the board: one per order
 * id in each venue (an order's every unreadable event is still one order), each nameless one
 * apart, and none that has since arrived readable.
 */
export function unreadableOffBoard(unreadable: IntakeBoard['unreadable'], onBoard: ReadonlySet<string>): number {
  let count = 0;
  for (const list of Object.values(unreadable)) {
    const seen = new Set<string>();
    for (const u of list) {
      if (u.orderId === undefined) count++;
      else if (!onBoard.has(u.orderId) && !seen.has(u.orderId)) {
        seen.add(u.orderId);
        count++;
      }
    }
  }
  return count;
}

/** What the "Online orders" link carries: the orders waiting to be accepted, else those still open. */
export function intakeLinkCounts(rows: readonly Pick<ExternalOrderView, 'status' | 'lastSyncedState'>[]): { pending: number; open: number } {
  let pending = 0;
  let open = 0;
  for (const r of rows) {
    if (r.status === 'pending') pending++;
    else if (r.status === 'accepted' && r.lastSyncedState !== 'completed') open++;
  }
  return { pending, open };
}
