// The register page: opens the drawer's session with a float, records pay-ins, drops and drawer
// openings, shows the open session's figures, closes it with a count, and lists past sessions.
// Every change is an engine command, so every device sees it.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatBusinessDate, formatTimeOnly } from '../format/dates';
import { formatDeduction, formatMoney, moneyInputText } from '../format/money';
import { commands } from '../generated/bindings';
import type { CloseQueueRow, RegisterSessionRow, RegisterView } from '../generated/records';
import { useT } from '../i18n/react';
import { readStaff } from '../staff/state';
import { useAdjustSettings } from '../order/adjust-settings';
import { useDeviceId } from '../platform/device';
import { useCommandSubmit } from '../staff/commands';
import { openDrawerNoSale } from '../printing/jobs';
import { showToast } from '../platform/toasts';
import { Toasts } from '../ui/Toasts';
import { CloseDialog, DifferenceText } from './CloseDialog';
import { CloseDetail, CloseMark, useCloseStates } from './CloseMark';
import { MoneyEntry, typedMinor } from './MoneyEntry';
import { ReportDialog, type ReportRequest } from './ReportDialog';
import { overShort } from './rules';
import '../ui/till.css';
import '../ui/adjust.css';
import './register.css';
import { onAnyEvent } from '../platform/client';

const PAGE = 60;
const RELOAD_ON = ['register.', 'cash.', 'tender.', 'refund.'];

type CashKind = 'pay_in' | 'drop' | 'no_sale';
const CASH_BUTTON: Record<CashKind, string> = { pay_in: 'corvanto.register.pay_in', drop: 'corvanto.register.drop', no_sale: 'corvanto.register.open_drawer' };
const QUICK: Record<CashKind, string[]> = { pay_in: [], drop: ['corvanto.register.quick_tips'], no_sale: ['corvanto.register.quick_change', 'corvanto.register.quick_correction'] };
const MOVEMENT_WORD: Record<string, string> = { pay_in: 'corvanto.register.pay_in', drop: 'corvanto.register.drop', payout: 'corvanto.register.payout', no_sale: 'corvanto.register.no_sale' };

type Loaded = { session: RegisterView | null; failed: boolean; history: RegisterSessionRow[]; recent: RegisterSessionRow[]; businessDate: string | null };

function useStaffNames(): (id: string | null) => string {
  const [names, setNames] = useState(new Map<string, string>());
  useEffect(() => {
    void readStaff().then((list) => list.ok && setNames(new Map(list.staff.map((s) => [s.id, s.name]))));
  }, []);
  return useCallback((id) => (id ? (names.get(id) ?? id) : ''), [names]);
}

function Glossary() {
  const { t } = useT();
  return (
    <details className="register-glossary">
      <summary>{t('corvanto.register.glossary')}</summary>
      <ul>
        {['float', 'pay_in', 'drop', 'open_drawer', 'x_report', 'close'].map((word) => (
          <li key={word}>{t(`corvanto.register.glossary_${word}`)}</li>
        ))}
      </ul>
    </details>
  );
}

function Figures({ session }: { session: RegisterView }) {
  const { t } = useT();
  const rows: [string, string, boolean?][] = [
    ['corvanto.register.opening_float', formatMoney(session.openingFloatMinor)],
    ['corvanto.register.cash_sales', formatMoney(session.cashTenderedMinor - session.cashChangeMinor)],
  ];
  if (session.cashTipsMinor > 0) rows.push(['corvanto.register.cash_tips', formatMoney(session.cashTipsMinor)]);
  rows.push(['corvanto.register.cash_refunds', formatDeduction(session.cashRefundsMinor)]);
  if (session.depositsCashTakenMinor > 0) rows.push(['corvanto.register.deposits_taken', formatMoney(session.depositsCashTakenMinor)]);
  if (session.depositsCashReturnedMinor > 0) rows.push(['corvanto.register.deposits_returned', formatDeduction(session.depositsCashReturnedMinor)]);
  rows.push(['corvanto.register.pay_ins', formatMoney(session.payInsMinor)]);
  rows.push(['corvanto.register.drops', formatDeduction(session.dropsMinor)]);
  rows.push(['corvanto.register.expected', formatMoney(session.expectedMinor), true]);
  return (
    <dl className="register-figures" aria-label={t('corvanto.register.figures')}>
      {rows.map(([key, amount, bold]) => (
        <div key={key} className={bold ? 'register-figures__total' : undefined}>
          <dt>{t(key)}</dt>
          <dd>{amount}</dd>
        </div>
      ))}
    </dl>
  );
}

