// What the floor shows, read again as the events say: the plan, the open orders of the business
// day and the orders this device holds offline. A read that fails before anything arrived is an
// error; one that fails later keeps the last data and says so.
import { useCallback, useEffect, useRef, useState } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import type { OfflineOrderView, OrderListRow } from '../generated/records';
import { logger } from '../logger';
import { settingsFailureLine } from '../platform/failure-text';
import { member } from '../platform/guards';
import { loadFloorPlanStrict, type FloorPlan } from '../tables/plan';
import { onAnyEvent } from '../platform/client';

export type FloorData = {
  plan: FloorPlan | null;
  orders: OrderListRow[] | null;
  offline: OfflineOrderView[];
  /** The first read failed: nothing is shown as free. */
  error: string | null;
  /** A later refresh failed: the last data stays. */
  stale: boolean;
  retry: () => void;
};

const message = (failure: unknown) => (failure instanceof Error ? failure.message : typeof member(failure, 'message') === 'string' ? String(member(failure, 'message')) : String(failure));

async function readOrders(): Promise<OrderListRow[]> {
  const result = await commands.listOrders({ businessDate: null, openOnly: true });
  if (result.status === 'error') throw new Error(settingsFailureLine(result.error));
  return result.data.filter((row) => row.status === 'open' && row.tableId);
}

/** Reads with a log line on failure; `label` names the read. */
async function logged<T>(label: string, read: () => Promise<T>): Promise<T> {
  try {
    return await read();
  } catch (failure) {
    logger.error(`[read failed] ${label}: ${message(failure)}`).catch(() => undefined);
    throw failure;
  }
}

export function useFloorData(): FloorData {
  const [plan, setPlan] = useState<FloorPlan | null>(null);
  const [orders, setOrders] = useState<OrderListRow[] | null>(null);
  const [offline, setOffline] = useState<OfflineOrderView[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [stale, setStale] = useState(false);
  const had = useRef({ plan: false, orders: false });

  const failed = useCallback((which: 'plan' | 'orders', failure: unknown) => {
    if (had.current[which]) setStale(true);
    else setError(message(failure));
  }, []);
  const readPlan = useCallback(() => {
    logged('floor plan', loadFloorPlanStrict).then((read) => {
      had.current.plan = true;
      setPlan(read);
    }, (failure: unknown) => failed('plan', failure));
  }, [failed]);
  const readOpen = useCallback(() => {
    logged('floor open orders', readOrders).then((read) => {
      had.current.orders = true;
      setOrders(read);
      setStale(false);
    }, (failure: unknown) => failed('orders', failure));
  }, [failed]);
  const readOffline = useCallback(() => {
    commands.listOfflineOrders().then((result) => result.status === 'ok' && setOffline(result.data), () => undefined);
  }, []);

  const retry = useCallback(() => {
    setError(null);
    setStale(false);
    readPlan();
    readOpen();
  }, [readPlan, readOpen]);

  useEffect(() => {
    readPlan();
    readOpen();
    readOffline();
    const stopEvents = onAnyEvent((event) => {
      readOffline();
      // Whatever happens under an order (a line added on another device, a payment, a move) can
      // change a table's total or state.
      if (event === null || event.orderId || event.type.startsWith('order.') || event.type.startsWith('tender.')) readOpen();
      if (event === null || event.type === 'config.updated') readPlan();
    });
    const stopStatus = listen('corvanto://status', (word) => word === 'live' && readOffline());
    return () => {
      stopEvents();
      stopStatus();
    };
  }, [readPlan, readOpen, readOffline]);

  return { plan, orders, offline, error, stale, retry };
}
