// The customer order display of one till: follows the till's focus and scroll, fetches the
// focused order on the events that concern it, and reports what it shows.
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import type { Event, OrderView } from '../generated/records';
import { onAnyEvent } from '../platform/client';
import { member } from '../platform/guards';
import { OrderDisplayBody } from '../guest-screens/OrderDisplayBody';
import { readDisplayMember, type DisplayMember } from '../guest-screens/member';
import type { OrderDisplayConfig } from './settings';
import { displayReducer, initialDisplayState, liveLineCount, shownOrder, THANKS_MS } from './state';
import { readOrder, useOrderEvents, useVenueFace } from './venue';

export const SHOWING_REPEAT_MS = 5_000;

function reportShowing(orderId: string | null): void {
  commands.reportDisplayShowing({ orderId, viewportW: window.innerWidth, viewportH: window.innerHeight }).catch(() => undefined);
}

/** The shown order id, reported at once and every 5 s; leaving it reports null once. */
function useShowingReports(shownId: string | null): void {
  const first = useRef(true);
  useEffect(() => {
    // A change to none has already been reported by the leaving order's clean-up.
    if (shownId !== null || first.current) reportShowing(shownId);
    first.current = false;
    if (shownId === null) return;
    const repeat = setInterval(() => reportShowing(shownId), SHOWING_REPEAT_MS);
    return () => {
      clearInterval(repeat);
      reportShowing(null);
    };
  }, [shownId]);
}

/** The customer a loyalty event is about: a membership or a balance that moved. */
function memberOf(event: Event): string | null {
  switch (event.type) {
    case 'loyalty.member_enrolled':
    case 'loyalty.member_left':
    case 'loyalty.member_synced':
    case 'loyalty.earned':
    case 'loyalty.reversed':
    case 'loyalty.adjusted':
    case 'loyalty.expired':
    case 'loyalty.reserved':
    case 'loyalty.entry_synced':
      return event.payload.customerId;
    default:
      return null;
  }
}

export function OrderDisplayScreen({ sourceId, config }: { sourceId: string; config: OrderDisplayConfig }) {
  const face = useVenueFace();
  const [state, dispatch] = useReducer(displayReducer, initialDisplayState);
  const list = useRef<HTMLUListElement>(null);

  useEffect(() => {
    let live = true;
    const stop = listen('corvanto://display-focus', (focus) => {
      if (member(focus, 'deviceId') !== sourceId) return;
      const orderId = member(focus, 'orderId');
      dispatch({ type: 'focus', orderId: typeof orderId === 'string' ? orderId : null });
    });
    commands.getDisplayFocus({ deviceId: sourceId }).then(
      (orderId) => live && dispatch({ type: 'asked', orderId: typeof orderId === 'string' ? orderId : null }),
      () => undefined,
    );
    return () => {
      live = false;
      stop();
    };
  }, [sourceId]);

  // The greeting is read again with every fetch of the order; only the latest read counts.
  const [greeting, setGreeting] = useState<{ orderId: string; member: DisplayMember | null } | null>(null);
  const greetingRead = useRef(0);
  const fetched = useRef<OrderView | null>(null);
  const greet = useCallback((orderId: string, order: OrderView | null) => {
    const read = ++greetingRead.current;
    void readDisplayMember(order).then((found) => read === greetingRead.current && setGreeting({ orderId, member: found }));
  }, []);
  const fetch = useCallback((orderId: string) => {
    void readOrder(orderId, 'customer display').then((order) => {
      if (order === undefined) return;
      dispatch({ type: 'fetched', orderId, order });
      fetched.current = order;
      greet(orderId, order);
    });
  }, [greet]);
  useOrderEvents(state.focus, fetch);
  // A guest who joins, or whose balance moves, while the order is shown: loyalty's events name the
  // customer, not the order, so the order's own events would leave the greeting as it was.
  useEffect(() => onAnyEvent((event) => {
    const order = fetched.current;
    if (event === null || !order?.customerId || order.id !== state.focus) return;
    if (memberOf(event) === order.customerId) greet(order.id, order);
  }), [greet, state.focus]);

  useEffect(() => {
    const orderId = state.thanksFor;
    if (orderId === null) return;
    const timer = setTimeout(() => dispatch({ type: 'thanks-elapsed', orderId }), THANKS_MS);
    return () => clearTimeout(timer);
  }, [state.thanksFor]);

  const shown = shownOrder(state, config);
  useShowingReports(shown?.id ?? null);

  useEffect(
    () =>
      listen('corvanto://display-scroll', (scroll) => {
        const top = member(scroll, 'top');
        const el = list.current;
        if (member(scroll, 'deviceId') !== sourceId || typeof top !== 'number' || !el) return;
        el.scrollTop = top * (el.scrollHeight - el.clientHeight);
      }),
    [sourceId],
  );

  // A new line scrolls the list to its end, where the guest looks for it.
  const lines = liveLineCount(shown);
  const seenLines = useRef(0);
  useEffect(() => {
    if (lines > seenLines.current && list.current) list.current.scrollTo?.({ top: list.current.scrollHeight, behavior: 'smooth' });
    seenLines.current = lines;
  }, [lines]);

  const greeted = shown && greeting?.orderId === shown.id ? greeting.member : null;
  return <OrderDisplayBody order={shown} venueName={face.venueName} config={config} signature={face.signature} listRef={list} member={greeted} />;
}