function CashAction({ kind, busy, onSend, onCancel }: { kind: CashKind; busy: boolean; onSend: (amountMinor: number, reason: string) => void; onCancel: () => void }) {
  const { t } = useT();
  const [amount, setAmount] = useState('');
  const [reason, setReason] = useState('');
  const minor = kind === 'no_sale' ? 0 : typedMinor(amount);
  const ready = reason.trim() !== '' && minor !== undefined && (kind === 'no_sale' || minor > 0) && !busy;
  const send = () => ready && minor !== undefined && onSend(minor, reason.trim());
  return (
    <section className="register-box" role="group" aria-label={t(CASH_BUTTON[kind])}>
      {kind === 'no_sale' ? <p>{t('corvanto.register.drawer_hint')}</p> : <MoneyEntry label={t('corvanto.register.amount')} value={amount} onChange={setAmount} autoFocus onEnter={send} />}
      <label className="register-field">
        {t('corvanto.register.reason')}
        <input type="text" value={reason} onChange={(event) => setReason(event.target.value)} onKeyDown={(event) => event.key === 'Enter' && send()} />
      </label>
      {QUICK[kind].length > 0 ? (
        <div className="note-chips">
          {QUICK[kind].map((key) => (
            <button key={key} type="button" className="till-chip" onClick={() => setReason(t(key))}>
              {t(key)}
            </button>
          ))}
        </div>
      ) : null}
      <div className="register-actions">
        <button type="button" className="till-button till-button--outline" onClick={onCancel}>
          {t('common.cancel')}
        </button>
        <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={send}>
          {busy ? t('corvanto.order.working') : t(CASH_BUTTON[kind])}
        </button>
      </div>
    </section>
  );
}

function OpenSession({ session, businessDate, nameOf, busy, onCash, onReport, onClose }: {
  session: RegisterView;
  businessDate: string | null;
  nameOf: (id: string | null) => string;
  busy: boolean;
  onCash: (kind: CashKind, amountMinor: number, reason: string) => Promise<void>;
  onReport: () => void;
  onClose: () => void;
}) {
  const { t } = useT();
  const [cash, setCash] = useState<CashKind | null>(null);
  return (
    <>
      {businessDate !== null && businessDate !== session.businessDate ? (
        <div className="register-box register-warning" role="alert">
          <strong>{t('corvanto.register.stale_session', { date: formatBusinessDate(session.businessDate) })}</strong>
          <p>{t('corvanto.register.stale_session_hint')}</p>
        </div>
      ) : null}
      <p>
        {t('corvanto.register.opened', { time: formatTimeOnly(session.openedAt), name: nameOf(session.openedByStaffId) })}
        {session.sessionSeq > 1 ? ` ${t('corvanto.register.session_n', { seq: session.sessionSeq })}` : ''}
      </p>
      <Figures session={session} />
      {session.movements.length > 0 ? (
        <ul className="register-list" aria-label={t('corvanto.register.movements')}>
          {session.movements.map((m) => (
            <li key={m.id}>
              <span>
                {t(MOVEMENT_WORD[m.kind] ?? 'corvanto.register.drop')}
                {m.reason ? ` — ${m.reason}` : ''}
              </span>
              <span>{m.kind === 'no_sale' ? '—' : formatMoney(m.amountMinor)}</span>
            </li>
          ))}
        </ul>
      ) : null}
      {cash ? (
        <CashAction
          key={cash}
          kind={cash}
          busy={busy}
          onCancel={() => setCash(null)}
          onSend={(amountMinor, reason) => void onCash(cash, amountMinor, reason).then(() => setCash(null))}
        />
      ) : (
        <div className="register-actions">
          {(['pay_in', 'drop', 'no_sale'] as const).map((kind) => (
            <button key={kind} type="button" className="till-button till-button--outline" onClick={() => setCash(kind)}>
              {t(CASH_BUTTON[kind])}
            </button>
          ))}
          <button type="button" className="till-button till-button--outline" onClick={onReport}>
            {t('corvanto.register.x_report_button')}
          </button>
          <button type="button" className="till-button till-button--danger" onClick={onClose}>
            {t('corvanto.register.close_z')}
          </button>
        </div>
      )}
    </>
  );
}

