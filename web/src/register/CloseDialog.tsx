// Walks staff through closing the register session: the orders still open, the count, the
// difference, the fiscal Z reference, and the close itself. The result says only what happened.
import { useCallback, useEffect, useState } from 'react';

import { formatBusinessDate, formatTimeOnly } from '../format/dates';
import { formatMoney, moneyInputText } from '../format/money';
import { takeZReading } from '../fiscal';
import { commands } from '../generated/bindings';
import type { CommandPayloads, OpenOrderRow, RegisterView, ShiftView } from '../generated/records';
import { useT } from '../i18n/react';
import { readSettings } from '../platform/client';
import { member } from '../platform/guards';
import { useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import type { Submit } from '../staff/commands';
import { MoneyEntry, typedMinor } from './MoneyEntry';
import { closeResultKeys, overShort, type Difference } from './rules';
import { printReport, reportInputOf } from './ReportDialog';
import { PrintError } from '../printing/errors';
import { mailCloseReport } from './close-mail';
import { isolateLtr } from '../i18n/i18n';
import { useListingsTakingOrders, type OpenListing } from '../listings/taking-orders';

/** The listings that keep taking orders after the drawer closes, with what that means. */
function ListingsWarning({ listings }: { listings: readonly OpenListing[] }) {
  const { t } = useT();
  if (listings.length === 0) return null;
  return (
    <section role="alert" aria-label={t('corvanto.register.listings_open', { count: listings.length })}>
      <p><strong>{t('corvanto.register.listings_open', { count: listings.length })}</strong></p>
      <ul>{listings.map((l) => <li key={l.key}>{l.platform} · {l.name}</li>)}</ul>
      <p>{t('corvanto.register.listings_open_hint')}</p>
    </section>
  );
}

type Step = 'loading' | 'no-right' | 'load-error' | 'open-orders' | 'count' | 'reconcile' | 'z-ref' | 'confirm' | 'closed';
type Closed = { countedMinor: number; overShortMinor: number; zRef: string };

// The right the master checks when the register closes; no second person can lend it.
const CLOSE_RIGHT = 'register.close';

/** Whether this person may close the register; null when that could not be read (the master decides). */
async function mayClose(staffId: string): Promise<boolean | null> {
  const answer = await commands.getPermissions({ staffId }).catch(() => null);
  return answer?.status === 'ok' && Array.isArray(answer.data) ? answer.data.includes(CLOSE_RIGHT) : null;
}

/**
 * The shifts still open while the time clock is on, which the count step names: closing the drawer
 * ends nobody's shift. A training terminal's are its own make-believe, so it names none.
 */
async function stillClockedIn(): Promise<ShiftView[]> {
  const [settings, profile] = await Promise.all([
    readSettings(['timeclock.enabled']).catch(() => null),
    commands.getDeviceProfile().catch(() => null),
  ]);
  if (settings?.['timeclock.enabled'] !== true || !profile || profile.training) return [];
  const open = await commands.openShifts().catch(() => null);
  return open?.status === 'ok' ? open.data.filter((s) => !s.clockedOutAt && !s.voidedAt) : [];
}

/** The revision of a business date's close on the back-office queue; null when none or unreadable. */
async function queuedRevision(businessDate: string): Promise<number | null> {
  const list = await commands.closeQueueList().catch(() => null);
  if (list?.status !== 'ok') return null;
  return list.data.find((row) => row.businessDate === businessDate)?.revision ?? null;
}

/**
 * Whether the day's close reached the back-office queue after this close: the master's main window
 * builds and queues it as the close lands, so the result waits a few seconds to see it there
 * rather than claim it.
 */
async function closeQueued(businessDate: string, before: number | null): Promise<boolean> {
  for (let tries = 0; tries < 10; tries += 1) {
    const now = await queuedRevision(businessDate);
    if (now !== null && (before === null || now > before)) return true;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  return false;
}

/** The names of the others here who may close it. */
async function closers(staffId: string): Promise<string[]> {
  const answer = await commands.getStaffHolding({ permission: CLOSE_RIGHT, exceptStaffId: staffId }).catch(() => null);
  if (answer?.status !== 'ok' || !Array.isArray(answer.data)) return [];
  return answer.data.flatMap((row: unknown) => {
    const name = member(row, 'name');
    return typeof name === 'string' ? [name] : [];
  });
}

export function DifferenceText({ difference }: { difference: Difference }) {
  const { t } = useT();
  if (difference.state === 'balanced') return <span>{t('corvanto.register.balanced')}</span>;
  return (
    <span className="register-warning">
      {t(difference.state === 'over' ? 'corvanto.register.over_by' : 'corvanto.register.short_by', { amount: formatMoney(difference.minor) })}
    </span>
  );
}

function orderWhat(order: OpenOrderRow, t: (key: string, values?: Record<string, unknown>) => string): string {
  if (order.tableId) return t('corvanto.table', { id: order.tableId });
  if (order.tabName) return order.tabName;
  return `#${order.orderNumber ?? order.id.slice(0, 8)}`;
}

function WriteOff({ order, submit, onDone, onCancel }: { order: OpenOrderRow; submit: Submit; onDone: () => void; onCancel: () => void }) {
  const { t } = useT();
  const [reason, setReason] = useState('');
  const [sending, setSending] = useState(false);
  const send = async () => {
    if (reason.trim() === '' || sending) return;
    setSending(true);
    const done = await submit('order.write_off', { orderId: order.id, reason: reason.trim() }, t('corvanto.register.write_off'));
    setSending(false);
    if (done) onDone();
  };
  return (
    <div className="register-box" role="group" aria-label={t('corvanto.register.write_off')}>
      <p>{t('corvanto.register.write_off_ask', { amount: formatMoney(order.outstandingMinor), what: orderWhat(order, t) })}</p>
      <input type="text" aria-label={t('corvanto.register.write_off_reason')} placeholder={t('corvanto.register.write_off_reason')} value={reason} onChange={(event) => setReason(event.target.value)} />
      <div className="register-actions">
        <button type="button" className="till-button till-button--outline" onClick={onCancel}>
          {t('common.cancel')}
        </button>
        <button type="button" className="till-button till-button--danger" disabled={reason.trim() === '' || sending} onClick={() => void send()}>
          {sending ? t('corvanto.order.working') : t('corvanto.register.write_off')}
        </button>
      </div>
    </div>
  );
}

/** Takes the Z reading from the fiscal register this terminal drives; elsewhere, says where to take it. */
function DeviceZReading({ onTaken }: { onTaken: (zRef: string) => void }) {
  const { t } = useT();
  const [state, setState] = useState<'idle' | 'taking' | 'taken' | 'elsewhere' | string>('idle');
  const take = () => {
    setState('taking');
    takeZReading().then(
      (z) => {
        if (z.kind === 'taken') onTaken(z.zRef);
        setState(z.kind === 'none' ? 'idle' : z.kind);
      },
      (failure: unknown) => setState(failure instanceof Error && failure.message ? failure.message : t('corvanto.register.z_device_failed')),
    );
  };
  if (state === 'elsewhere') return <p role="status">{t('corvanto.register.z_device_elsewhere')}</p>;
  return (
    <>
      <button type="button" className="till-button till-button--outline" disabled={state === 'taking' || state === 'taken'} onClick={take}>
        {t('corvanto.register.z_device_take')}
      </button>
      {state !== 'idle' && state !== 'taking' && state !== 'taken' ? <p role="alert">{state}</p> : null}
    </>
  );
}

export function CloseDialog({ session, fiscalPath, submit, nameOf, onClose }: { session: RegisterView; fiscalPath: string; submit: Submit; nameOf: (id: string) => string; onClose: () => void }) {
  const { t } = useT();
  const [step, setStep] = useState<Step>('loading');
  const [orders, setOrders] = useState<OpenOrderRow[]>([]);
  const [note, setNote] = useState('');
  const [writingOff, setWritingOff] = useState<OpenOrderRow | null>(null);
  const [counted, setCounted] = useState('');
  const [zRef, setZRef] = useState('');
  const [sending, setSending] = useState(false);
  const [closed, setClosed] = useState<Closed | null>(null);
  // The Z copy prints on this device's report printer as the close lands: null while it is tried.
  const [zPrinted, setZPrinted] = useState<boolean | null>(null);
  const [zFailure, setZFailure] = useState<string | null>(null);
  const [queued, setQueued] = useState(false);
  // The report e-mailed to the venue's address for it: where it was queued, or why it was not.
  const [mailed, setMailed] = useState<{ tone: 'status' | 'alert'; text: string } | null>(null);
  const me = useStaffState().staff;
  const [others, setOthers] = useState<string[]>([]);
  const [clockedIn, setClockedIn] = useState<ShiftView[]>([]);
  const listings = useListingsTakingOrders(true);

  const readOpen = useCallback(async (): Promise<OpenOrderRow[] | null> => {
    const read = await commands.openOrdersAtClose().catch(() => null);
    if (read?.status !== 'ok') return null;
    setOrders(read.data);
    return read.data;
  }, []);
  const meId = me?.id ?? null;
  // Whether this person may close is asked before anything is counted, not at the last tap.
  const load = useCallback(() => {
    setStep('loading');
    void (async () => {
      if (meId !== null && (await mayClose(meId)) === false) {
        setOthers(await closers(meId));
        setStep('no-right');
        return;
      }
      const [found, open] = await Promise.all([readOpen(), stillClockedIn()]);
      setClockedIn(open);
      setStep(found === null ? 'load-error' : found.length > 0 ? 'open-orders' : 'count');
    })();
  }, [readOpen, meId]);
  useEffect(load, [load]);

  const countedMinor = typedMinor(counted);
  const difference = overShort(countedMinor ?? 0, session.expectedMinor);
  const unsettled = orders.reduce((sum, o) => sum + o.outstandingMinor, 0);
  const summary = t('corvanto.register.open_summary', { count: orders.length, amount: formatMoney(unsettled) });

  const close = async () => {
    if (countedMinor === undefined || sending) return;
    setSending(true);
    const payload: CommandPayloads['register.close'] = { countedMinor };
    if (zRef.trim() !== '') payload.zReportRef = zRef.trim();
    if (orders.length > 0 && note.trim() !== '') payload.openOrdersNote = note.trim();
    const queuedBefore = await queuedRevision(session.businessDate);
    const outcome = await submit('register.close', payload, t('corvanto.register.close'));
    setSending(false);
    if (!outcome) {
      setStep('reconcile');
      return;
    }
    const first = outcome.events[0];
    const reported = first?.type === 'register.closed' ? first.payload.overShortMinor : undefined;
    const overShortMinor = typeof reported === 'number' ? reported : countedMinor - session.expectedMinor;
    setClosed({ countedMinor, overShortMinor, zRef: zRef.trim() });
    setStep('closed');
    void closeQueued(session.businessDate, queuedBefore).then(setQueued);
    const request = { kind: 'Z' as const, sessionId: session.sessionId, closed: { countedMinor, overShortMinor, zReportRef: zRef.trim() || null } };
    const input = await reportInputOf(request, nameOf, t).catch(() => null);
    if (input !== null) {
      mailCloseReport(input).then(
        (queued) => queued && setMailed({ tone: 'status', text: t('corvanto.register.report_mailed', { address: isolateLtr(queued.queuedTo) }) }),
        (failure: unknown) => setMailed({ tone: 'alert', text: t('corvanto.register.report_not_mailed', { reason: failure instanceof Error ? failure.message : String(failure) }) }),
      );
    }
    try {
      if (input === null) throw new Error(t('corvanto.register.load_failed'));
      await printReport(input);
      setZPrinted(true);
    } catch (failure) {
      // No report printer here is no failure: the result says the copy did not print.
      if (!(failure instanceof PrintError && failure.job === 'no_report_printer')) setZFailure(failure instanceof Error ? failure.message : String(failure));
      setZPrinted(false);
    }
  };

  let body;
  let footer;
  const back = (to: Step) => (
    <button type="button" className="till-button till-button--outline" disabled={sending} onClick={() => setStep(to)}>
      {t('common.back')}
    </button>
  );
  const closeButton = (
    <button type="button" className="till-button till-button--danger" disabled={sending} onClick={() => void close()}>
      {sending ? t('corvanto.order.working') : t('corvanto.register.close')}
    </button>
  );
  if (step === 'loading') body = <p>{t('common.loading')}</p>;
  else if (step === 'no-right') {
    body = (
      <>
        <p role="alert">{t('corvanto.register.close_needs_right', { name: me?.name ?? '', permission: CLOSE_RIGHT })}</p>
        <p>{others.length > 0 ? t('corvanto.register.close_who_may', { names: others.join(', ') }) : t('corvanto.register.close_nobody_may')}</p>
      </>
    );
    footer = (
      <button type="button" className="till-button till-button--primary" onClick={onClose}>
        {t('common.close')}
      </button>
    );
  }
  else if (step === 'load-error') {
    body = <p role="alert">{t('corvanto.register.open_orders_failed')}</p>;
    footer = (
      <>
        <button type="button" className="till-button till-button--outline" onClick={onClose}>
          {t('common.cancel')}
        </button>
        <button type="button" className="till-button till-button--primary" onClick={load}>
          {t('common.retry')}
        </button>
      </>
    );
  } else if (step === 'open-orders') {
    body = (
      <>
        <ListingsWarning listings={listings} />
        <p>
          <strong>{summary}</strong>
        </p>
        <p>{t('corvanto.register.open_orders_hint')}</p>
        <ul className="register-list">
          {orders.map((order) => (
            <li key={order.id}>
              <span>{orderWhat(order, t)}</span>
              <span>
                {order.businessDate !== session.businessDate
                  ? t('corvanto.register.still_open_from', { date: formatBusinessDate(order.businessDate) })
                  : t('corvanto.register.open_since', { time: formatTimeOnly(order.openedAt) })}
              </span>
              <span>{formatMoney(order.outstandingMinor)}</span>
              <button type="button" className="till-button till-button--outline" aria-label={t('corvanto.register.write_off_what', { what: orderWhat(order, t) })} onClick={() => setWritingOff(order)}>
                {t('corvanto.register.write_off')}
              </button>
            </li>
          ))}
        </ul>
        {writingOff ? (
          <WriteOff
            order={writingOff}
            submit={submit}
            onCancel={() => setWritingOff(null)}
            onDone={() => {
              setWritingOff(null);
              void readOpen().then((found) => found?.length === 0 && setStep('count'));
            }}
          />
        ) : null}
        <label className="register-field">
          {t('corvanto.register.open_note')}
          <textarea placeholder={t('corvanto.register.open_note_placeholder')} value={note} onChange={(event) => setNote(event.target.value)} />
        </label>
      </>
    );
    footer = (
      <button type="button" className="till-button till-button--primary" disabled={note.trim() === ''} onClick={() => setStep('count')}>
        {t('common.continue')}
      </button>
    );
  } else if (step === 'count') {
    body = (
      <>
        {orders.length === 0 ? <ListingsWarning listings={listings} /> : null}
        {clockedIn.length > 0 ? (
          <section role="status">
            <p>{t('corvanto.register.clocked_in', { count: clockedIn.length })}</p>
            <ul>{clockedIn.map((s) => <li key={s.shiftId}>{s.staffName} · {formatTimeOnly(s.clockedInAt)}</li>)}</ul>
            <p>{t('corvanto.register.clocked_in_hint')}</p>
          </section>
        ) : null}
        <p>{t('corvanto.register.count_hint')}</p>
        {orders.length > 0 ? (
          <button type="button" className="till-button till-button--outline" onClick={() => setStep('open-orders')}>
            {summary}
          </button>
        ) : null}
        <MoneyEntry
          label={t('corvanto.register.counted')}
          value={counted}
          onChange={setCounted}
          placeholder={t('corvanto.register.counted_placeholder', { example: moneyInputText(24550) })}
          autoFocus
          onEnter={() => counted.trim() !== '' && countedMinor !== undefined && setStep('reconcile')}
        />
      </>
    );
    footer = (
      <button type="button" className="till-button till-button--primary" disabled={counted.trim() === '' || countedMinor === undefined} onClick={() => setStep('reconcile')}>
        {t('common.continue')}
      </button>
    );
  } else if (step === 'reconcile') {
    body = (
      <>
        <dl className="register-figures">
          <dt>{t('corvanto.register.expected')}</dt>
          <dd>{formatMoney(session.expectedMinor)}</dd>
          <dt>{t('corvanto.register.counted')}</dt>
          <dd>{formatMoney(countedMinor ?? 0)}</dd>
          <dt>{t('corvanto.register.over_short')}</dt>
          <dd>
            <DifferenceText difference={difference} />
          </dd>
        </dl>
        {difference.state !== 'balanced' ? <p>{t('corvanto.register.difference_hint')}</p> : null}
      </>
    );
    footer = (
      <>
        <button type="button" className="till-button till-button--outline" onClick={() => setStep('count')}>
          {t('corvanto.register.recount')}
        </button>
        <button type="button" className="till-button till-button--primary" onClick={() => setStep(fiscalPath === 'none' ? 'confirm' : 'z-ref')}>
          {t('common.continue')}
        </button>
      </>
    );
  } else if (step === 'z-ref') {
    body = (
      <>
        <p>{t(fiscalPath === 'manual' ? 'corvanto.register.z_manual_hint' : 'corvanto.register.z_device_unavailable')}</p>
        {fiscalPath !== 'manual' && fiscalPath !== 'none' ? <DeviceZReading onTaken={setZRef} /> : null}
        <label className="register-field">
          {t('corvanto.register.z_ref')}
          <input type="text" placeholder={t('corvanto.register.z_ref_placeholder')} value={zRef} onChange={(event) => setZRef(event.target.value)} />
        </label>
      </>
    );
    footer = (
      <>
        {back('reconcile')}
        {closeButton}
      </>
    );
  } else if (step === 'confirm') {
    body = (
      <>
        <p>{t('corvanto.register.confirm_close', { amount: formatMoney(countedMinor ?? 0) })}</p>
        <p>
          <DifferenceText difference={difference} />
        </p>
      </>
    );
    footer = (
      <>
        {back('reconcile')}
        {closeButton}
      </>
    );
  } else if (closed) {
    // Nothing is queued for a back office; the result says whether the Z copy printed and whether
    // its report was e-mailed.
    body = (
      <>
        <dl className="register-figures">
          <dt>{t('corvanto.register.counted')}</dt>
          <dd>{formatMoney(closed.countedMinor)}</dd>
          <dt>{t('corvanto.register.over_short')}</dt>
          <dd>
            <DifferenceText difference={overShort(closed.overShortMinor, 0)} />
          </dd>
          {closed.zRef ? (
            <>
              <dt>{t('corvanto.register.z_ref')}</dt>
              <dd>{closed.zRef}</dd>
            </>
          ) : null}
        </dl>
        {zPrinted === null
          ? null
          : closeResultKeys(queued, zPrinted).map((key) => (
              <p key={key} role="status">
                {t(key)}
              </p>
            ))}
        {zFailure ? <p role="alert">{zFailure}</p> : null}
        {mailed ? <p role={mailed.tone}>{mailed.text}</p> : null}
      </>
    );
    footer = (
      <button type="button" className="till-button till-button--primary" onClick={onClose}>
        {t('common.done')}
      </button>
    );
  }
  // Every step on the way to the close can be left without closing: the drawer is counted again later.
  const leavable = body !== undefined && step !== 'loading' && step !== 'no-right' && step !== 'load-error' && !closed;
  if (leavable)
    footer = (
      <>
        <button type="button" className="till-button till-button--outline" disabled={sending} onClick={onClose}>
          {t('common.cancel')}
        </button>
        {footer}
      </>
    );
  const dismiss = () => !sending && onClose();
  return (
    <TillDialog title={t(step === 'closed' ? 'corvanto.register.closed_title' : 'corvanto.register.close')} onClose={dismiss} footer={footer} wide>
      {body}
    </TillDialog>
  );
}
