// The revenue-service screen: for waybills and tax invoices, the documents issued from this venue
// with their status, number, history and the acts staff may take on them, those of the company's
// account at the service (issued there, received), and the CSV export of the list shown. The
// venue's own lists are read again whenever the ledger changes.
import { Fragment, useEffect, useState } from 'react';

import { formatDateTime } from '../format/dates';
import { toBase64 } from '../base64';
import { listen } from '../events';
import { commands } from '../generated/bindings';
import type { B2bDocumentRow, B2bHistoryEntry, B2bSellerCount } from '../generated/records';
import { useT } from '../i18n/react';
import { invoke } from '../ipc';
import { errorText } from '../logger';
import { member } from '../platform/guards';
import { holdsPermission, useStaffState } from '../staff/state';
import { store } from '../store';
import { AccountDocuments } from './AccountDocuments';
import type { Adapter } from '../tax-documents/adapter';
import { csvFileName, csvText } from './exports';
import { PAGE, PERIODS, actsFor, documentFilter, historyLines, numberShown, ownExportRows, type Act, type CustomDates, type Period } from './ledger';
import { PeriodPicker } from './PeriodPicker';
import { TinText } from './TinText';
import { vatPayerMarks } from './vat-payers';
import {
  LEDGER_EVENT, adapterFor, announceLedger, drainDocuments, readDocumentSettings, readTerminalAccount, sellerContext, type DocumentSettings, type TerminalAccount,
} from '../tax-documents/terminal';

const S = 'corvanto.b2b.';
const TAB_KEY = 'b2b_documents_tab';
const KINDS = ['waybill', 'invoice'] as const;
type Kind = (typeof KINDS)[number];
const STATUSES = ['queued', 'drafted', 'activated', 'sent', 'closed', 'confirmed', 'refused', 'cancel_requested', 'cancelled', 'error'] as const;
type Source = 'own' | 'issued' | 'received';

type Setup = { settings: DocumentSettings; held: TerminalAccount; today: string };

async function readSetup(): Promise<Setup> {
  const [settings, held, date] = await Promise.all([
    readDocumentSettings(),
    readTerminalAccount().catch((): TerminalAccount => ({ account: null, secretStored: false, complete: false })),
    commands.getBusinessDate().then((a) => (a.status === 'ok' ? a.data : null), () => null),
  ]);
  const today = date ?? new Date().toISOString().slice(0, 10);
  return { settings, held, today };
}

async function settled<T>(call: Promise<{ status: 'ok'; data: T } | { status: 'error'; error: unknown }>): Promise<T> {
  const answer = await call;
  if (answer.status === 'error') throw new Error(errorText(answer.error));
  return answer.data;
}

const money = (minor: number) => (minor / 100).toFixed(2);

/** The service-side step of an act, then the outbox's; the sentence of a failure. */
async function act(which: Act, doc: B2bDocumentRow, adapter: Adapter | null, actor: string): Promise<void> {
  const ref = doc.rsgeId;
  const invoice = doc.kind === 'invoice';
  const readBack = async (a: Adapter) => {
    const read = await (invoice ? a.readInvoice(ref!) : a.readWaybill(ref!)).catch(() => null);
    if (read && Object.keys(read.details).length > 0) await settled(commands.b2bSetDetails({ id: doc.id, details: JSON.stringify(read.details) }));
  };
  switch (which) {
    case 'retry':
      await settled(commands.b2bRetry({ id: doc.id, actor }));
      return;
    case 'withdraw':
      if (doc.status === 'drafted' && ref && adapter) await (invoice ? adapter.deleteInvoice(ref) : adapter.deleteWaybill(ref));
      await settled(commands.b2bCancel({ id: doc.id, actor }));
      return;
    case 'close':
      if (!adapter || !ref) throw new Error('the Revenue Service account is not configured on this terminal');
      await adapter.closeWaybill(ref);
      await settled(commands.b2bMarkClosed({ id: doc.id, actor }));
      await readBack(adapter);
      return;
    case 'cancel':
      if (!adapter || !ref) throw new Error('the Revenue Service account is not configured on this terminal');
      await (invoice ? adapter.cancelInvoice(ref) : adapter.cancelWaybill(ref));
      await settled(commands.b2bMarkCancelRequested({ id: doc.id, actor }));
      await readBack(adapter);
      return;
  }
}

function History({ doc }: { doc: B2bDocumentRow }) {
  const { t } = useT();
  const [entries, setEntries] = useState<B2bHistoryEntry[] | null>(null);
  useEffect(() => {
    if (!doc.orderId) return setEntries([]);
    settled(commands.b2bHistoryForOrder({ orderId: doc.orderId })).then((all) => setEntries(all.filter((e) => e.documentId === doc.id)), () => setEntries([]));
  }, [doc.id, doc.updatedAt]);
  if (entries === null) return <p role="status">{t('common.loading')}</p>;
  return (
    <ol className="b2b-history" aria-label={t(`${S}history`)}>
      {historyLines(entries).map(({ entry, firstAttempt }) => (
        <li key={entry.id}>
          {formatDateTime(entry.at)} · {t(`${S}act_${entry.act}`, { defaultValue: entry.act })} · {t(`${S}status_${entry.status}`)}
          {firstAttempt !== null ? ` · ${t(`${S}attempt`, { n: firstAttempt })}` : ''}
          {entry.actor ? ` · ${entry.actor}` : ''}
          {entry.detail ? ` · ${entry.detail}` : ''}
        </li>
      ))}
    </ol>
  );
}

