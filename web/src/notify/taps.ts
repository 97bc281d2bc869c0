// Taps on the desktop notifications: the back end tells the main window which one was tapped; the
// last tap not yet handled waits in one slot, and is routed to the order it concerns (while still
// open) or to the delivery inbox. The order screens take the requests.
import { useEffect, useSyncExternalStore } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import { isObject, member } from '../platform/guards';

export type Tap = { key: string; orderId: string | null };
export type OpenRequests = { openRequest: string | null; inboxRequest: boolean };

const TAP_WAITING = 'corvanto:notice-tap';
let pending: Tap | null = null;

let requests: OpenRequests = { openRequest: null, inboxRequest: false };
const listeners = new Set<() => void>();
function setRequests(next: OpenRequests): void {
  requests = next;
  for (const listener of [...listeners]) listener();
}

export const openRequests = {
  get: () => requests,
  subscribe(listener: () => void) {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  /** The screen that opened the order or the inbox clears its request. */
  clearOpen: () => setRequests({ ...requests, openRequest: null }),
  clearInbox: () => setRequests({ ...requests, inboxRequest: false }),
};

export const useOpenRequests = () => useSyncExternalStore(openRequests.subscribe, openRequests.get);

/** A tap's payload becomes the pending tap; anything else is ignored. */
export function holdTap(payload: unknown): boolean {
  const key = member(payload, 'key');
  if (!isObject(payload) || typeof key !== 'string') return false;
  const orderId = member(payload, 'orderId');
  pending = { key, orderId: typeof orderId === 'string' && orderId !== '' ? orderId : null };
  return true;
}

/** Takes the pending tap and sets the request it leads to. */
export async function routePendingTap(): Promise<void> {
  const tap = pending;
  pending = null;
  if (!tap) return;
  if (tap.key.startsWith('intake:')) {
    setRequests({ ...requests, inboxRequest: true });
    return;
  }
  if (tap.orderId === null) return;
  const order = await commands.getOrder({ orderId: tap.orderId }).catch(() => null);
  const status: unknown = order?.status === 'ok' ? member(order.data, 'status') : undefined;
  if (status === 'open') setRequests({ ...requests, openRequest: tap.orderId });
}

/** The tap-routing service; mounted only while someone is signed in, so that a tap while signed out is never routed. */
export function NoticeTaps() {
  useEffect(() => {
    const route = () => void routePendingTap();
    const stop = listen('corvanto://notice-tap', (payload) => {
      if (holdTap(payload)) window.dispatchEvent(new Event(TAP_WAITING));
    });
    window.addEventListener(TAP_WAITING, route);
    window.addEventListener('focus', route);
    route();
    return () => {
      stop();
      window.removeEventListener(TAP_WAITING, route);
      window.removeEventListener('focus', route);
    };
  }, []);
  return null;
}

/** Back to no tap and no requests (tests). */
export function resetTaps(): void {
  pending = null;
  requests = { openRequest: null, inboxRequest: false };
}