function Opening({ busy, recent, nameOf, onOpen, onZCopy }: {
  busy: boolean;
  recent: RegisterSessionRow[];
  nameOf: (id: string | null) => string;
  onOpen: (floatMinor: number) => void;
  onZCopy: (row: RegisterSessionRow) => void;
}) {
  const { t } = useT();
  const [float, setFloat] = useState('');
  const minor = typedMinor(float);
  const open = () => !busy && minor !== undefined && onOpen(minor);
  const last = recent.find((row) => row.closedAt !== null);
  return (
    <>
      <MoneyEntry
        label={t('corvanto.register.opening_float')}
        value={float}
        onChange={setFloat}
        placeholder={t('corvanto.register.float_placeholder', { example: moneyInputText(10000) })}
        autoFocus
        onEnter={open}
      />
      <button type="button" className="till-button till-button--primary" disabled={busy || minor === undefined} onClick={open}>
        {busy ? t('corvanto.order.working') : t('corvanto.register.open')}
      </button>
      {last ? (
        <details className="register-box">
          <summary>
            {t('corvanto.register.last_close')} · {formatBusinessDate(last.businessDate)} · {t('corvanto.register.over_short')}{' '}
            {last.overShortMinor ? <DifferenceText difference={overShort(last.overShortMinor, 0)} /> : t('corvanto.register.balanced')}
          </summary>
          <p>{t('corvanto.register.closed_at', { time: formatTimeOnly(last.closedAt), name: nameOf(last.closedByStaffId) })}</p>
          <button type="button" className="till-button till-button--outline" onClick={() => onZCopy(last)}>
            {t('corvanto.register.z_copy_button')}
          </button>
        </details>
      ) : null}
    </>
  );
}

