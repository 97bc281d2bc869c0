// Incoming platform orders on the kitchen display, where the venue lets this screen decide: the
// pending orders with their deadlines, a review dialog to accept one and a reject dialog with
// three reasons. A decision only asks the master to pass it to the platform; the accepted order
// comes back as ordinary tickets once the platform confirms.
import { useCallback, useEffect, useState } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import type { ExternalOrderView } from '../generated/records';
import { formatTimeOnly } from '../format/dates';
import { formatMoney } from '../format/money';
import { useT } from '../i18n/react';
import { BUSY_CHANGED, loadBusy, type BusyMark } from '../intake/busy';
import { onAnyEvent, submit } from '../platform/client';
import { platformCapabilities } from '../platform/capabilities';
import { useCatalogNames } from '../platform/catalog-names';
import { platformLabel } from '../platform/platforms';
import { failureText } from '../platform/failure-text';
import { clock } from './clock';
import { KDS_ACTOR } from './command';
import { Dialog } from './Dialog';
import { CLOSES_ON_MISS, deadlineOf, deadlineText, offeredPrep, type Windows } from './incoming-rules';

const BUSY_READ_MS = 30_000;
export const REASONS = ['Out of stock', 'Too busy right now', 'Closing soon'] as const;
export const REASON_KEYS: Record<(typeof REASONS)[number], string> = {
  'Out of stock': 'corvanto.kds.incoming.reason_stock', 'Too busy right now': 'corvanto.kds.incoming.reason_busy', 'Closing soon': 'corvanto.kds.incoming.reason_closing',
};

type Props = { point: string; prepDefault: number | null; windows: Windows; onNewOrders: (count: number) => void };

