// The venue's own revenue-service documents as the screen shows them: the period's business
// dates, the filter of the seller context, the acts each status offers, a history with repeated
// failures folded, and the rows of the CSV export.
import { isCalendarDate } from '../format/calendar-date';
import type { B2bDocumentFilter, B2bDocumentRow, B2bHistoryEntry } from '../generated/records';
import { isObject } from '../platform/guards';
import { parseInvoiceDraft, parseWaybillDraft } from '../tax-documents/drafts';
import { csvMoney, csvServiceInstant, type Cell } from './exports';
import type { SellerContext } from '../tax-documents/sender';

export const PERIODS = ['today', 'last7', 'last30', 'month', 'custom', 'all'] as const;
export type Period = (typeof PERIODS)[number];
/** The service's lists are always asked for dates: every period but "all". */
export const ACCOUNT_PERIODS = PERIODS.filter((p) => p !== 'all');
/** The dates staff chose for the period "custom", each "YYYY-MM-DD" or blank. */
export type CustomDates = { from: string; to: string };

export const PAGE = 100;

const dayBefore = (date: string, days: number): string => {
  const at = new Date(`${date}T00:00:00Z`);
  at.setUTCDate(at.getUTCDate() - days);
  return at.toISOString().slice(0, 10);
};

/**
 * The first and last business date of a period counted back from `today`; none for "all". A
 * custom period takes the chosen dates in either order; a blank or unreal one stands for today.
 */
export function periodRange(period: Period, today: string, custom: CustomDates = { from: '', to: '' }): { from: string | null; to: string | null } {
  switch (period) {
    case 'custom': {
      const a = isCalendarDate(custom.from) ? custom.from : today;
      const b = isCalendarDate(custom.to) ? custom.to : today;
      return a <= b ? { from: a, to: b } : { from: b, to: a };
    }
    case 'today':
      return { from: today, to: today };
    case 'last7':
      return { from: dayBefore(today, 6), to: today };
    case 'last30':
      return { from: dayBefore(today, 29), to: today };
    case 'month':
      return { from: `${today.slice(0, 8)}01`, to: today };
    case 'all':
      return { from: null, to: null };
  }
}

/** A simulated context filters on `simulated` alone; a real one on its seller number as well. */
export function documentFilter(kind: string, status: string | null, period: Period, today: string, context: SellerContext, custom?: CustomDates): B2bDocumentFilter {
  const { from, to } = periodRange(period, today, custom);
  return {
    status, kind, orderId: null, fromDate: from, toDate: to,
    sellerTin: context.simulated ? null : context.sellerTin, simulated: context.simulated,
  };
}

export type Act = 'retry' | 'withdraw' | 'close' | 'cancel';

export function actsFor(doc: Pick<B2bDocumentRow, 'kind' | 'status'>): Act[] {
  const acts: Act[] = [];
  if (doc.status === 'error') acts.push('retry');
  if (['queued', 'drafted', 'error'].includes(doc.status)) acts.push('withdraw');
  if (doc.kind === 'waybill' && doc.status === 'sent') acts.push('close');
  if (['activated', 'sent', 'closed', 'confirmed'].includes(doc.status)) acts.push('cancel');
  return acts;
}

type Failed = { attempts: unknown; error: unknown; final: unknown };
const failedDetail = (entry: B2bHistoryEntry): Failed | null => {
  if (entry.act !== 'failed' || !entry.detail) return null;
  try {
    const parsed: unknown = JSON.parse(entry.detail);
    return isObject(parsed) ? { attempts: parsed.attempts, error: parsed.error, final: parsed.final } : null;
  } catch {
    return null;
  }
};

export type HistoryLine = { entry: B2bHistoryEntry; firstAttempt: number | null };

/**
 * One document's history, oldest first; consecutive failures with the same error, none of them
 * final, read as one line: the latest entry, with the attempt number of the first.
 */
export function historyLines(entries: B2bHistoryEntry[]): HistoryLine[] {
  const lines: HistoryLine[] = [];
  for (const entry of entries) {
    const failed = failedDetail(entry);
    const previous = lines[lines.length - 1];
    const before = previous ? failedDetail(previous.entry) : null;
    if (failed && before && failed.final !== true && before.final !== true && failed.error === before.error) {
      lines[lines.length - 1] = { entry, firstAttempt: previous!.firstAttempt };
      continue;
    }
    lines.push({ entry, firstAttempt: failed && typeof failed.attempts === 'number' ? failed.attempts : null });
  }
  return lines;
}

const detailsOf = (doc: B2bDocumentRow): Record<string, unknown> => {
  try {
    const parsed: unknown = JSON.parse(doc.rsgeDetails ?? '{}');
    return isObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
};
const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

/** The service number with the series of the stored details in front. */
export function numberShown(doc: B2bDocumentRow): string | null {
  if (!doc.rsgeNumber) return null;
  const series = text(detailsOf(doc).series);
  return series ? `${series} ${doc.rsgeNumber}` : doc.rsgeNumber;
}

export type OwnExportWords = { status: (doc: B2bDocumentRow) => string; serviceStatus: (doc: B2bDocumentRow) => string; staff: (id: string) => string; local: (instant: string) => string };

/** The export's rows for the venue's own documents of one kind, in the order shown. */
export function ownExportRows(kind: 'waybill' | 'invoice', docs: B2bDocumentRow[], words: OwnExportWords): Cell[][] {
  return docs.map((doc) => {
    const details = detailsOf(doc);
    const head: Cell[] = [numberShown(doc), words.status(doc), words.serviceStatus(doc)];
    const tail: Cell[] = [words.local(doc.requestedAt), doc.requestedBy ? words.staff(doc.requestedBy) : '', doc.lastError];
    if (kind === 'waybill') {
      const w = parseWaybillDraft(doc.draft);
      return [
        ...head, w?.waybillType ?? null, doc.buyerName, doc.buyerTin, csvMoney(doc.grossTotal), w?.transId ?? null, w?.driverName, w?.driverTin, w?.carNumber,
        w?.startAddress, w?.endAddress, w?.beginDate ?? doc.businessDate, csvServiceInstant(text(details.activatedAt)), csvServiceInstant(text(details.deliveredAt)), ...tail,
      ];
    }
    const i = parseInvoiceDraft(doc.draft);
    const vat = i && i.lines.every((l) => Number.isFinite(l.vat)) ? csvMoney(i.lines.reduce((s, l) => s + l.vat, 0)) : null;
    return [
      ...head, doc.buyerName, doc.buyerTin, csvMoney(doc.grossTotal), vat, i?.operationDate ?? doc.businessDate, i?.lines.length ?? null, i?.waybillNumber,
      csvServiceInstant(text(details.activatedAt)), csvServiceInstant(text(details.confirmedAt)), ...tail,
    ];
  });
}
