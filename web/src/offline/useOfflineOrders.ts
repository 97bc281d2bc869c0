// The device's orders held offline, read when the screen opens, when the link to the master comes
// back and, while the list holds rows (or could not be read), after every event. An empty list
// gains rows only from a command kept while the master is away, whose answer says so (its screen
// reads the list then), and shows them when the link is back; the events of a live link (a tap's
// own among them) leave it as it is. A failed or malformed read keeps the list shown. The till
// keeps this one list: its side panel, its refusal banner and its offline order all read from it.
import { useCallback, useEffect, useRef, useState } from 'react';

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

/** How long a read an event asks for waits at most for a frame: a hidden page paints none. */
export const FRAME_WAIT_MS = 100;

/**
 * Runs `run` once the next frame has painted (or after FRAME_WAIT_MS without one); answers the
 * cancel. An event's read waits for it: the event comes with a tap's own answer, and the list's
 * read sent at once lands inside the frame that paints the tap, which then waits for it.
 */
export function afterNextPaint(run: () => void): () => void {
  let pending = true;
  const once = () => {
    if (!pending) return;
    pending = false;
    cancelAnimationFrame(frame);
    clearTimeout(late);
    run();
  };
  // A frame's callbacks run before it paints; a task queued from one runs after.
  const frame = requestAnimationFrame(() => setTimeout(once, 0));
  const late = setTimeout(once, FRAME_WAIT_MS);
  return () => {
    pending = false;
    cancelAnimationFrame(frame);
    clearTimeout(late);
  };
}

export function useOfflineOrders(): OfflineOrders {
  const [views, setViews] = useState<OfflineOrderView[]>([]);
  // The rows' text as last shown: a read that finds the same rows draws nothing again.
  const shown = useRef('[]');
  // Whether an event may find other rows than those shown: until a read shows the list empty.
  const held = useRef(true);
  const refresh = useCallback(async () => {
    const result = await commands.listOfflineOrders().catch(() => null);
    if (result?.status !== 'ok' || !wellFormed(result.data)) {
      held.current = true;
      return null;
    }
    held.current = result.data.length > 0;
    const text = JSON.stringify(result.data);
    if (text !== shown.current) {
      shown.current = text;
      setViews(result.data);
    }
    return result.data;
  }, []);
  useEffect(() => {
    void refresh();
    // A burst of events reads the list once more after the read on its way, not once per event;
    // events within one frame ask for one read, after that frame.
    const reread = foldedReads(async () => void (await refresh()));
    let cancelWait: (() => void) | null = null;
    const stopEvents = onAnyEvent(() => {
      if (!held.current) return;
      cancelWait ??= afterNextPaint(() => {
        cancelWait = null;
        void reread('rows');
      });
    });
    const stopStatus = listen('corvanto://status', (status) => {
      if (status === 'live') void refresh();
    });
    return () => {
      cancelWait?.();
      stopEvents();
      stopStatus();
    };
  }, [refresh]);
  const dismiss = useCallback(async (localOrderId: string) => {
    const result = await commands.discardOfflineOrder({ localOrderId }).catch(() => null);
    if (result?.status !== 'ok') return false;
    setViews((now) => {
      const left = now.filter((view) => view.localOrderId !== localOrderId);
      shown.current = JSON.stringify(left);
      held.current = left.length > 0;
      return left;
    });
    return true;
  }, []);
  return { views, refusals: views.filter(isRefused), refresh, dismiss };
}

/** The first refused row of the shown online order. */
export const refusalOf = (views: OfflineOrderView[], orderId: string | null | undefined) =>
  orderId ? (views.find((view) => isRefused(view) && view.orderId === orderId) ?? null) : null;
