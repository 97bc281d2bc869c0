// The documents of the company's account at the revenue service on the screen: those issued there
// and those received, for one kind and period, with a search, the totals, the answers recorded
// here, a document read in full, confirming (or rejecting a waybill) as the person signed in, the
// hand-over of a received waybill to stock receiving, and the CSV export of the list shown.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatDateTime } from '../format/dates';
import { toBase64 } from '../base64';
import { commands } from '../generated/bindings';
import type { B2bAnswerRow } from '../generated/records';
import { useT } from '../i18n/react';
import { invoke } from '../ipc';
import { errorText } from '../logger';
import { holdsPermission, readStaff, useStaffState } from '../staff/state';
import type { AccountDocumentDetail, AccountDocumentRow, Direction, DocumentKind } from '../tax-documents/account-documents';
import type { Adapter } from '../tax-documents/adapter';
import { accountExportRows, awaitingCount, listedRows, recordedLine, waybillHandOff } from './account-view';
import { csvFileName, csvText } from './exports';
import { ACCOUNT_PERIODS, periodRange, type CustomDates, type Period } from './ledger';
import { PeriodPicker } from './PeriodPicker';
import { TinText } from './TinText';
import type { VatPayerMarks } from './vat-payers';
import type { SellerContext } from '../tax-documents/sender';

const S = 'corvanto.b2b.';
const money = (minor: number) => (minor / 100).toFixed(2);

async function staffNames(): Promise<Map<string, string>> {
  const read = await readStaff().catch(() => null);
  return new Map(read?.ok ? read.staff.map((s) => [s.id, s.name]) : []);
}

