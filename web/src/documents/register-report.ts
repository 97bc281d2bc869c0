// The register session's X report and Z copy as roll text: fixed columns, plain amounts, the words
// of the report's language.
import { centred, foldText, PAPER, plainAmount, rule, twoColumns, wrapWords, type Charset, type PaperWidth } from './roll';
import { digitsWhenUnknown } from '../format/digits';
import type { RegisterView } from '../generated/records';
import { member } from '../platform/guards';

export type ReportKind = 'X' | 'Z';
export type ZFigures = { countedMinor: number | null; overShortMinor: number | null; zReportRef: string | null };
export type ReportSettings = { legalEntityLine: string | null; signatureLabels: string[]; noteLines: number };

/** The stored report options as the report reads them: blanks dropped, note lines 0 to 3. */
export function reportSettingsOf(value: unknown): ReportSettings {
  const legal = member(value, 'legalEntityLine');
  const labels = member(value, 'signatureLabels');
  const notes = member(value, 'noteLines');
  return {
    legalEntityLine: typeof legal === 'string' && legal.trim() !== '' ? legal : null,
    signatureLabels: Array.isArray(labels) ? labels.filter((l): l is string => typeof l === 'string' && l.trim() !== '') : [],
    noteLines: typeof notes === 'number' && Number.isInteger(notes) ? Math.min(3, Math.max(0, notes)) : 0,
  };
}

export type ReportInput = {
  kind: ReportKind;
  session: RegisterView;
  z?: ZFigures;
  venueName: string;
  settings: ReportSettings;
  printedAt: string;
  /** A staff id as a name; the id itself when unknown. */
  nameOf: (id: string) => string;
  /** Words of the report language ("report." keys), with their English defaults behind them. */
  word: (key: string) => string;
  date: (businessDate: string) => string;
  dateTime: (instant: string) => string;
  digits: number;
  paperWidth?: PaperWidth;
  charset?: Charset;
};

const METHOD_WORD: Record<string, string> = { cash: 'method_cash', card: 'method_card', platform: 'method_platform', other: 'method_other', deposit: 'method_deposit' };
const MOVEMENT_WORD: Record<string, string> = { pay_in: 'movement_pay_in', drop: 'movement_drop', payout: 'movement_payout', no_sale: 'movement_no_sale' };

