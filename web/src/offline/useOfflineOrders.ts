// The device's orders held offline, read when the screen opens, after every event and when the
// link to the master comes back. A failed or malformed read keeps the list shown. The till keeps
// this one list: its side panel, its refusal banner and its offline order all read from it.
import { useCallback, useEffect, useState } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import type { OfflineOrderView } from '../generated/records';
import { foldedReads } from '../platform/read-flights';
import { isRefused } from './refusals';
import { onAnyEvent } from '../platform/client';

export type OfflineOrders = {
  views: OfflineOrderView[];
  refusals: OfflineOrderView[];
  /** Reads the list again; the rows read, or null when the read failed. */
  refresh: () => Promise<OfflineOrderView[] | null>;
  /** Discards the queued order; its row leaves the list once the discard is done. Whether it was. */
  dismiss: (localOrderId: string) => Promise<boolean>;
};

const wellFormed = (value: unknown): value is OfflineOrderView[] =>
  Array.isArray(value) && value.every((row) => typeof row === 'object' && row !== null && typeof row.localOrderId === 'string' && Array.isArray(row.items));

export function useOfflineOrders(): OfflineOrders {
  const [views, setViews] = useState<OfflineOrderView[]>([]);
  const refresh = useCallback(async () => {
    const result = await commands.listOfflineOrders().catch(() => null);
    if (result?.status !== 'ok' || !wellFormed(result.data)) return null;
    setViews(result.data);
    return result.data;
  }, []);
  useEffect(() => {
    void refresh();
    // A burst of events reads the list once more after the read on its way, not once per event.
    const reread = foldedReads(async () => void (await refresh()));
    const stopEvents = onAnyEvent(() => void reread('rows'));
    const stopStatus = listen('corvanto://status', (status) => {
      if (status === 'live') void refresh();
    });
    return () => {
      stopEvents();
      stopStatus();
    };
  }, [refresh]);
  const dismiss = useCallback(async (localOrderId: string) => {
    const result = await commands.discardOfflineOrder({ localOrderId }).catch(() => null);
    if (result?.status !== 'ok') return false;
    setViews((now) => now.filter((view) => view.localOrderId !== localOrderId));
    return true;
  }, []);
  return { views, refusals: views.filter(isRefused), refresh, dismiss };
}

/** The first refused row of the shown online order. */
export const refusalOf = (views: OfflineOrderView[], orderId: string | null | undefined) =>
  orderId ? (views.find((view) => isRefused(view) && view.orderId === orderId) ?? null) : null;