function useNow(): number {
  const [now, setNow] = useState(() => clock().now());
  useEffect(() => {
    const timer = setInterval(() => setNow(clock().now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export function IncomingOrders({ point, prepDefault, windows, onNewOrders }: Props) {
  const { t } = useT();
  const now = useNow();
  const [rows, setRows] = useState<ExternalOrderView[]>([]);
  const [open, setOpen] = useState<string | null>(null);
  const [rejecting, setRejecting] = useState<string | null>(null);
  const [busy, setBusy] = useState<Set<string>>(new Set());
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [marks, setMarks] = useState<BusyMark[]>([]);
  const names = useCatalogNames(rows.flatMap((r) => r.items.flatMap((i) => (i.brand ?? r.brand) ?? [])));

  // Busy marks are the master's own record, kept in its store by the front desk: read when the
  // section opens, when the front desk says it saved them, when some events never arrived, and
  // every 30 s besides. A mark ended at the desk is off the accept button at once, and only the
  // newest read's answer is taken, so a slow older one never brings an ended mark back.
  useEffect(() => {
    let live = true;
    let asked = 0;
    const read = () => {
      const mine = ++asked;
      const take = (found: BusyMark[]) => live && mine === asked && setMarks(found);
      void loadBusy(clock().now()).then(take, () => take([]));
    };
    read();
    const stopChanged = listen(BUSY_CHANGED, read);
    const stopLost = onAnyEvent((event) => event === null && read());
    const timer = setInterval(read, BUSY_READ_MS);
    return () => {
      live = false;
      stopChanged();
      stopLost();
      clearInterval(timer);
    };
  }, []);

  const reload = useCallback(() => {
    void commands.listExternalOrders({ includeHandled: false }).then((answer) => {
      if (answer.status !== 'ok') return;
      const pending = answer.data.filter((r) => r.status === 'pending');
      setRows((before) => {
        if (before.length > 0) onNewOrders(pending.filter((r) => !before.some((b) => b.id === r.id)).length);
        // Every event rereads the list; an unchanged one keeps its state, so the section does not paint again.
        return JSON.stringify(pending) === JSON.stringify(before) ? before : pending;
      });
    }, () => undefined);
  }, [onNewOrders]);

  useEffect(() => {
    reload();
    return onAnyEvent((event) => {
      if (!event || event.type.startsWith('external_order.') || event.type.startsWith('ticket.')) reload();
    });
  }, [reload]);

  useEffect(() => {
    if (open && !rows.some((r) => r.id === open)) setOpen(null);
  }, [open, rows]);

  const decide = async (row: ExternalOrderView, action: 'accept' | 'reject', reason?: string) => {
    setBusy((b) => new Set(b).add(row.id));
    setErrors(({ [row.id]: _gone, ...rest }) => rest);
    const prep = offeredPrep(row, prepDefault, marks, now);
    const payload = {
      externalOrderId: row.id, action, decisionPoint: point,
      ...(action === 'accept' && !row.scheduledFor ? { prepTimeMinutes: prep } : {}),
      ...(action === 'reject' ? { reason: reason ?? '' } : {}),
    };
    try {
      const answer = await submit('external_order.request_decision', payload, { deviceId: null, staffId: KDS_ACTOR, at: clock().now() });
      if (answer.status === 'ok') {
        setOpen(null);
        reload();
      } else {
        const shown = failureText(answer.error, t, 'kitchen');
        setErrors((e) => ({ ...e, [row.id]: shown.detail ? `${shown.title} — ${shown.detail}` : shown.title }));
      }
    } finally {
      setBusy((b) => {
        const next = new Set(b);
        next.delete(row.id);
        return next;
      });
      setRejecting(null);
    }
  };

  if (rows.length === 0) return null;
  const reviewed = rows.find((r) => r.id === open);
  const rejected = rows.find((r) => r.id === rejecting);
  const deadlineOfRow = (row: ExternalOrderView) => {
    const deadline = deadlineOf(row, windows);
    return deadline ? deadlineText(deadline, now) : null;
  };
  const waiting = (row: ExternalOrderView) =>
    row.decisionRequest ? (row.decisionRequest.error ?? t('corvanto.kds.incoming.waiting')) : null;
  const locked = (row: ExternalOrderView) => busy.has(row.id) || (row.decisionRequest !== null && row.decisionRequest !== undefined && !row.decisionRequest.error);
  const label = (row: ExternalOrderView) => platformLabel(row.platform, row.platformBrand);
  const code = (row: ExternalOrderView) => (row.displayCode ? `#${row.displayCode}` : label(row));

  // The dialogs are drawn beside the strip, not in it: the strip scrolls and is contained, which
  // would make it the frame of their fixed backdrop and cut them to its height.
  return (
    <>
      <section className="kds-incoming" aria-label={t('corvanto.kds.incoming.title')}>
        <h2>{t('corvanto.kds.incoming.title')} <span className="kds-lane__count">{rows.length}</span></h2>
        <div className="kds-incoming__cards">
          {rows.map((row) => {
            const deadline = deadlineOfRow(row);
            return (
              <article key={row.id} className={`kds-card kds-incoming__card${deadline?.overdue ? ' kds-incoming__card--late' : ''}`} role="group" aria-label={`${label(row)} ${code(row)}`}>
                <h3 className="kds-card__title">
                  <span className={`kds-incoming__dot${deadline?.overdue ? ' kds-incoming__dot--late' : ''}`} aria-hidden="true" />
                  <span className="kds-incoming__badge">{label(row)}</span>
                  {row.isTest ? <span className="kds-incoming__test">{t('corvanto.kds.incoming.test')}</span> : null}
                  {' '}{code(row)} · {formatMoney(row.totalMinor)}
                </h3>
                {row.customerName ? <p>{row.customerName}</p> : null}
                <p>{row.items.map((i) => `${i.qty}× ${i.name}`).join(', ')}</p>
                {row.customerNote ? <p>{t('corvanto.kds.incoming.customer')}: {row.customerNote}</p> : null}
                {deadline ? <p className={deadline.overdue ? 'kds-incoming__late' : ''}>{deadline.text}</p> : null}
                <button type="button" className="kds-button" onClick={() => setOpen(row.id)}>{t('corvanto.kds.incoming.review')}</button>
                {waiting(row) ? <p role="status">{waiting(row)}</p> : null}
                {errors[row.id] ? <p role="alert">{errors[row.id]}</p> : null}
              </article>
            );
          })}
        </div>
      </section>
      {reviewed ? (
        <Dialog title={`${label(reviewed)} ${code(reviewed)}${reviewed.brand ? ` · ${reviewed.brand}` : ''}`} onClose={() => setOpen(null)}>
          <div className="kds-dialog__body">
            <p>
              {reviewed.orderType === 'delivery' ? t('corvanto.kds.incoming.courier') : t('corvanto.kds.incoming.pickup')}
              {' · '}
              {reviewed.paymentType === 'cash_on_delivery'
                ? <strong className="kds-incoming__late">{t('corvanto.kds.incoming.collect_cash')}</strong>
                : t('corvanto.kds.incoming.paid')}
            </p>
            {reviewed.scheduledFor ? <p>{t('corvanto.kds.incoming.pre_order', { time: formatTimeOnly(reviewed.scheduledFor) })}</p> : null}
            {deadlineOf(reviewed, windows)?.source === 'venue'
              ? <p>{t('corvanto.kds.incoming.venue_window', { platform: label(reviewed), minutes: windows.byPlatform[reviewed.platform] ?? windows.minutes })}</p> : null}
            {CLOSES_ON_MISS.includes(reviewed.platform) ? <p>{t('corvanto.kds.incoming.closes', { platform: label(reviewed) })}</p> : null}
            {waiting(reviewed) ? <p role="status">{waiting(reviewed)}</p> : null}
            {reviewed.customerName ? <p>{reviewed.customerName}</p> : null}
            {reviewed.customerNote ? <p>{t('corvanto.kds.incoming.customer')}: {reviewed.customerNote}</p> : null}
            <ul className="kds-card__lines">
              {reviewed.items.map((item) => (
                <li key={item.externalId} className="kds-line">
                  {item.qty}× {item.name} · {formatMoney(item.qty * item.unitPriceMinor)}
                  {' · '}{item.catalogItemId ? t('corvanto.kds.incoming.matched', { name: names.get(item.catalogItemId) ?? item.name }) : t('corvanto.kds.incoming.unmatched')}
                  {(item.modifiers ?? []).map((m) => <div key={m.name}>+ {m.name}{m.priceDeltaMinor ? ` (${formatMoney(m.priceDeltaMinor)})` : ''}</div>)}
                  {item.note ? <div>— {item.note}</div> : null}
                </li>
              ))}
            </ul>
            <p>{t('corvanto.kds.incoming.total')} {formatMoney(reviewed.totalMinor)}</p>
          </div>
          <footer className="kds-dialog__foot">
            {deadlineOfRow(reviewed) ? <span>{deadlineOfRow(reviewed)?.text}</span> : null}
            {platformCapabilities(reviewed.platform).canReject ? (
              <button type="button" className="kds-button" disabled={locked(reviewed)} onClick={() => setRejecting(reviewed.id)}>{t('corvanto.kds.incoming.reject')}</button>
            ) : null}
            <button type="button" className="kds-button kds-button--bump" disabled={locked(reviewed)} onClick={() => void decide(reviewed, 'accept')}>
              {reviewed.scheduledFor
                ? t('corvanto.kds.incoming.accept_for', { time: formatTimeOnly(reviewed.scheduledFor) })
                : t('corvanto.kds.incoming.accept', { minutes: offeredPrep(reviewed, prepDefault, marks, now) })}
            </button>
          </footer>
        </Dialog>
      ) : null}
      {rejected ? (
        <Dialog title={t('corvanto.kds.incoming.reject_title', { order: code(rejected) })} onClose={() => setRejecting(null)}>
          <div className="kds-dialog__body">
            <p>{t('corvanto.kds.incoming.reject_body')}</p>
            {rejected.platform === 'bolt' ? <p>{t('corvanto.kds.incoming.reject_bolt', { platform: label(rejected) })}</p> : null}
            {REASONS.map((reason) => (
              <button key={reason} type="button" className="kds-button" disabled={busy.has(rejected.id)} onClick={() => void decide(rejected, 'reject', reason)}>{t(REASON_KEYS[reason])}</button>
            ))}
            <button type="button" className="kds-button" onClick={() => setRejecting(null)}>{t('common.cancel')}</button>
          </div>
        </Dialog>
      ) : null}
    </>
  );
}
