// The orders list's reads: the business date once, then the period's rows (today's through
// `list_orders`, any other period through `search_orders` with the open orders beside it), the
// delivery ids and the staff. Every list read runs again after an order, payment, line, discount,
// refund or return event. A failed read keeps what was last read and says so.
import { useCallback, useEffect, useRef, useState } from 'react';

import { addDays } from '../format/dates';
import { commands } from '../generated/bindings';
import type { OrderListRow } from '../generated/records';
import { readStaff, type StaffMember } from '../staff/state';
import { periodDates, reloadsList, type Period } from './list';
import { onAnyEvent } from '../platform/client';

export type ListRead = {
  businessDate: string | null;
  rows: OrderListRow[];
  openRows: OrderListRow[];
  truncated: boolean;
  /** The back end searched the rows with the page's search text. */
  searchedByBackend: boolean;
  toSend: string[];
  onTheRoad: string[];
  staff: StaffMember[];
  state: 'loading' | 'ok' | 'error';
};

const SEARCH_PAUSE_MS = 250;

const safe = <T,>(read: Promise<T | null>): Promise<T | null> => read.catch(() => null);
const ids = (read: Awaited<ReturnType<typeof commands.ordersToSend>>) => (read.status === 'ok' ? read.data.map((d) => d.orderId) : null);

export function useOrderList(period: Period, search: string, customerId: string | null = null): ListRead & { reload: () => void } {
  const [read, setRead] = useState<ListRead>({
    businessDate: null, rows: [], openRows: [], truncated: false, searchedByBackend: false, toSend: [], onTheRoad: [], staff: [], state: 'loading',
  });
  const wanted = useRef({ period, search, customerId });
  wanted.current = { period, search, customerId };
  const serial = useRef(0);

  const load = useCallback(async () => {
    const mine = (serial.current += 1);
    let today = read.businessDate;
    if (today === null) {
      const date = await commands.getBusinessDate().catch(() => null);
      today = date?.status === 'ok' ? date.data : null;
    }
    const { period: p, search: text, customerId: customer } = wanted.current;
    // One customer's orders come only from the search, whatever the period.
    const todays = p === 'today' && customer === null;
    const query = text.trim() === '' ? null : text.trim();
    const dates = today === null ? null : periodDates(p, today, addDays);
    const [main, open, toSend, onTheRoad, staff] = await Promise.all([
      safe(
        todays
          ? commands.listOrders({ businessDate: null, openOnly: false }).then((r) => (r.status === 'ok' ? { rows: r.data, truncated: false, searched: false } : null))
          : commands.searchOrders({ from: dates?.from ?? null, to: dates?.to ?? null, openOnly: false, query, customerId: customer }).then((r) => (r.status === 'ok' ? { ...r.data, searched: true } : null)),
      ),
      safe(todays ? Promise.resolve(null) : commands.listOrders({ businessDate: null, openOnly: true }).then((r) => (r.status === 'ok' ? r.data : null))),
      safe(commands.ordersToSend().then(ids)),
      safe(commands.ordersOnTheRoad().then(ids)),
      safe(readStaff().then((r) => (r.ok ? r.staff : null))),
    ]);
    if (mine !== serial.current) return;
    setRead((last) => {
      if (main === null) return { ...last, businessDate: today, state: 'error' };
      return {
        businessDate: today,
        rows: main.rows,
        openRows: open ?? (todays ? main.rows.filter((r) => r.status === 'open') : last.openRows),
        truncated: main.truncated,
        searchedByBackend: main.searched && query !== null,
        toSend: toSend ?? last.toSend,
        onTheRoad: onTheRoad ?? last.onTheRoad,
        staff: staff ?? last.staff,
        state: 'ok',
      };
    });
  }, [read.businessDate]);

  const loadRef = useRef(load);
  loadRef.current = load;

  // The period at once; a search of the back end after a pause in typing. Today's rows are
  // searched here, so typing reads nothing.
  const backendSearch = period === 'today' && customerId === null ? '' : search;
  useEffect(() => {
    const pause = backendSearch === '' ? 0 : SEARCH_PAUSE_MS;
    const timer = setTimeout(() => void loadRef.current(), pause);
    return () => clearTimeout(timer);
  }, [period, backendSearch, customerId]);

  useEffect(
    () =>
      onAnyEvent((event) => {
        if (event === null || reloadsList(event.type)) void loadRef.current();
      }),
    [],
  );

  return { ...read, reload: () => void loadRef.current() };
}
