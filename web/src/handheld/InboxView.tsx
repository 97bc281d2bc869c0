// The handheld's "Online orders" card: the platform orders waiting for an answer, each with the
// time left to answer it, to accept or reject from the floor, and those accepted and still with the
// kitchen. Ready and handover stay with a terminal or the kitchen screen.
import { useCallback, useEffect, useRef, useState } from 'react';

import { decisionOpen, prepChoice } from '../delivery/actions';
import { requestDecision, type Decision } from '../delivery/decide';
import { PrepDialog, RejectDialog } from '../delivery/Dialogs';
import { answerDeadline, cardFacts } from '../delivery/facts';
import { cardState } from '../delivery/lanes';
import { formatTimeOnly } from '../format/dates';
import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { ExternalOrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { intakeBoard } from '../intake/board';
import { platformCapabilities } from '../platform/capabilities';
import { onAnyEvent } from '../platform/client';
import { DEFAULT_ACCEPT_WINDOW_MINUTES, intakeAcceptWindows, type AcceptWindows } from '../platform/intake-link';
import { platformLabel } from '../platform/platforms';

const BUSY = '⏳';
// The countdowns are in whole minutes.
const TICK_MS = 15_000;

/** `failed`: the last read did not answer, so an empty list is not an empty inbox. */
export type InboxRows = { pending: ExternalOrderView[]; accepted: ExternalOrderView[]; failed: boolean; reload: () => void };

/** The platform orders as this device reads them, again on every platform-order event. */
export function useInboxRows(enabled: boolean): InboxRows {
  const [rows, setRows] = useState<ExternalOrderView[]>([]);
  const [failed, setFailed] = useState(false);
  const reload = useCallback(() => {
    // The accepted ones too: the list below the waiting orders shows those still with the kitchen.
    void commands.listExternalOrders({ includeHandled: true }).then((a) => {
      setFailed(a.status !== 'ok');
      if (a.status === 'ok') setRows(a.data);
    }, () => setFailed(true));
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
    failed,
    reload,
  };
}

/** The venue's accept windows, for the deadlines of platforms that give none, and the time on the bridge's clock. */
function useClock(): { windows: AcceptWindows; now: number } {
  const [windows, setWindows] = useState<AcceptWindows>({ byPlatform: {}, minutes: DEFAULT_ACCEPT_WINDOW_MINUTES });
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    void intakeAcceptWindows().then(setWindows, () => undefined);
    const timer = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return { windows, now: now + intakeBoard().serverTimeOffsetMs };
}

const nameOf = (r: ExternalOrderView) => `${platformLabel(r.platform, r.platformBrand)} ${r.displayCode ? `#${r.displayCode}` : ''}`.trim();

export function InboxView({ deviceId, inbox }: { deviceId: string | null; inbox: InboxRows }) {
  const { t } = useT();
  const [working, setWorking] = useState<Record<string, 'accept' | 'reject'>>({});
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [dialog, setDialog] = useState<{ row: ExternalOrderView; kind: 'prep' | 'reject' } | null>(null);
  // One answer per order at a time, even from two taps in one frame.
  const sending = useRef(new Set<string>());
  const { windows, now } = useClock();

  const decide = async (row: ExternalOrderView, decision: Decision) => {
    if (sending.current.has(row.id)) return;
    sending.current.add(row.id);
    setWorking((w) => ({ ...w, [row.id]: decision.action }));
    setErrors(({ [row.id]: _gone, ...rest }) => rest);
    const answer = await requestDecision(row, decision, deviceId);
    sending.current.delete(row.id);
    setWorking(({ [row.id]: _done, ...rest }) => rest);
    if (!answer.ok) setErrors((e) => ({ ...e, [row.id]: answer.message }));
    setDialog(null);
    inbox.reload();
  };
  const accept = (row: ExternalOrderView) => {
    if (prepChoice(row)) setDialog({ row, kind: 'prep' });
    else void decide(row, { action: 'accept' });
  };

  return (
    <div className="handheld-inbox">
      {inbox.failed ? (
        <div className="handheld-inbox__error" role="alert">
          <p>{t('corvanto.delivery_page.read_failed')}</p>
          <button type="button" className="till-button till-button--outline" onClick={inbox.reload}>{t('common.retry')}</button>
        </div>
      ) : null}
      {inbox.pending.length === 0 && !inbox.failed ? <p className="handheld-inbox__none">{t('corvanto.handheld.inbox_none')}</p> : null}
      {inbox.pending.map((row) => {
        const open = decisionOpen(row);
        const action = working[row.id] ?? (open ? 'accept' : null);
        const refused = errors[row.id] ?? row.decisionRequest?.error ?? null;
        return (
          <article key={row.id} className="handheld-inbox__card" role="group" aria-label={nameOf(row)}>
            {refused ? <p className="handheld-inbox__error" role="alert">{refused}</p> : null}
            <strong>{nameOf(row)} · {formatMoney(row.totalMinor)}</strong>
            {row.customerName ? <span>{row.customerName}</span> : null}
            <small>{row.items.map((i) => `${i.qty}× ${i.name}`).join(', ')}</small>
            {cardFacts(row, now, answerDeadline(row, windows)).map((f) => (
              <small key={f.key} className={f.late ? 'handheld-inbox__error' : undefined}>{t(f.key, f.values)}</small>
            ))}
            {row.scheduledFor ? <small>{t('corvanto.kds.incoming.pre_order', { time: formatTimeOnly(row.scheduledFor) })}</small> : null}
            {open ? <p role="status">{t('corvanto.kds.incoming.waiting')}</p> : null}
            <div className="handheld-inbox__actions">
              <button type="button" className="till-button till-button--primary" disabled={action !== null} aria-busy={action === 'accept'} onClick={() => accept(row)}>
                {action === 'accept' ? BUSY : null}
                {row.scheduledFor ? `✓ ${t('corvanto.kds.incoming.accept_for', { time: formatTimeOnly(row.scheduledFor) })}` : t('corvanto.delivery_page.accept')}
              </button>
              {platformCapabilities(row.platform).canReject ? (
                <button type="button" className="till-button till-button--outline" disabled={action !== null} onClick={() => setDialog({ row, kind: 'reject' })}>
                  {action === 'reject' ? BUSY : null}{t('corvanto.kds.incoming.reject')}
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
      {dialog?.kind === 'prep' ? (
        <PrepDialog choice={prepChoice(dialog.row)!} busy={working[dialog.row.id] !== undefined || decisionOpen(dialog.row)} onClose={() => setDialog(null)}
          onAccept={(minutes) => void decide(dialog.row, minutes === null ? { action: 'accept' } : { action: 'accept', prepTimeMinutes: minutes })} />
      ) : null}
      {dialog?.kind === 'reject' ? (
        <RejectDialog row={dialog.row} busy={working[dialog.row.id] !== undefined} onClose={() => setDialog(null)}
          onReject={(reason) => void decide(dialog.row, { action: 'reject', reason })} />
      ) : null}
    </div>
  );
}
