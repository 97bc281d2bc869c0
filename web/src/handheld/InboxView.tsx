// The handheld's "Online orders" card: the platform orders waiting for an answer, to accept or
// reject from the floor, and those accepted and still with the kitchen. Ready and handover stay
// with a terminal or the kitchen screen.
import { useCallback, useEffect, useState } from 'react';

import { requestDecision, type Decision } from '../delivery/decide';
import { cardState } from '../delivery/lanes';
import { formatTimeOnly } from '../format/dates';
import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { ExternalOrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { loadBusy, type BusyMark } from '../intake/busy';
import { REASON_KEYS, REASONS } from '../kitchen/IncomingOrders';
import { offeredPrep } from '../kitchen/incoming-rules';
import { platformCapabilities } from '../platform/capabilities';
import { onAnyEvent, readSettings } from '../platform/client';
import { platformLabel } from '../platform/platforms';
import { TillDialog } from '../ui/Dialog';


export type InboxRows = { pending: ExternalOrderView[]; accepted: ExternalOrderView[]; reload: () => void };

/** The platform orders as this device reads them, again on every platform-order event. */
export function useInboxRows(enabled: boolean): InboxRows {
  const [rows, setRows] = useState<ExternalOrderView[]>([]);
  const reload = useCallback(() => {
    // The accepted ones too: the list below the waiting orders shows those still with the kitchen.
    void commands.listExternalOrders({ includeHandled: true }).then((a) => a.status === 'ok' && setRows(a.data), () => undefined);
  }, []);
  useEffect(() => {
    if (!enabled) return setRows([]);
    reload();
    return onAnyEvent((event) => {
      if (!event || event.type.startsWith('external_order.')) reload();
    });
  }, [reload, enabled]);
  return {
    pending: rows.filter((r) => r.status === 'pending'),
    accepted: rows.filter((r) => r.status === 'accepted' && ['in_preparation', 'ready'].includes(cardState(r))),
    reload,
  };
}

const nameOf = (r: ExternalOrderView) => `${platformLabel(r.platform, r.platformBrand)} ${r.displayCode ? `#${r.displayCode}` : ''}`.trim();

export function InboxView({ deviceId, inbox }: { deviceId: string | null; inbox: InboxRows }) {
  const { t } = useT();
  const [marks, setMarks] = useState<BusyMark[]>([]);
  const [prepDefault, setPrepDefault] = useState<number | null>(null);
  const [working, setWorking] = useState<Record<string, 'accept' | 'reject'>>({});
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [rejecting, setRejecting] = useState<ExternalOrderView | null>(null);
  useEffect(() => {
    void loadBusy().then(setMarks, () => setMarks([]));
    void readSettings(['intake.autoAccept']).then((r) => setPrepDefault(r['intake.autoAccept']?.prepTimeMinutes ?? null), () => undefined);
  }, []);

  const decide = async (row: ExternalOrderView, decision: Decision) => {
    setWorking((w) => ({ ...w, [row.id]: decision.action }));
    setErrors(({ [row.id]: _gone, ...rest }) => rest);
    const answer = await requestDecision(row, decision, deviceId);
    setWorking(({ [row.id]: _done, ...rest }) => rest);
    if (!answer.ok) setErrors((e) => ({ ...e, [row.id]: answer.message }));
    setRejecting(null);
    inbox.reload();
  };

  return (
    <div className="handheld-inbox">
      {inbox.pending.length === 0 ? <p className="handheld-inbox__none">{t('corvanto.handheld.inbox_none')}</p> : null}
      {inbox.pending.map((row) => {
        const open = row.decisionRequest && !row.decisionRequest.error;
        const action = working[row.id] ?? (open ? 'accept' : null);
        const prep = offeredPrep(row, prepDefault, marks, Date.now());
        const refused = errors[row.id] ?? row.decisionRequest?.error ?? null;
        return (
          <article key={row.id} className="handheld-inbox__card" role="group" aria-label={nameOf(row)}>
            {refused ? <p className="handheld-inbox__error" role="alert">{refused}</p> : null}
            <strong>{nameOf(row)} · {formatMoney(row.totalMinor)}</strong>
            {row.customerName ? <span>{row.customerName}</span> : null}
            <small>{row.items.map((i) => `${i.qty}× ${i.name}`).join(', ')}</small>
            {row.scheduledFor ? <small>{t('corvanto.kds.incoming.pre_order', { time: formatTimeOnly(row.scheduledFor) })}</small> : null}
            {open ? <p role="status">{t('corvanto.kds.incoming.waiting')}</p> : null}
            <div className="handheld-inbox__actions">
              <button type="button" className="till-button till-button--primary" disabled={action !== null}
                onClick={() => void decide(row, row.scheduledFor ? { action: 'accept' } : { action: 'accept', prepTimeMinutes: prep })}>
                {action === 'accept' ? t('common.working')
                  : row.scheduledFor ? t('corvanto.kds.incoming.accept_for', { time: formatTimeOnly(row.scheduledFor) }) : t('corvanto.kds.incoming.accept', { minutes: prep })}
              </button>
              {platformCapabilities(row.platform).canReject ? (
                <button type="button" className="till-button till-button--outline" disabled={action !== null} onClick={() => setRejecting(row)}>
                  {action === 'reject' ? t('common.working') : t('corvanto.kds.incoming.reject')}
                </button>
              ) : null}
            </div>
          </article>
        );
      })}
      {inbox.accepted.length > 0 ? (
        <section className="handheld-inbox__accepted" role="region" aria-label={t('corvanto.handheld.inbox_accepted')}>
          <h2>{t('corvanto.handheld.inbox_accepted')}</h2>
          {inbox.accepted.map((row) => (
            <p key={row.id} className="handheld__row">
              <span>{nameOf(row)}</span>
              <small>{cardState(row) === 'ready' ? t('corvanto.kds.ready') : row.lastSyncedState === 'accepted' || row.lastSyncedState === null ? t('corvanto.handheld.inbox_state_accepted') : t('corvanto.handheld.inbox_state_preparing')}</small>
            </p>
          ))}
        </section>
      ) : null}
      <p className="handheld-inbox__note">{t('corvanto.handheld.inbox_handover')}</p>
      {rejecting ? (
        <TillDialog title={t('corvanto.kds.incoming.reject_title', { order: nameOf(rejecting) })} onClose={() => setRejecting(null)} cancel>
          <p>{rejecting.platform === 'bolt' ? t('corvanto.kds.incoming.reject_bolt', { platform: platformLabel(rejecting.platform) }) : t('corvanto.kds.incoming.reject_body')}</p>
          <div className="handheld-inbox__reasons">
            {REASONS.map((reason) => (
              // The platform gets the reason in English, whatever language this screen speaks.
              <button key={reason} type="button" className="till-button till-button--outline" onClick={() => void decide(rejecting, { action: 'reject', reason })}>{t(REASON_KEYS[reason])}</button>
            ))}
          </div>
        </TillDialog>
      ) : null}
    </div>
  );
}
