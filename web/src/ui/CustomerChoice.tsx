// Choosing one of the venue's customers: a search (at most 50 found, archived ones left out; the
// answer to the last text typed wins) and a list that keeps the chosen one, led by "none".
import { useEffect, useId, useRef, useState } from 'react';

import { commands } from '../generated/bindings';
import type { CustomerView } from '../generated/records';

export async function findCustomers(query: string): Promise<CustomerView[]> {
  const trimmed = query.trim();
  const result = await commands.customersList({ query: trimmed === '' ? null : trimmed, includeArchived: false, kind: null, limit: 50, offset: null });
  return result.status === 'ok' ? result.data.items : [];
}

const customerText = (c: CustomerView) => (c.fields.phone ? `${c.fields.displayName} · ${c.fields.phone}` : c.fields.displayName);

export type CustomerTexts = { label: string; search: string; none: string; noMatch: string };

export function CustomerChoice({ texts, chosenId, chosen, disabled, onChoose, className }: {
  texts: CustomerTexts; chosenId: string; chosen: CustomerView | null; disabled: boolean; onChoose: (c: CustomerView | null) => void; className?: string;
}) {
  const id = useId();
  const [search, setSearch] = useState('');
  const [found, setFound] = useState<CustomerView[]>([]);
  const asked = useRef(0);
  useEffect(() => {
    const mine = ++asked.current;
    void findCustomers(search).then((rows) => mine === asked.current && setFound(rows), () => undefined);
  }, [search]);
  const listed = chosen && !found.some((c) => c.customerId === chosen.customerId) ? [chosen, ...found] : found;
  return (
    <div className={className}>
      <label htmlFor={id}>{texts.label}</label>
      <select id={id} value={chosenId} disabled={disabled} onChange={(e) => onChoose(listed.find((c) => c.customerId === e.target.value) ?? null)}>
        <option value="">{texts.none}</option>
        {listed.map((c) => <option key={c.customerId} value={c.customerId}>{customerText(c)}</option>)}
      </select>
      <input type="search" aria-label={texts.search} placeholder={texts.search} value={search} disabled={disabled} onChange={(e) => setSearch(e.target.value)} />
      {search.trim() !== '' && found.length === 0 ? <p className="customer-choice__note">{texts.noMatch}</p> : null}
    </div>
  );
}