export function RevenueServicePage() {
  const { t } = useT();
  const staff = useStaffState();
  const [setup, setSetup] = useState<Setup | null>(null);
  const [kind, setKind] = useState<Kind>('invoice');
  const [source, setSource] = useState<Source>('own');
  const [status, setStatus] = useState<string>('');
  const [period, setPeriod] = useState<Period>('last30');
  const [custom, setCustom] = useState<CustomDates>({ from: '', to: '' });
  const [limit, setLimit] = useState(PAGE);
  const [rows, setRows] = useState<B2bDocumentRow[] | null>(null);
  const [others, setOthers] = useState(0);
  const [open, setOpen] = useState<string | null>(null);
  const [notice, setNotice] = useState<{ tone: 'status' | 'alert'; text: string } | null>(null);
  const [working, setWorking] = useState(false);
  const [tick, setTick] = useState(0);

  useEffect(() => {
    void readSetup().then(setSetup, () => setSetup(null));
    void store.getItem(TAB_KEY).then((k) => (k === 'waybill' || k === 'invoice') && setKind(k));
    return listen(LEDGER_EVENT, () => setTick((n) => n + 1));
  }, []);
  const context = setup ? sellerContext(setup.held.account, setup.settings.companyId) : null;
  useEffect(() => {
    if (!setup || !context || source !== 'own') return;
    let live = true;
    const filter = documentFilter(kind, status || null, period, setup.today, context, custom);
    settled(commands.b2bDocumentsList({ filter, limit, offset: 0 })).then((r) => live && setRows(r), (e: unknown) => live && setNotice({ tone: 'alert', text: errorText(e) }));
    settled(commands.b2bSellerCounts()).then((counts: B2bSellerCount[]) => {
      if (!live) return;
      setOthers(counts.filter((c) => !c.simulated && c.sellerTin !== null && c.sellerTin !== context.sellerTin).reduce((s, c) => s + c.count, 0));
    }, () => undefined);
    return () => {
      live = false;
    };
  }, [setup, kind, status, period, custom, limit, tick, source]);

  if (!setup) return <p role="status">{t('common.loading')}</p>;
  if (!setup.settings.on) return <p className="page-empty">{t(`${S}off`)}</p>;
  const actor = staff.staff?.id ?? '';
  const mayAct = holdsPermission('fiscal.write', staff) && actor !== '';
  const adapter = adapterFor(setup.settings, setup.held);
  const marks = adapter && setup.held.account ? vatPayerMarks(`${setup.held.account.su}|${setup.held.account.tin}`, (tin) => adapter.lookupTin(tin)) : null;

  const chooseKind = (next: Kind) => {
    setKind(next);
    setLimit(PAGE);
    void store.setItem(TAB_KEY, next);
  };
  const run = async (which: Act, doc: B2bDocumentRow) => {
    setWorking(true);
    setNotice(null);
    try {
      await act(which, doc, adapter, actor);
      setNotice({ tone: 'status', text: t(`${S}done_${which}`) });
    } catch (error) {
      setNotice({ tone: 'alert', text: errorText(error) });
    } finally {
      setWorking(false);
      await announceLedger();
      void drainDocuments();
    }
  };
  const exportList = async () => {
    if (!rows) return;
    const header = (kind === 'waybill' ? WAYBILL_COLUMNS : INVOICE_COLUMNS).map((c) => t(`${S}csv_${c}`));
    const file = csvText(header, ownExportRows(kind, rows, {
      status: (d) => t(`${S}status_${d.status}`),
      serviceStatus: (d) => serviceStatusOf(d),
      staff: (id) => id,
      local: (instant) => formatDateTime(instant).slice(0, 16),
    }));
    const name = csvFileName(kind === 'waybill' ? 'waybills' : 'tax-invoices', new Date());
    try {
      const saved = await invoke<{ name: string }>('plugin:fs|write_file', { path: name, contents: toBase64(new TextEncoder().encode(file)) });
      setNotice({ tone: 'status', text: t(`${S}saved`, { count: rows.length, name: saved.name }) });
    } catch (error) {
      setNotice({ tone: 'alert', text: error instanceof Error && error.message ? error.message : t(`${S}not_saved`) });
    }
  };

  return (
    <main className="page b2b-page" aria-label={t(`${S}page_title`)}>
      <header className="page__header">
        <h1>{t(`${S}page_title`)}</h1>
        <div role="tablist" aria-label={t(`${S}kind`)}>
          {KINDS.map((k) => (
            <button key={k} type="button" role="tab" aria-selected={kind === k} className="till-button till-button--outline" onClick={() => chooseKind(k)}>
              {t(`${S}kind_${k}`)}
            </button>
          ))}
        </div>
      </header>
      <div role="tablist" aria-label={t(`${S}source`)}>
        {(['own', 'issued', 'received'] as const).map((s) => (
          <button key={s} type="button" role="tab" aria-selected={source === s} className="till-button till-button--outline" onClick={() => setSource(s)}>
            {t(`${S}source_${s}`)}
          </button>
        ))}
      </div>
      {source !== 'own' ? (
        <AccountDocuments key={`${kind}-${source}`} kind={kind} direction={source} adapter={adapter} context={context!} today={setup.today} inventoryOn={setup.settings.inventoryOn} marks={marks} />
      ) : (
        <>
          <div className="b2b-filters">
            <label>
              <span>{t(`${S}status`)}</span>
              <select value={status} onChange={(e) => { setStatus(e.target.value); setLimit(PAGE); }}>
                <option value="">{t(`${S}status_any`)}</option>
                {STATUSES.map((s) => <option key={s} value={s}>{t(`${S}status_${s}`)}</option>)}
              </select>
            </label>
            <PeriodPicker periods={PERIODS} period={period} custom={custom}
              onPeriod={(p) => { setPeriod(p); setLimit(PAGE); }} onCustom={(c) => { setCustom(c); setLimit(PAGE); }} />
            <button type="button" className="till-button till-button--outline" disabled={!rows || rows.length === 0} onClick={() => void exportList()}>
              {t(`${S}export`)}
            </button>
          </div>
          {others > 0 ? <p className="pay-view__note" role="note">{t(`${S}other_sellers`, { count: others })}</p> : null}
          {notice ? <p className="pay-view__note" role={notice.tone}>{notice.text}</p> : null}
          {rows === null ? <p role="status">{t('common.loading')}</p> : rows.length === 0 ? <p className="page-empty">{t(`${S}nothing_own`)}</p> : (
            <table className="b2b-table">
              <thead>
                <tr>
                  <th>{t(`${S}col_number`)}</th><th>{t(`${S}col_status`)}</th><th>{t(`${S}col_buyer`)}</th><th>{t(`${S}col_sum`)}</th><th>{t(`${S}col_requested`)}</th><th />
                </tr>
              </thead>
              <tbody>
                {rows.map((doc) => (
                  <Fragment key={doc.id}>
                    <tr>
                      <td>{numberShown(doc) ?? '—'}</td>
                      <td>{t(`${S}status_${doc.status}`)}{doc.status === 'error' && doc.lastError ? <div className="b2b-table__error">{doc.lastError}</div> : null}</td>
                      <td><TinText name={doc.buyerName} tin={doc.buyerTin} marks={marks} /></td>
                      <td>{money(doc.grossTotal)}</td>
                      <td>{formatDateTime(doc.requestedAt)}</td>
                      <td className="b2b-table__acts">
                        <button type="button" className="till-button till-button--outline" aria-expanded={open === doc.id} onClick={() => setOpen((o) => (o === doc.id ? null : doc.id))}>
                          {t(`${S}history`)}
                        </button>
                        {mayAct ? actsFor(doc).map((which) => (
                          <button key={which} type="button" className="till-button till-button--outline" disabled={working} onClick={() => void run(which, doc)}>
                            {t(`${S}act_button_${which}`)}
                          </button>
                        )) : null}
                      </td>
                    </tr>
                    {open === doc.id ? <tr><td colSpan={6}><History doc={doc} /></td></tr> : null}
                  </Fragment>
                ))}
              </tbody>
            </table>
          )}
          {rows && rows.length >= limit ? (
            <button type="button" className="till-button till-button--outline" onClick={() => setLimit((l) => l + PAGE)}>{t(`${S}more`)}</button>
          ) : null}
        </>
      )}
    </main>
  );
}

const WAYBILL_COLUMNS = ['number', 'status', 'service_status', 'waybill_type', 'buyer', 'buyer_tin', 'sum', 'transport', 'driver', 'driver_tin', 'car', 'from', 'to', 'start', 'activated', 'delivered', 'issued', 'issued_by', 'last_answer'];
const INVOICE_COLUMNS = ['number', 'status', 'service_status', 'buyer', 'buyer_tin', 'sum', 'vat', 'operation_date', 'lines', 'waybill', 'activated', 'confirmed', 'issued', 'issued_by', 'last_answer'];

function serviceStatusOf(doc: B2bDocumentRow): string {
  try {
    const details: unknown = JSON.parse(doc.rsgeDetails ?? '{}');
    const en = member(details, 'statusTextEn');
    const ka = member(details, 'statusText');
    return typeof en === 'string' ? en : typeof ka === 'string' ? ka : '';
  } catch {
    return '';
  }
}