export function AccountDocuments({ kind, direction, adapter, context, today, inventoryOn, marks = null }: {
  kind: DocumentKind; direction: Direction; adapter: Adapter | null; context: SellerContext; today: string; inventoryOn: boolean; marks?: VatPayerMarks | null;
}) {
  const { t, language } = useT();
  const navigate = useNavigate();
  const staff = useStaffState();
  const [period, setPeriod] = useState<Period>('last30');
  const [custom, setCustom] = useState<CustomDates>({ from: '', to: '' });
  const [search, setSearch] = useState('');
  const [onlyAwaiting, setOnlyAwaiting] = useState(false);
  const [rows, setRows] = useState<AccountDocumentRow[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [answers, setAnswers] = useState<B2bAnswerRow[]>([]);
  const [names, setNames] = useState<Map<string, string>>(new Map());
  const [opened, setOpened] = useState<{ row: AccountDocumentRow; detail: AccountDocumentDetail | null } | null>(null);
  const [asking, setAsking] = useState<{ row: AccountDocumentRow; answer: 'confirm' | 'reject' } | null>(null);
  const [notice, setNotice] = useState<{ tone: 'status' | 'alert'; text: string } | null>(null);
  const [tick, setTick] = useState(0);

  useEffect(() => {
    if (!adapter) return;
    let live = true;
    const { from, to } = periodRange(period, today, custom);
    setRows(null);
    setFailure(null);
    adapter.listAccountDocuments(kind, direction, from!, to!).then((r) => live && setRows(r), (e: unknown) => live && setFailure(errorText(e)));
    commands.b2bAnswers({ companyTin: context.sellerTin, simulated: context.simulated }).then((a) => live && a.status === 'ok' && setAnswers(a.data), () => undefined);
    void staffNames().then((n) => live && setNames(n));
    return () => {
      live = false;
    };
  }, [adapter, kind, direction, period, custom, tick]);

  if (!adapter) return <p className="page-empty">{t(`${S}no_adapter`)}</p>;
  const actor = staff.staff?.id ?? null;
  const mayAnswer = actor !== null && holdsPermission('fiscal.write', staff);
  const georgianFirst = language.startsWith('ka');
  const shown = rows ? listedRows(rows, search, onlyAwaiting) : [];
  const awaiting = rows ? awaitingCount(rows) : 0;
  const line = (row: AccountDocumentRow) => recordedLine(row, answers, (id) => names.get(id) ?? id, (at) => formatDateTime(at));

  const give = async (row: AccountDocumentRow, answer: 'confirm' | 'reject') => {
    setAsking(null);
    const allowed = await commands.b2bAuthorizeAnswer({ actor: actor ?? '' });
    if (allowed.status === 'error') return setNotice({ tone: 'alert', text: errorText(allowed.error) });
    try {
      await adapter.answerAccountDocument(kind, row.ref, answer);
    } catch (error) {
      return setNotice({ tone: 'alert', text: t(`${S}answer_refused`, { error: errorText(error) }) });
    }
    const recorded = await commands.b2bRecordAnswer({
      actor: actor ?? '',
      request: { kind, externalRef: row.ref, companyTin: context.sellerTin, simulated: context.simulated, answer: answer === 'confirm' ? 'confirmed' : 'rejected', number: row.number },
    }).catch(() => null);
    const done = t(`${S}${answer === 'reject' ? 'answered_rejected' : kind === 'waybill' ? 'answered_waybill' : 'answered_invoice'}`);
    setNotice({ tone: 'status', text: recorded?.status === 'ok' ? done : `${done} ${t(`${S}answer_not_recorded`)}` });
    setTick((n) => n + 1);
  };
  const open = async (row: AccountDocumentRow) => {
    try {
      setOpened({ row, detail: await adapter.readAccountDocument(kind, row.ref) });
    } catch (error) {
      setNotice({ tone: 'alert', text: t(`${S}read_failed`, { error: errorText(error) }) });
    }
  };
  const exportList = async () => {
    const header = accountHeader(kind, direction).map((c) => t(`${S}csv_${c}`));
    const file = csvText(header, accountExportRows(kind, shown, line));
    const name = csvFileName(`${direction === 'received' ? 'received' : 'issued-at-revenue-service'}-${kind === 'waybill' ? 'waybills' : 'tax-invoices'}`, new Date());
    try {
      const saved = await invoke<{ name: string }>('plugin:fs|write_file', { path: name, contents: toBase64(new TextEncoder().encode(file)) });
      setNotice({ tone: 'status', text: t(`${S}saved`, { count: shown.length, name: saved.name }) });
    } catch (error) {
      setNotice({ tone: 'alert', text: error instanceof Error && error.message ? error.message : t(`${S}not_saved`) });
    }
  };
  const handOff = opened && opened.detail?.kind === 'waybill' && direction === 'received' && inventoryOn && holdsPermission('inventory.write', staff)
    ? waybillHandOff(opened.row, opened.detail, context.simulated) : null;

  return (
    <section aria-label={t(`${S}source_${direction}`)}>
      <div className="b2b-filters">
        <PeriodPicker periods={ACCOUNT_PERIODS} period={period} custom={custom} onPeriod={setPeriod} onCustom={setCustom} />
        <label>
          <span>{t(`${S}search`)}</span>
          <input type="search" value={search} onChange={(e) => setSearch(e.target.value)} />
        </label>
        <button type="button" className="till-button till-button--outline" disabled={shown.length === 0} onClick={() => void exportList()}>{t(`${S}export`)}</button>
      </div>
      {awaiting > 0 ? (
        <p className="pay-view__note">
          {t(`${S}awaiting`, { count: awaiting })}{' '}
          <button type="button" className="till-button till-button--outline" aria-pressed={onlyAwaiting} onClick={() => setOnlyAwaiting((o) => !o)}>{t(`${S}only_awaiting`)}</button>
        </p>
      ) : null}
      {notice ? <p className="pay-view__note" role={notice.tone}>{notice.text}</p> : null}
      {failure !== null ? <p role="alert">{t(`${S}read_failed`, { error: failure })}</p>
        : rows === null ? <p role="status">{t('common.loading')}</p>
        : rows.length === 0 ? <p className="page-empty">{t(direction === 'received' ? `${S}nothing_received` : `${S}nothing_issued`)}</p>
        : shown.length === 0 ? <p className="page-empty">{t(`${S}nothing_matches`)}</p>
        : (
          <table className="b2b-table">
            <thead>
              <tr><th>{t(`${S}col_number`)}</th><th>{t(`${S}col_status`)}</th><th>{t(direction === 'received' ? `${S}col_seller` : `${S}col_buyer`)}</th><th>{t(`${S}col_sum`)}</th><th>{t(`${S}col_issued`)}</th><th /></tr>
            </thead>
            <tbody>
              {shown.map((row) => {
                const recorded = line(row);
                return (
                  <tr key={row.ref || `${row.number}-${row.issuedAt}`}>
                    <td>{row.number ?? '—'}</td>
                    <td>{recorded?.word ?? (georgianFirst ? (row.statusText ?? row.statusTextEn) : (row.statusTextEn ?? row.statusText)) ?? ''}</td>
                    <td><TinText name={row.counterpartyName} tin={row.counterpartyTin} marks={marks} /></td>
                    <td>{money(row.amount)}</td>
                    <td>{row.issuedAt ? row.issuedAt.slice(0, 16).replace('T', ' ') : ''}</td>
                    <td className="b2b-table__acts">
                      <button type="button" className="till-button till-button--outline" onClick={() => void open(row)}>{t(`${S}open`)}</button>
                      {recorded ? <span>{recorded.line}</span> : row.answerable && mayAnswer ? (
                        <>
                          <button type="button" className="till-button till-button--outline" onClick={() => setAsking({ row, answer: 'confirm' })}>{t(`${S}confirm`)}</button>
                          {kind === 'waybill' ? <button type="button" className="till-button till-button--outline" onClick={() => setAsking({ row, answer: 'reject' })}>{t(`${S}reject`)}</button> : null}
                        </>
                      ) : null}
                    </td>
                  </tr>
                );
              })}
            </tbody>
            <tfoot>
              <tr><th>{t(`${S}foot_count`, { count: shown.length })}</th><td /><td /><td>{money(shown.reduce((s, r) => s + r.amount, 0))}</td><td colSpan={2}>{kind === 'invoice' ? vatFoot(shown, t) : null}</td></tr>
            </tfoot>
          </table>
        )}
      {asking ? (
        <div role="dialog" aria-label={t(`${S}${asking.answer}`)} className="b2b-confirm">
          <p>{asking.answer === 'reject' ? t(`${S}reject_question`) : t(kind === 'waybill' ? `${S}confirm_waybill_statement` : `${S}confirm_invoice_statement`)}</p>
          <button type="button" className="till-button" onClick={() => setAsking(null)}>{t('common.cancel')}</button>
          <button type="button" className="till-button till-button--primary" onClick={() => void give(asking.row, asking.answer)}>
            {t(asking.answer === 'reject' ? `${S}yes_reject` : `${S}yes_confirm`)}
          </button>
        </div>
      ) : null}
      {opened ? (
        <div className="b2b-detail" role="region" aria-label={t(`${S}document`)}>
          {opened.detail === null ? <p>{t(`${S}no_document`)}</p> : (
            <table className="b2b-lines">
              <tbody>
                {opened.detail.lines.map((l, i) => (
                  <tr key={i}><td>{l.name}</td><td>{l.quantityMilli / 1000} {l.unitEn ?? l.unit ?? ''}</td><td>{money(l.amount)}</td><td>{l.barcode ?? ''}</td></tr>
                ))}
              </tbody>
            </table>
          )}
          {handOff && handOff.lines.length > 0 ? (
            <button type="button" className="till-button till-button--primary" onClick={() => navigate('/inventory', { state: { receiveWaybill: handOff } })}>{t(`${S}receive_into_stock`)}</button>
          ) : null}
          <button type="button" className="till-button" onClick={() => setOpened(null)}>{t('common.close')}</button>
        </div>
      ) : null}
    </section>
  );
}

function vatFoot(rows: AccountDocumentRow[], t: (key: string, values?: Record<string, unknown>) => string): string {
  const known = rows.filter((r) => r.vat !== null);
  const sum = money(known.reduce((s, r) => s + (r.vat ?? 0), 0));
  return known.length === rows.length ? `${t(`${S}csv_vat`)} ${sum}` : `${t(`${S}csv_vat`)} ${sum} · ${t(`${S}vat_known`, { known: known.length, listed: rows.length })}`;
}

export function accountHeader(kind: DocumentKind, direction: Direction): string[] {
  const party = direction === 'received' ? ['seller', 'tin'] : ['buyer', 'buyer_tin'];
  return kind === 'waybill'
    ? ['number', 'service_status', 'waybill_type', ...party, 'sum', 'driver', 'car', 'from', 'to', 'activated', 'delivered', 'your_answer', 'service_id']
    : ['number', 'service_status', ...party, 'sum', 'vat', 'issued', 'confirmed', 'your_answer', 'service_id'];
}
