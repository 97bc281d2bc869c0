// What the screen makes of the company's documents at the service: the rows a search keeps, newest
// first; how many await an answer; the answer recorded here for a row; the export's rows; and a
// received waybill as the stock screen's receiving takes it.
import type { B2bAnswerRow } from '../generated/records';
import type { AccountDocumentDetail, AccountDocumentRow } from '../tax-documents/account-documents';
import { csvMoney, csvServiceInstant, type Cell } from './exports';
import { translate } from '../i18n/i18n';

/** Rows whose number, counterparty name or number holds the search (any case), newest issue first, those without last. */
export function listedRows(rows: AccountDocumentRow[], search: string, onlyAwaiting: boolean): AccountDocumentRow[] {
  const needle = search.trim().toLowerCase();
  const kept = rows.filter((r) => (!onlyAwaiting || r.awaitsAnswer) &&
    (needle === '' || [r.number, r.counterpartyName, r.counterpartyTin].some((v) => (v ?? '').toLowerCase().includes(needle))));
  return kept.sort((a, b) => (a.issuedAt === b.issuedAt ? 0 : a.issuedAt === null ? 1 : b.issuedAt === null ? -1 : a.issuedAt < b.issuedAt ? 1 : -1));
}

export const awaitingCount = (rows: AccountDocumentRow[]): number => rows.filter((r) => r.awaitsAnswer).length;

export type Recorded = { line: string; word: string | null };

/**
 * The answer recorded here for a row (the latest wins): "Confirmed by {name} · {time}" or
 * "Rejected by …"; a rejected waybill the service does not show confirmed reads "Rejected".
 */
export function recordedLine(row: AccountDocumentRow, answers: B2bAnswerRow[], nameOf: (staffId: string) => string, timeOf: (at: string) => string): Recorded | null {
  const found = answers.filter((a) => a.kind === row.kind && a.externalRef === row.ref).pop();
  if (!found) return null;
  const who = found.actorName ?? nameOf(found.actor);
  const line = translate(found.answer === 'rejected' ? 'corvanto.b2b.answer_rejected' : 'corvanto.b2b.answer_confirmed', { who, time: timeOf(found.at) });
  const word = row.kind === 'waybill' ? (found.answer === 'rejected' && row.state !== 'confirmed' ? translate('corvanto.b2b.answer_word_rejected') : row.state === 'confirmed' ? translate('corvanto.b2b.status_confirmed') : null) : null;
  return { line, word };
}

export function accountExportRows(kind: 'waybill' | 'invoice', rows: AccountDocumentRow[], recorded: (row: AccountDocumentRow) => Recorded | null): Cell[][] {
  return rows.map((r) => {
    const status = r.statusTextEn ?? r.statusText;
    const answer = recorded(r)?.line ?? '';
    return kind === 'waybill'
      ? [r.number, status, r.typeCode, r.counterpartyName, r.counterpartyTin, csvMoney(r.amount), r.driverName, r.carNumber, r.startAddress, r.endAddress,
        csvServiceInstant(r.issuedAt), csvServiceInstant(r.deliveredAt), answer, r.ref]
      : [r.number, status, r.counterpartyName, r.counterpartyTin, csvMoney(r.amount), r.vat === null ? null : csvMoney(r.vat), csvServiceInstant(r.issuedAt),
        csvServiceInstant(r.confirmedAt), answer, r.ref];
  });
}

export type WaybillHandOff = {
  number: string | null;
  seller: string | null;
  lines: { barcode: string | null; name: string | null; quantityMilli: number; unitPrice: number | null }[];
  simulated: boolean;
};

/** A received waybill read in full, as the stock screen's receiving takes it. */
export function waybillHandOff(row: AccountDocumentRow, detail: Extract<AccountDocumentDetail, { kind: 'waybill' }>, simulated: boolean): WaybillHandOff {
  return {
    number: row.number,
    seller: detail.sellerName ?? row.counterpartyName,
    lines: detail.lines.map((l) => ({ barcode: l.barcode, name: l.name, quantityMilli: l.quantityMilli, unitPrice: l.unitPrice })),
    simulated,
  };
}
