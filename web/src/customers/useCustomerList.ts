// The customers page's list: one read of `customers_list` per change of the query, the filters or
// the limit, and again after every customer event and every settings change. Reads may answer out
// of order; an answer to an older read never replaces a newer one.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

import { flushSync } from 'react-dom';

import { commands } from '../generated/bindings';
import type { CustomerView } from '../generated/records';
import { onAnyEvent } from '../platform/client';

export type KindFilter = 'all' | 'individual' | 'company';
export type ListQuery = { text: string; includeArchived: boolean; kind: KindFilter; limit: number };
export type ListState = { items: CustomerView[]; total: number; state: 'loading' | 'ok' | 'error'; /** The query the shown rows answer. */ answered: ListQuery | null };

export const reloadsCustomers = (type: string): boolean => type.startsWith('customer.') || type === 'config.updated';

export const listArgs = (q: ListQuery) => {
  const text = q.text.trim();
  return { query: text === '' ? null : text, includeArchived: q.includeArchived, kind: q.kind === 'all' ? null : q.kind, limit: q.limit, offset: 0 };
};

const sameQuery = (a: ListQuery, b: ListQuery) => a.text === b.text && a.includeArchived === b.includeArchived && a.kind === b.kind && a.limit === b.limit;

export function useCustomerList(query: ListQuery, active: boolean): ListState & { settled: boolean; reload: () => void; ask: (next: ListQuery) => void } {
  const [list, setList] = useState<ListState>({ items: [], total: 0, state: 'loading', answered: null });
  const asked = useRef(0);
  const shown = useRef(0);
  const wanted = useRef(query);
  wanted.current = query;
  // The query last sent, so that a change already asked for by `ask` is not asked again.
  const sent = useRef<ListQuery | null>(null);

  const read = useCallback(async (q: ListQuery = wanted.current) => {
    const mine = (asked.current += 1);
    sent.current = q;
    const answer = await commands.customersList(listArgs(q)).catch(() => null);
    if (mine < shown.current) return;
    shown.current = mine;
    if (answer === null || answer.status !== 'ok') {
      setList((last) => ({ ...last, state: 'error' }));
      return;
    }
    // Drawn in the task the answer arrives in, rather than in one the scheduler queues later.
    flushSync(() => setList({ items: answer.data.items, total: answer.data.total, state: 'ok', answered: q }));
  }, []);

  // Asked as soon as the change is committed, not after the page has been painted with the old
  // rows: a search's answer is then drawn in the frame after it arrives. A key the page passed to
  // `ask` was sent before the page drew it, so that the back end reads while the page renders.
  useLayoutEffect(() => {
    if (active && !(sent.current && sameQuery(sent.current, wanted.current))) void read();
  }, [active, read, query.text, query.includeArchived, query.kind, query.limit]);

  useEffect(
    () =>
      onAnyEvent((event) => {
        if (active && (event === null || reloadsCustomers(event.type))) void read();
      }),
    [active, read],
  );

  // Whether the rows shown answer the query as it stands: while a read is on its way they answer
  // an older one (the search before the last key, or the page before "show more").
  const settled = list.state === 'error' || (list.answered !== null && sameQuery(list.answered, query));
  return { ...list, settled, reload: () => void read(), ask: (next: ListQuery) => { if (active) void read(next); } };
}
