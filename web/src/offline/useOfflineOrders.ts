// The device's orders held offline, read when the screen opens, after every event and when the
// link to the master comes back. A failed or malformed read keeps the list shown.
import { useCallback, useEffect, useState } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import type { OfflineOrderView } from '../generated/records';
import { isRefused } from './refusals';

export type OfflineOrders = {
  views: OfflineOrderView[];
  refusals: OfflineOrderView[];
  refresh: () => Promise<void>;
  /** Discards the queued order; its row leaves the list once the discard is done. */
  dismiss: (localOrderId: string) => Promise<void>;
};

const wellFormed = (value: unknown): value is OfflineOrderView[] =>
  Array.isArray(value) && value.every((row) => typeof row === 'object' && row !== null && typeof row.localOrderId === 'string' && Array.isArray(row.items));

export function useOfflineOrders(): OfflineOrders {
  const [views, setViews] = useState<OfflineOrderView[]>([]);
  const refresh = useCallback(async () => {
    const result = await commands.listOfflineOrders().catch(() => null);
    if (result?.status === 'ok' && wellFormed(result.data)) setViews(result.data);
  }, []);
  useEffect(() => {
    void refresh();
    const stopEvents = listen('corvanto://event', () => void refresh());
    const stopStatus = listen('corvanto://status', (status) => {
      if (status === 'live') void refresh();
    });
    return () => {
      stopEvents();
      stopStatus();
    };
  }, [refresh]);
  const dismiss = useCallback(async (localOrderId: string) => {
    const result = await commands.discardOfflineOrder(localOrderId);
    if (result.status === 'ok') setViews((now) => now.filter((view) => view.localOrderId !== localOrderId));
  }, []);
  return { views, refusals: views.filter(isRefused), refresh, dismiss };
}

/** The first refused row of the shown online order. */
export const refusalOf = (views: OfflineOrderView[], orderId: string | null | undefined) =>
  orderId ? (views.find((view) => isRefused(view) && view.orderId === orderId) ?? null) : null;
