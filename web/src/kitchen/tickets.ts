// The board's ticket list: every reload replaces it, the newest answer wins over older ones still
// on their way, a failed read keeps the last good list, and tickets whose order was voided while
// work was waiting come back as cancelled copies.
import { useCallback, useEffect, useRef, useState } from 'react';

import { commands } from '../generated/bindings';
import { cancelledCopy, vanishedWithWork, type Ticket } from './lanes';

export type TicketState = { tickets: Ticket[]; loaded: boolean; failed: boolean; cancelled: Ticket[] };

/** The new list with each unchanged ticket kept as the object it was, so that its cards need no repaint. */
export function keepUnchanged(before: readonly Ticket[], after: Ticket[]): Ticket[] {
  const old = new Map(before.map((t) => [t.id, t]));
  return after.map((t) => {
    const was = old.get(t.id);
    return was && JSON.stringify(was) === JSON.stringify(t) ? was : t;
  });
}

export function useTickets(): TicketState & { reload: () => void } {
  const [state, setState] = useState<TicketState>({ tickets: [], loaded: false, failed: false, cancelled: [] });
  const started = useRef(0);
  const applied = useRef(0);
  const current = useRef<Ticket[]>([]);
  const copied = useRef(new Set<string>());
  const live = useRef(true);

  const reload = useCallback(() => {
    const number = (started.current += 1);
    void commands.getKdsTickets({ station: null, includeServed: false }).then(
      (result) => {
        if (!live.current || number < applied.current) return;
        applied.current = number;
        if (result.status !== 'ok') {
          setState((s) => ({ ...s, failed: true }));
          return;
        }
        const before = current.current;
        const tickets = keepUnchanged(before, result.data);
        current.current = tickets;
        setState((s) => ({ ...s, tickets, loaded: true, failed: false }));
        for (const gone of vanishedWithWork(before, tickets)) {
          if (copied.current.has(gone.id)) continue;
          copied.current.add(gone.id);
          void commands.getOrder({ orderId: gone.orderId }).then(
            (order) => {
              if (live.current && order.status === 'ok' && order.data?.status === 'voided') {
                setState((s) => ({ ...s, cancelled: [...s.cancelled, cancelledCopy(gone)] }));
              } else copied.current.delete(gone.id);
            },
            () => copied.current.delete(gone.id),
          );
        }
      },
      () => {
        if (!live.current || number < applied.current) return;
        applied.current = number;
        setState((s) => ({ ...s, failed: true }));
      },
    );
  }, []);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  return { ...state, reload };
}
