// The history tab's rows: the finished orders newest first, narrowed by platform, final state,
// period and a search, and shown a page at a time.
import type { ExternalOrderView } from '../generated/records';
import { DISCARD_REASON } from './actions';
import { cardState, endedAt, historyRows } from './lanes';

const HOUR = 60 * 60_000;
export const HISTORY_PAGE = 50;
export const HISTORY_STATUSES = ['completed', 'picked_up', 'rejected', 'cancelled', 'failed'] as const;
export type HistoryStatus = (typeof HISTORY_STATUSES)[number];
export type Period = 'day' | 'week' | 'all';
export type HistoryFilter = { platform: string | null; status: HistoryStatus | null; period: Period; search: string };

/** The final state a finished row is filed under: a cancel the platform reported as a failure is "failed". */
export function finalStatus(row: ExternalOrderView): HistoryStatus {
  const state = cardState(row);
  if (state === 'cancelled' && row.endReason?.startsWith('platform failed')) return 'failed';
  return state === 'in_preparation' || state === 'pending' || state === 'ready' ? 'cancelled' : state;
}

export function filteredHistory<R extends ExternalOrderView>(rows: readonly R[], filter: HistoryFilter, now: number): R[] {
  const since = filter.period === 'day' ? now - 24 * HOUR : filter.period === 'week' ? now - 7 * 24 * HOUR : -Infinity;
  const needle = filter.search.trim().toLowerCase();
  return historyRows(rows).filter((r) => (filter.platform === null || r.platform === filter.platform)
    && (filter.status === null || finalStatus(r) === filter.status)
    && Date.parse(endedAt(r)) >= since
    && (needle === '' || [r.displayCode, r.id, r.customerName, r.localOrderNumber].some((v) => v != null && String(v).toLowerCase().includes(needle))));
}

/** A card's state reason: a translated text, or the end reason as the core recorded it. */
export type StateReason = { key: string; values?: Record<string, unknown> } | { text: string };

const VENUE_CANCEL = 'venue_cancelled: ';

/**
 * Why the order ended where it did. A not-collected order says so even when the platform closed it
 * as cancelled afterwards, so it is read before the platform-cancel wording.
 */
export function stateReason(row: Pick<ExternalOrderView, 'status' | 'endReason' | 'localOrderId' | 'lastSyncedState'>): StateReason | null {
  const reason = row.endReason;
  if (reason?.startsWith(VENUE_CANCEL)) return { key: 'corvanto.delivery_page.reason_venue_cancelled', values: { reason: reason.slice(VENUE_CANCEL.length) } };
  if (reason === 'not_collected') return { key: 'corvanto.preorders.status_not_collected' };
  if (reason === 'unaccepted') return { key: 'corvanto.delivery_page.reason_unaccepted' };
  // Removed from the board by staff because the bridge forgot it: the platform cancelled nothing.
  if (row.status === 'cancelled' && row.localOrderId !== null && reason !== DISCARD_REASON) {
    const wasReady = row.lastSyncedState === 'ready' || row.lastSyncedState === 'picked_up';
    return { key: wasReady ? 'corvanto.delivery_page.reason_platform_after_ready' : 'corvanto.delivery_page.reason_platform_after_accepted' };
  }
  return reason ? { text: reason } : null;
}

export function stateReasonText(row: Parameters<typeof stateReason>[0], t: (key: string, values?: Record<string, unknown>) => string): string | null {
  const reason = stateReason(row);
  if (reason === null) return null;
  return 'text' in reason ? reason.text : t(reason.key, reason.values);
}