function History({ rows, closes, onCloseOpen, date, onDate, pageFull, onMore, nameOf, onZCopy }: {
  rows: RegisterSessionRow[];
  closes: Map<string, CloseQueueRow> | null;
  onCloseOpen: (row: CloseQueueRow) => void;
  date: string;
  onDate: (date: string) => void;
  pageFull: boolean;
  onMore: () => void;
  nameOf: (id: string | null) => string;
  onZCopy: (row: RegisterSessionRow) => void;
}) {
  const { t } = useT();
  const perDate = useMemo(() => rows.reduce((m, r) => m.set(r.businessDate, (m.get(r.businessDate) ?? 0) + 1), new Map<string, number>()), [rows]);
  return (
    <>
      <div className="register-actions">
        <label className="register-field">
          {t('corvanto.register.jump_to_date')}
          <input type="date" value={date} onChange={(event) => onDate(event.target.value)} />
        </label>
        <button type="button" className="till-button till-button--outline" disabled={date === ''} onClick={() => onDate('')}>
          {t('corvanto.register.all_dates')}
        </button>
      </div>
      {rows.length === 0 ? (
        <p>{t('corvanto.register.no_sessions')}</p>
      ) : (
        <table className="register-table">
          <thead>
            <tr>
              {['date', ...(closes ? ['close'] : []), 'opened', 'closed', 'opening_float', 'counted', 'over_short', 'z_ref', 'z_copy'].map((c) => (
                <th key={c}>{t(`corvanto.register.col_${c}`)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.sessionId}>
                <td>
                  {formatBusinessDate(row.businessDate)}
                  {(perDate.get(row.businessDate) ?? 0) > 1 ? ` #${row.sessionSeq}` : ''}
                </td>
                {closes ? <td><CloseMark row={closes.get(row.businessDate)} onOpen={onCloseOpen} /></td> : null}
                <td>
                  {formatTimeOnly(row.openedAt)} {nameOf(row.openedByStaffId)}
                </td>
                <td>{row.closedAt ? `${formatTimeOnly(row.closedAt)} ${nameOf(row.closedByStaffId)}` : <span className="badge badge--success">{t('corvanto.register.open_badge')}</span>}</td>
                <td>{formatMoney(row.openingFloatMinor)}</td>
                <td>{row.countedMinor === null ? '' : formatMoney(row.countedMinor)}</td>
                <td className={row.overShortMinor ? 'register-warning' : 'register-ok'}>{row.closedAt === null || row.overShortMinor === null ? '' : row.overShortMinor === 0 ? '0' : formatMoney(row.overShortMinor)}</td>
                <td>{row.zReportRef ?? ''}</td>
                <td>
                  {row.closedAt ? (
                    <button type="button" className="till-button till-button--outline" onClick={() => onZCopy(row)}>
                      {t('corvanto.register.col_z_copy')}
                    </button>
                  ) : null}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {pageFull ? (
        <button type="button" className="till-button till-button--outline" onClick={onMore}>
          {t('corvanto.register.show_more')}
        </button>
      ) : null}
    </>
  );
}

export function RegisterPage() {
  const { t } = useT();
  const navigate = useNavigate();
  const nameOf = useStaffNames();
  const { fiscalPath } = useAdjustSettings();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [tab, setTab] = useState<'register' | 'history'>('register');
  const [date, setDate] = useState('');
  const [pageSize, setPageSize] = useState(PAGE);
  const [busy, setBusy] = useState(false);
  // The session as it stood when the close began: the reload after the close finds none.
  const [closing, setClosing] = useState<RegisterView | null>(null);
  const [report, setReport] = useState<ReportRequest | null>(null);
  const closes = useCloseStates();
  const [closeShown, setCloseShown] = useState<CloseQueueRow | null>(null);

  const load = useCallback(async () => {
    const [register, history, recent, business] = await Promise.all([
      commands.getRegister().catch(() => null),
      commands.registerHistory({ limit: pageSize, date: date === '' ? null : date }).catch(() => null),
      commands.registerHistory({ limit: 5, date: null }).catch(() => null),
      commands.getBusinessDate().catch(() => null),
    ]);
    setLoaded((before) => ({
      session: register?.status === 'ok' ? register.data : (before?.session ?? null),
      failed: register?.status !== 'ok',
      history: history?.status === 'ok' ? history.data : (before?.history ?? []),
      recent: recent?.status === 'ok' ? recent.data : (before?.recent ?? []),
      businessDate: business?.status === 'ok' ? business.data : (before?.businessDate ?? null),
    }));
  }, [pageSize, date]);
  const { submit, approvalUi } = useCommandSubmit(useDeviceId(), () => load());

  useEffect(() => {
    void load();
    return onAnyEvent((event) => {
      if (event === null || RELOAD_ON.some((prefix) => event.type.startsWith(prefix))) void load();
    });
  }, [load]);

  const sending = async (task: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await task();
    } finally {
      setBusy(false);
    }
  };
  const cashMove = (kind: CashKind, amountMinor: number, reason: string) =>
    sending(async () => {
      const done = await submit('cash.move', { kind, amountMinor, reason }, t(CASH_BUTTON[kind]));
      // The no-sale stands on the record; the drawer this device drives opens for it.
      if (!done || kind !== 'no_sale') return;
      try {
        const opened = await openDrawerNoSale();
        showToast({ tone: opened ? 'success' : 'info', title: t(opened ? 'corvanto.printing.drawer_opened' : 'corvanto.register.no_drawer'), detail: null });
      } catch (failure) {
        showToast({ tone: 'error', title: failure instanceof Error ? failure.message : t('corvanto.printing.print_failed'), detail: null });
      }
    });

  const session = loaded?.session ?? null;
  const today = loaded?.businessDate ?? null;
  return (
    <div className="register-page">
      <header className="register-header">
        <button type="button" className="till-button till-button--outline" onClick={() => navigate('/')}>
          {t('corvanto.register.back_to_till')}
        </button>
        <h1>{t('corvanto.register.title')}</h1>
        {loaded && !loaded.failed ? (
          <span className={session ? 'badge badge--success' : 'badge'}>{t(session ? 'corvanto.register.open_badge' : 'corvanto.register.closed_badge')}</span>
        ) : null}
        {session ? (
          session.businessDate === today ? (
            <span>{formatBusinessDate(session.businessDate)}</span>
          ) : (
            <span className="badge badge--warning">{t('corvanto.register.business_day', { date: formatBusinessDate(session.businessDate) })}</span>
          )
        ) : null}
        <Glossary />
      </header>
      <div role="tablist" className="adjust-choice">
        {(['register', 'history'] as const).map((id) => (
          <button key={id} type="button" role="tab" className="till-button till-button--outline" aria-selected={tab === id} onClick={() => setTab(id)}>
            {t(`corvanto.register.tab_${id}`)}
          </button>
        ))}
      </div>
      <main role="tabpanel" className="register-body">
        {loaded === null ? <p>{t('common.loading')}</p> : null}
        {loaded?.failed ? (
          <div role="alert">
            <p>{t('corvanto.register.load_failed')}</p>
            <button type="button" className="till-button till-button--outline" onClick={() => void load()}>
              {t('common.retry')}
            </button>
          </div>
        ) : null}
        {loaded && !loaded.failed && tab === 'register' ? (
          session ? (
            <OpenSession
              session={session}
              businessDate={today}
              nameOf={nameOf}
              busy={busy}
              onCash={cashMove}
              onReport={() => setReport({ kind: 'X', sessionId: session.sessionId })}
              onClose={() => setClosing(session)}
            />
          ) : (
            <Opening
              busy={busy}
              recent={loaded.recent}
              nameOf={nameOf}
              onOpen={(openingFloatMinor) => void sending(() => submit('register.open', { openingFloatMinor }, t('corvanto.register.open')))}
              onZCopy={(row) => setReport({ kind: 'Z', sessionId: row.sessionId, closed: row })}
            />
          )
        ) : null}
        {loaded && tab === 'history' ? (
          <History
            rows={loaded.history}
            closes={closes.rows}
            onCloseOpen={setCloseShown}
            date={date}
            onDate={(next) => {
              setDate(next);
              setPageSize(PAGE);
            }}
            pageFull={loaded.history.length >= pageSize}
            onMore={() => setPageSize((size) => size + PAGE)}
            nameOf={nameOf}
            onZCopy={(row) => setReport({ kind: 'Z', sessionId: row.sessionId, closed: row })}
          />
        ) : null}
      </main>
      {closeShown ? (
        <CloseDetail row={closeShown} onClose={() => setCloseShown(null)} onDone={() => {
          setCloseShown(null);
          void closes.reload();
          void load();
        }} />
      ) : null}
      {closing ? (
        <CloseDialog
          session={closing}
          fiscalPath={fiscalPath}
          submit={submit}
          nameOf={nameOf}
          onClose={() => {
            setClosing(null);
            void load();
          }}
        />
      ) : null}
      {report ? <ReportDialog request={report} nameOf={nameOf} onClose={() => setReport(null)} /> : null}
      {approvalUi}
      <Toasts />
    </div>
  );
}
