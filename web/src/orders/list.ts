// The orders list's own rules: which of the rows read are shown under the page's toggles and search,
// how a row is named and described, and which events make the list read again. Texts come back as
// translation keys through `t`, so the rules are tested without a page.
import { guestName } from '../format/guest-name';
import type { OrderListRow } from '../generated/records';

export type Translate = (key: string, values?: Record<string, unknown>) => string;

export type ListFilters = {
  openOnly: boolean;
  /** Ids of delivery orders on the road, when that toggle is on. */
  onTheRoad: ReadonlySet<string> | null;
  /** Ids of delivery orders waiting to be sent, when that toggle is on. */
  toSend: ReadonlySet<string> | null;
  server: string | null;
  search: string;
  /** The back end already searched with this text, so the rows are not searched again. */
  searchedByBackend: boolean;
};

const RELOAD_PREFIXES = ['order.', 'tender.', 'item.', 'discount.', 'refund.', 'return.'];

/** Whether an event of this type changes what the list shows. */
export function reloadsList(type: unknown): boolean {
  return typeof type === 'string' && (type === 'customer.erased' || RELOAD_PREFIXES.some((p) => type.startsWith(p)));
}

/** The search as rows are matched: lower case, without a leading "#". */
export function searchNeedle(text: string): string {
  return text.trim().toLowerCase().replace(/^#/, '');
}

export function matchesSearch(row: OrderListRow, needle: string): boolean {
  if (needle === '') return true;
  const receipt = row.receiptNumber === null ? null : String(row.receiptNumber);
  const fields = [
    row.orderNumber === null ? null : String(row.orderNumber),
    receipt === null ? null : `${row.receiptSeries ?? ''}${receipt}`,
    receipt,
    row.tableId,
    row.tabName,
    row.id,
  ];
  return fields.some((field) => field !== null && field.toLowerCase().includes(needle));
}

export function filterRows(rows: readonly OrderListRow[], filters: ListFilters): OrderListRow[] {
  const needle = filters.searchedByBackend ? '' : searchNeedle(filters.search);
  return rows.filter(
    (row) =>
      (!filters.openOnly || row.status === 'open') &&
      (filters.onTheRoad === null || filters.onTheRoad.has(row.id)) &&
      (filters.toSend === null || filters.toSend.has(row.id)) &&
      (filters.server === null || row.servedByStaffId === filters.server) &&
      matchesSearch(row, needle),
  );
}

/** "#12", "#12-1", or for an order without a number the tail of its id: "#ABCDEF". */
export function orderNumberText(row: Pick<OrderListRow, 'id' | 'orderNumber' | 'orderNumberSuffix'>): string {
  if (row.orderNumber === null) return `#${row.id.replaceAll('-', '').slice(-6).toUpperCase()}`;
  return row.orderNumberSuffix === null ? `#${row.orderNumber}` : `#${row.orderNumber}-${row.orderNumberSuffix}`;
}

export function receiptText(row: Pick<OrderListRow, 'receiptSeries' | 'receiptNumber'>): string | null {
  return row.receiptNumber === null ? null : `${row.receiptSeries ?? ''}${row.receiptNumber}`;
}

export type BadgeTone = 'positive' | 'neutral' | 'danger';

export function statusBadge(status: string, t: Translate): { text: string; tone: BadgeTone } {
  const tone: BadgeTone = status === 'open' ? 'positive' : status === 'closed' ? 'neutral' : 'danger';
  const key = `corvanto.orders.status_${status}`;
  const text = t(key);
  return { text: text === key ? status : text, tone };
}

/** A platform's tab names often start with the platform's own name; the mark already says it. */
function withoutPlatform(tabName: string, platform: string): string {
  return tabName.toLowerCase().startsWith(platform.toLowerCase()) ? tabName.slice(platform.length).replace(/^[\s·:-]+/, '') : tabName;
}

export function rowName(row: OrderListRow, t: Translate): string {
  if (row.platform !== null) return withoutPlatform(row.tabName ?? '', row.platform);
  if (row.tableId !== null) return t('corvanto.table', { id: row.tableId });
  if (row.tabName !== null) return row.tabName;
  return typeName(row.orderType, t);
}

export function typeName(orderType: string, t: Translate): string {
  const key = `corvanto.order.type_${orderType}`;
  const text = t(key);
  return text === key ? orderType : text;
}

export function channelName(channel: string, t: Translate): string {
  const key = `corvanto.orders.channel_${channel}`;
  const text = t(key);
  return text === key ? channel : text;
}

/** The muted line after the name; `server` names the one serving an open order. */
export function rowMeta(row: OrderListRow, t: Translate, server: (staffId: string) => string): string {
  const parts = [channelName(row.channel, t), t('corvanto.orders.items', { count: row.itemCount })];
  if (row.guestCount !== null) parts.push(t('corvanto.orders.guests', { count: row.guestCount }));
  if (row.customerDisplayName) parts.push(guestName(row.customerDisplayName));
  if (row.status === 'open') parts.push(server(row.servedByStaffId));
  return parts.join(' · ');
}

/** How long ago the order was opened; past 720 minutes, the clock time `clock` writes. */
export function ageText(openedAt: string, now: number, t: Translate, clock: (iso: string) => string): string {
  const minutes = Math.floor((now - Date.parse(openedAt)) / 60_000);
  if (Number.isNaN(minutes)) return '';
  if (minutes < 1) return t('corvanto.orders.just_now');
  if (minutes < 60) return t('corvanto.orders.minutes_ago', { count: minutes });
  if (minutes < 720) return t('corvanto.orders.hours_ago', { count: Math.floor(minutes / 60) });
  return clock(openedAt);
}

/** The amber notes beside the total. */
export function moneyNotes(row: OrderListRow, t: Translate, money: (minor: number) => string): string | null {
  const notes: string[] = [];
  const due = row.totalMinor - row.paidMinor;
  if (row.status === 'open' && row.paidMinor > 0 && due > 0) notes.push(t('corvanto.orders.due', { amount: money(due) }));
  if (row.compMinor > 0) notes.push(t('corvanto.orders.comp', { amount: money(row.compMinor) }));
  if (row.refundedMinor > 0) notes.push(t('corvanto.orders.refunded', { amount: money(row.refundedMinor) }));
  return notes.length > 0 ? notes.join(' · ') : null;
}

export type Period = 'today' | 'yesterday' | 'last7' | 'last30' | 'month' | 'all';
export const PERIODS: readonly Period[] = ['today', 'yesterday', 'last7', 'last30', 'month', 'all'];

/** The business dates a period covers, counted back from `today`; null for all time. */
export function periodDates(period: Period, today: string, addDays: (date: string, days: number) => string): { from: string; to: string } | null {
  switch (period) {
    case 'today':
      return { from: today, to: today };
    case 'yesterday': {
      const day = addDays(today, -1);
      return { from: day, to: day };
    }
    case 'last7':
      return { from: addDays(today, -6), to: today };
    case 'last30':
      return { from: addDays(today, -29), to: today };
    case 'month':
      return { from: `${today.slice(0, 8)}01`, to: today };
    case 'all':
      return null;
  }
}

/**
 * The deliveries to send or on the road that the period's rows leave out, while that toggle is on
 * and nothing narrows the list further; none otherwise.
 */
export function outsidePeriod(
  rows: readonly Pick<OrderListRow, 'id'>[],
  state: { toSendOn: boolean; onTheRoadOn: boolean; toSend: readonly string[]; onTheRoad: readonly string[]; searching: boolean; period: Period },
): { kind: 'to_send' | 'on_the_road'; count: number } | null {
  if (state.searching || !(state.toSendOn || state.onTheRoadOn)) return null;
  const kind = state.toSendOn ? 'to_send' : 'on_the_road';
  const ids = state.toSendOn ? state.toSend : state.onTheRoad;
  const listed = new Set(rows.map((r) => r.id));
  const count = ids.filter((id) => !listed.has(id)).length;
  return count > 0 ? { kind, count } : null;
}