export function registerReportText(input: ReportInput): string {
  const W = PAPER[input.paperWidth ?? '80mm'].columns;
  const charset = input.charset ?? 'utf8';
  const fold = (text: string) => foldText(text, charset);
  const money = (minor: number) => plainAmount(minor, input.digits);
  const w = (key: string) => fold(input.word(key));
  const { session } = input;
  const out: string[] = [];
  // Folding tidies white space, so an indent goes on after it.
  const row = (label: string, value: string, indent = '') => out.push(twoColumns(indent + fold(label), fold(value), W));

  out.push(centred(fold(input.venueName), W));
  if (input.settings.legalEntityLine) for (const line of wrapWords(fold(input.settings.legalEntityLine), W)) out.push(centred(line, W));
  out.push(centred(w(input.kind === 'X' ? 'x_title' : 'z_title'), W), rule('=', W));

  row(w('business_date'), input.date(session.businessDate));
  row(w('printed'), input.dateTime(input.printedAt));
  row(w('session'), `${session.sessionId.split('-')[0]?.toUpperCase() ?? ''} #${session.sessionSeq}`);
  row(w('opened_by'), input.nameOf(session.openedByStaffId));
  row(w('opened_at'), input.dateTime(session.openedAt));
  if (input.kind === 'Z' && session.closedAt) {
    row(w('closed_by'), session.closedByStaffId ? input.nameOf(session.closedByStaffId) : '');
    row(w('closed_at'), input.dateTime(session.closedAt));
  }

  out.push(rule('-', W));
  row(w('opening_float'), money(session.openingFloatMinor));
  row(w('cash_sales'), money(session.cashTenderedMinor - session.cashChangeMinor));
  if (session.cashTipsMinor > 0) row(w('cash_tips'), money(session.cashTipsMinor));
  row(w('cash_refunds'), money(-session.cashRefundsMinor));
  if (session.depositsCashTakenMinor > 0) row(w('deposits_taken'), money(session.depositsCashTakenMinor));
  if (session.depositsCashReturnedMinor > 0) row(w('deposits_returned'), money(-session.depositsCashReturnedMinor));
  row(w('pay_ins'), money(session.payInsMinor));
  row(w('drops'), money(-session.dropsMinor));
  out.push(rule('-', W));
  row(w('expected'), money(session.expectedMinor));
  if (session.earlierDaysMinor > 0) row(w('earlier_days'), money(session.earlierDaysMinor), '  ');

  if (input.kind === 'Z' && input.z) {
    const { countedMinor, overShortMinor, zReportRef } = input.z;
    if (countedMinor !== null) row(w('counted'), money(countedMinor));
    if (overShortMinor !== null) row(w(overShortMinor >= 0 ? 'over' : 'short'), money(overShortMinor));
    if (zReportRef) row(w('z_ref'), zReportRef);
    if (session.openOrdersCount !== null) {
      out.push(rule('-', W));
      row(`${w('still_open')} (${session.openOrdersCount})`, money(session.openOrdersMinor ?? 0));
      if (session.openOrdersNote) out.push(`  ${[...fold(session.openOrdersNote)].slice(0, W - 2).join('')}`);
    }
  }

  out.push(rule('-', W));
  if (session.payments.length > 0) {
    out.push(w('payments'));
    for (const p of session.payments) row(`${w(METHOD_WORD[p.method] ?? 'method_other')} (${p.count})`, money(p.amountMinor), '  ');
  }
  row(`${w('refunds')} (${session.refundsCount})`, money(-session.refundsMinor));
  row(w('receipts_printed'), String(session.receiptsOriginal));
  row(w('receipt_copies'), String(session.receiptsCopy));
  row(w('no_sales'), String(session.noSaleCount));
  row(w('drawer_openings'), String(session.drawerOpens));

  if (session.grandPaymentsMinor !== null && session.grandRefundsMinor !== null) {
    out.push(rule('-', W), w('grand_total'));
    row(w('grand_payments'), money(session.grandPaymentsMinor), '  ');
    row(w('grand_refunds'), money(-session.grandRefundsMinor), '  ');
    row(w('grand_net'), money(session.grandPaymentsMinor - session.grandRefundsMinor), '  ');
  }

  if (session.movements.length > 0) {
    out.push(rule('-', W), w('movements'));
    // The long dash does not survive a printer without it.
    const dash = fold('—') === '—' ? '—' : '-';
    for (const m of session.movements) {
      const label = `${w(MOVEMENT_WORD[m.kind] ?? 'movement_drop')}${m.reason ? ` (${fold(m.reason)})` : ''}`;
      row([...label].slice(0, W - 12).join(''), m.kind === 'no_sale' ? dash : money(m.amountMinor), '  ');
    }
  }

  const notes = Math.min(3, Math.max(0, input.settings.noteLines));
  if (notes > 0 || input.settings.signatureLabels.length > 0) {
    out.push(rule('=', W));
    if (notes > 0) {
      out.push(w('note'));
      for (let i = 0; i < notes; i++) out.push('', '', '_'.repeat(W));
    }
    for (const label of input.settings.signatureLabels) {
      const head = `${fold(label)}: `;
      out.push('', '', head + '_'.repeat(Math.max(8, W - [...head].length)));
    }
  }
  out.push(rule('=', W), '');
  return out.join('\n');
}

/**
 * The made-up session the settings preview lays out: fixed figures scaled to the currency's minor
 * digits, a drop and a no-sale, and for a Z a count a little short.
 */
export function sampleReportSession(digits = digitsWhenUnknown): { session: RegisterView; z: ZFigures } {
  const m = (amount: number) => amount * 10 ** Math.max(0, digits - 2);
  const session: RegisterView = {
    sessionId: '5a3c0e21-0000-7000-8000-000000000000', businessDate: '2026-08-04', sessionSeq: 1,
    openedByStaffId: 'Ana', openedAt: '2026-08-04T08:00:00Z', closedAt: '2026-08-04T22:00:00Z', closedByStaffId: 'Ana',
    openingFloatMinor: m(10000), cashTenderedMinor: m(48650), cashChangeMinor: m(3650), cashTipsMinor: 0, cashRefundsMinor: m(450),
    payInsMinor: 0, dropsMinor: m(20000), expectedMinor: m(34550), earlierDaysMinor: 0, openOrdersNote: null, openOrdersCount: 0, openOrdersMinor: 0,
    movements: [
      { id: 'sample-drop', kind: 'drop', amountMinor: m(20000), reason: '', staffId: 'Ana', createdAt: '2026-08-04T15:00:00Z' },
      { id: 'sample-no-sale', kind: 'no_sale', amountMinor: 0, reason: '', staffId: 'Ana', createdAt: '2026-08-04T17:30:00Z' },
    ],
    payments: [{ method: 'cash', count: 21, amountMinor: m(45000) }, { method: 'card', count: 34, amountMinor: m(81240) }],
    refundsCount: 1, refundsMinor: m(450), depositsTaken: [], depositsReturned: [], depositsCashTakenMinor: 0, depositsCashReturnedMinor: 0,
    receiptsOriginal: 55, receiptsCopy: 2, noSaleCount: 1, drawerOpens: 23, grandPaymentsMinor: null, grandRefundsMinor: null,
  };
  return { session, z: { countedMinor: m(34300), overShortMinor: m(-250), zReportRef: null } };
}
