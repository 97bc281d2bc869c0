// The history tab's rows: the finished orders newest first, narrowed by platform, final state,
// period and a search, and shown a page at a time.
import type { ExternalOrderView } from '../generated/records';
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
