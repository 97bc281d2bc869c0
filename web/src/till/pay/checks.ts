// The shown order's checks. The pay actions and the split button both read them again when the
// order they show moves, in the same turn: asks for one order within one turn share one read.
import { useCallback, useEffect, useRef, useState } from 'react';

import { commands } from '../../generated/bindings';
import type { CheckView, OrderView } from '../../generated/records';
import { onAnyEvent } from '../../platform/client';

type Read = ReturnType<typeof commands.orderChecks>;
const asked = new Map<string, Read>();

export function readOrderChecks(orderId: string): Read {
  const shared = asked.get(orderId);
  if (shared) return shared;
  const read = commands.orderChecks({ orderId });
  asked.set(orderId, read);
  // A later turn may follow a change stored since: it reads anew.
  queueMicrotask(() => asked.delete(orderId));
  return read;
}

/** The events after which an order's checks may be others than those read. */
const SPLITS = new Set(['order.split', 'order.unsplit']);

type Shown = { orderId: string; list: CheckView[]; paidMinor: number; totalMinor: number };

/**
 * The checks of the shown order and a read of them again. They are read when another order is
 * shown and after its split into checks is made or undone (or events were lost); while it has
 * checks, also when its payments or its total move. An order without checks gets none from a
 * line or a payment (an order split into checks takes no line command), so a tap on the till
 * reads nothing here.
 */
export function useOrderChecks(order: OrderView | null): [CheckView[], () => Promise<CheckView[]>] {
  const [shown, setShown] = useState<Shown | null>(null);
  const [splits, setSplits] = useState(0);
  const id = order?.id ?? null;
  const latest = useRef(order);
  latest.current = order;
  useEffect(
    () =>
      onAnyEvent((event) => {
        if (event === null || (SPLITS.has(event.type) && event.orderId === latest.current?.id)) setSplits((n) => n + 1);
      }),
    [],
  );
  const read = useCallback(async () => {
    if (id === null) return [];
    const from = latest.current;
    const answer = await readOrderChecks(id).catch(() => null);
    const list = answer?.status === 'ok' ? answer.data : [];
    setShown({ orderId: id, list, paidMinor: from?.paidMinor ?? 0, totalMinor: from?.totalMinor ?? 0 });
    return list;
  }, [id]);
  useEffect(() => void read(), [read, splits]);
  const mine = shown && shown.orderId === id ? shown : null;
  const moved = mine !== null && mine.list.length > 0 && order !== null && (order.paidMinor !== mine.paidMinor || order.totalMinor !== mine.totalMinor);
  // Each move reads once, a move while a read is on its way too.
  const movedTo = moved ? `${order.paidMinor}/${order.totalMinor}` : null;
  useEffect(() => {
    if (movedTo !== null) void read();
  }, [movedTo, read]);
  return [mine ? mine.list : [], read];
}
