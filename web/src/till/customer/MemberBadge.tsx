// Whether a customer belongs to the venue's running loyalty programmes, said where a customer is
// picked and where an order is paid: a guest outside them earns nothing by this sale.
import { useEffect, useState } from 'react';

import { commands } from '../../generated/bindings';
import { useT } from '../../i18n/react';

/** The active programmes the customer belongs to, by name; empty for none. */
export type MemberState = string[];

/** Each listed customer's state while loyalty is on and a programme runs; none otherwise or
 *  while unread (a failed read says nothing rather than "not a member"). */
export function useMemberStates(customerIds: readonly string[], loyaltyOn: boolean): Map<string, MemberState> {
  const [states, setStates] = useState<Map<string, MemberState>>(new Map());
  const key = customerIds.join(',');
  useEffect(() => {
    setStates(new Map());
    if (!loyaltyOn || customerIds.length === 0) return;
    let live = true;
    void (async () => {
      const programs = await commands.loyaltyPrograms();
      if (programs.status !== 'ok') return;
      const running = programs.data.filter((p) => p.active !== false);
      if (running.length === 0) return;
      const next = new Map<string, MemberState>();
      for (const customerId of customerIds) {
        const memberships = await commands.loyaltyMemberships({ customerId });
        if (!live) return;
        if (memberships.status !== 'ok') continue;
        next.set(customerId, running.filter((p) => memberships.data.some((m) => m.programId === p.id)).map((p) => p.name));
      }
      if (live) setStates(next);
    })().catch(() => undefined);
    return () => {
      live = false;
    };
    // The ids by value: a search answering the same customers again reads nothing new.
  }, [key, loyaltyOn]);
  return states;
}

export function MemberBadge({ state }: { state: MemberState | undefined }) {
  const { t } = useT();
  if (state === undefined) return null;
  return state.length === 0
    ? <span className="badge">{t('corvanto.loyalty_order.not_member')}</span>
    : <span className="badge badge--success">{state.join(', ')}</span>;
}

/** The attached customer's loyalty state where the order is paid; nothing without a customer. */
export function OrderMemberState({ customerId, loyaltyOn }: { customerId: string | null; loyaltyOn: boolean }) {
  const states = useMemberStates(customerId ? [customerId] : [], loyaltyOn);
  return customerId ? <MemberBadge state={states.get(customerId)} /> : null;
}
