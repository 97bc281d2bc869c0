// Which order the till shows, shared with every screen that moves the till to an order (the floor
// plan, the orders page). Requests to open an order or the platform inbox from a notification
// live with the taps in notify/taps.ts.
import { useSyncExternalStore } from 'react';

import { recordStore } from './record-store';

export type CurrentOrder = {
  orderId: string | null;
  /** An order whose pay view opens as soon as it is shown and open. */
  payOnOpen: string | null;
  /** A local order id of the offline buffer the till is to show. */
  queuedOnOpen: string | null;
};

const { get, subscribe, set } = recordStore<CurrentOrder>({ orderId: null, payOnOpen: null, queuedOnOpen: null });

export const currentOrderStore = {
  get,
  subscribe,
  setOrderId: (orderId: string | null) => set({ orderId }),
  setPayOnOpen: (payOnOpen: string | null) => set({ payOnOpen }),
  setQueuedOnOpen: (queuedOnOpen: string | null) => set({ queuedOnOpen }),
};

export const useCurrentOrder = () => useSyncExternalStore(currentOrderStore.subscribe, currentOrderStore.get);
