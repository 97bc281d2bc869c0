// Following an order held in the offline buffer until the master takes it: on every event and
// whenever the link comes back, the buffer is read again; a replayed order replaces the offline
// view, a refused one shows its refusal, and one that left the buffer without an order id is let
// go after five seconds.
import { useEffect, useRef } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import type { Event, OfflineOrderView, OrderView } from '../generated/records';
import { staffState } from '../staff/state';
import { onAnyEvent } from '../platform/client';

export const LET_GO_MS = 5000;

type Outcome = { state: 'queued' } | { state: 'refused'; row: OfflineOrderView } | { state: 'replayed'; orderId: string | null; row?: OfflineOrderView };

export function outcomeOf(rows: readonly OfflineOrderView[], localOrderId: string): Outcome {
  const row = rows.find((r) => r.localOrderId === localOrderId);
  if (!row) return { state: 'replayed', orderId: null };
  if (row.status === 'replayed') return { state: 'replayed', orderId: row.orderId, row };
  if (row.status === 'rejected') return row.orderId ? { state: 'replayed', orderId: row.orderId, row } : { state: 'refused', row };
  return { state: 'queued' };
}

const same = (a: string | null | undefined, b: string | null | undefined) => (a ?? null) === (b ?? null);

/** The "order.opened" event of this person for the same table and tab, when the hint is one. */
function openedHere(hint: Event | null, view: OfflineOrderView): string | null {
  if (hint?.type !== 'order.opened') return null;
  const p = hint.payload;
  if (p.openedByStaffId !== staffState.get().staff?.id) return null;
  if (!same(p.tableId, view.tableId) || !same(p.tabName, view.tabName)) return null;
  return typeof hint.orderId === 'string' ? hint.orderId : null;
}

export function useOfflineOrderFollow(
  view: OfflineOrderView | null,
  show: { refused: (row: OfflineOrderView) => void; replayed: (order: OrderView) => void; letGo: () => void },
): void {
  const actions = useRef(show);
  actions.current = show;
  const localId = view?.localOrderId ?? null;
  const refusedShown = view?.status === 'rejected';

  useEffect(() => {
    if (localId === null || !view) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stopTimer = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
    const check = async (hint: Event | null) => {
      const read = await commands.listOfflineOrders().catch(() => null);
      if (!live || !read || read.status !== 'ok') return;
      const outcome = outcomeOf(read.data, localId);
      if (outcome.state === 'queued') return;
      if (outcome.state === 'refused') {
        stopTimer();
        if (!refusedShown) actions.current.refused(outcome.row);
        return;
      }
      const orderId = outcome.orderId ?? openedHere(hint, view);
      if (orderId !== null) {
        const found = await commands.getOrder({ orderId }).catch(() => null);
        if (!live || found?.status !== 'ok' || !found.data) return;
        stopTimer();
        actions.current.replayed(found.data);
        return;
      }
      timer ??= setTimeout(() => live && actions.current.letGo(), LET_GO_MS);
    };
    const stopEvents = onAnyEvent((event) => void check(event));
    const stopStatus = listen('corvanto://status', (word) => word === 'live' && void check(null));
    return () => {
      live = false;
      stopTimer();
      stopEvents();
      stopStatus();
    };
    // The follow restarts only when another offline view is shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [localId, refusedShown]);
}
