// The bill of an open order (or of one split check) and the receipt of a settled one, each shown as
// the roll would print it, printed on this device's receipt printer and saved as a PDF; an order
// whose template is a page can also be printed as that page on this device's office printer. Each
// can be e-mailed as a PDF, on the roll or as the page.
import { useEffect, useState } from 'react';

import { commands } from '../../generated/bindings';

import { checkDoc, giftReceiptText, receiptDoc } from '../../documents/receipt';
import { useShareOf } from '../../documents/share';
import type { CheckView, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { orderLabel } from '../../format/order-label';
import { layoutOnRoll, readDocumentSetup, setupAmounts, type DocumentSetup } from '../../documents/document-setup';
import { logoUrlOf, printOnReceiptPrinter, recordReceiptPrint } from '../../printing/jobs';
import { orderPageDoc, orderPagePdf, printOrderPageHere, type PageCheck } from '../../printing/pages';
import { renderRollPdf } from '../../documents/pdf';
import { useRollAndPagePrinters } from '../../printing/useDrivesPrinter';
import { isPageTemplate, SHEETS, sheetOf, type PageDoc } from '../../documents/page';
import { readSettingOrNull } from '../../platform/client';
import { logger } from '../../logger';
import { member } from '../../platform/guards';
import { showToast } from '../../platform/toasts';
import type { Charset, PaperWidth, ThermalDoc } from '../../documents/roll';
import { readLoyaltyRows, receiptLink, type LoyaltyReceiptBlock } from '../../documents/loyalty-rows';
import { InvoiceSheet } from '../../tax-documents/InvoiceSheet';
import { DocumentDialog, type PaperChoice, type TemplateChoice } from './DocumentDialog';
import type { EmailOffer, Paper } from './EmailPanel';

/** The settings of the template asked for, else of the one the order's profile rules choose. */
function useDocumentSetup(order: OrderView, profileId: string | null): DocumentSetup | null {
  const [setup, setSetup] = useState<DocumentSetup | null>(null);
  useEffect(() => {
    let live = true;
    void readDocumentSetup(order, profileId).then((s) => live && setSetup(s));
    return () => {
      live = false;
    };
  }, [profileId]);
  return setup;
}

function useCountry(): string | null {
  const [country, setCountry] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void readSettingOrNull('venue.country').then((c) => live && setCountry(c), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  return country;
}

/**
 * The template and paper a bill or receipt is shown and printed with: the template its rules choose
 * until staff pick another, and the page when the template prints on pages, else the roll. The
 * page is composed only once it is chosen.
 */
function useDocumentChoices(order: OrderView, variant: 'receipt' | 'bill', copy: boolean, rollOnly: boolean) {
  const [profile, setProfile] = useState<string | null>(null);
  const setup = useDocumentSetup(order, profile);
  const [chosenPaper, setPaper] = useState<Paper | null>(null);
  const printers = useRollAndPagePrinters();
  const rollPrinter = printers?.roll;
  const pagePrinter = printers?.page;
  const country = useCountry();
  const paper: Paper = rollOnly ? 'roll' : (chosenPaper ?? (setup && isPageTemplate(setup.template.page) ? 'page' : 'roll'));
  const profileId = setup?.profileId ?? null;
  const [page, setPage] = useState<PageDoc | null>(null);
  const sheet = pagePrinter?.sheet;
  useEffect(() => {
    setPage(null);
    if (paper !== 'page' || !setup) return;
    let live = true;
    orderPageDoc(order, variant, copy, null, sheet, profileId).then(
      (doc) => live && setPage(doc),
      (error: unknown) => logger.warn(`page not composed: ${String(error)}`).catch(() => undefined),
    );
    return () => {
      live = false;
    };
  }, [paper, profileId, copy, variant, sheet, setup === null]);
  const templates: TemplateChoice | undefined = setup ? { options: setup.profiles, value: profileId ?? 'default', onChange: setProfile } : undefined;
  const choice: PaperChoice | undefined = rollOnly
    ? undefined
    : {
        value: paper, onChange: setPaper, size: SHEETS[sheetOf(sheet, country)].media, rollPrinter, pagePrinter, page,
        pagePdf: async () => (await orderPagePdf(order, variant, copy, null, sheet, profileId)).bytes,
        printPage: () => printOrderPageHere(order, variant, copy, null, profileId),
      };
  return { setup, templates, paper: choice, hasPrinter: rollPrinter === undefined ? null : rollPrinter !== null, rollPrinterName: rollPrinter?.name ?? null };
}

/** A member's loyalty rows for a receipt (none for a bill), read once; null while reading. */
function useLoyaltyRows(orderId: string, customerId: string | null, receipt: boolean): LoyaltyReceiptBlock[] | null {
  const [rows, setRows] = useState<LoyaltyReceiptBlock[] | null>(null);
  useEffect(() => {
    let live = true;
    void (receipt ? readLoyaltyRows(orderId, customerId) : Promise.resolve([])).then((read) => live && setRows(read));
    return () => {
      live = false;
    };
  }, [orderId, customerId, receipt]);
  return rows;
}

/**
 * How the sheet's document is e-mailed: its roll text as a PDF, or its page; the title and total
 * rows for the message, from the roll document.
 */
function emailOffer(order: OrderView, setup: DocumentSetup, facts: { kind: EmailOffer['kind']; subjectId: string; variant: string; file: string; copy: boolean; check: PageCheck | null }, doc: ThermalDoc, text: string): EmailOffer {
  const format = setupAmounts(setup);
  const pageVariant = facts.kind === 'bill' || (facts.check !== null && facts.check.check.paidMinor < facts.check.check.amountMinor) ? 'bill' : 'receipt';
  return {
    kind: facts.kind, subjectId: facts.subjectId, order, variant: facts.variant, canPage: isPageTemplate(setup.template.page), venueName: doc.headerLines[0] ?? '',
    // What the roll prints as a receipt (a receipt, a paid check) carries the member's link.
    loyalty: pageVariant === 'receipt',
    render: async (paper: Paper) => ({
      pdf: paper === 'page' ? (await orderPagePdf(order, pageVariant, facts.copy, facts.check)).bytes : await renderRollPdf(text),
      fileName: `${facts.file}.pdf`,
      title: doc.title ?? '',
      totals: doc.totalRows.map((row) => ({ label: row.label, amount: format(row.amount) })),
    }),
  };
}

/** The order's number, else the tail of its id, for file names. */
const fileLabel = (order: OrderView) => orderLabel({ ...order, orderNumberSuffix: null }).replace('#', '');

export function BillDialog({ order, check, onClose }: { order: OrderView; check?: { check: CheckView; n: number; of: number } | undefined; onClose: () => void }) {
  const { t } = useT();
  const [stamp] = useState(() => new Date().toISOString());
  const share = useShareOf(order);
  const paid = check ? check.check.paidMinor >= check.check.amountMinor : false;
  const variant = paid ? 'receipt' : 'bill';
  // A split check prints on the roll only: its page is the order's, not the check's.
  const { setup, ...choices } = useDocumentChoices(order, variant, false, check !== undefined);
  const loyalty = useLoyaltyRows(order.id, check?.check.customerId ?? order.customerId, paid);
  const docOf = (s: DocumentSetup) => (check ? checkDoc(order, check.check, { n: check.n, of: check.of }, s.settings, variant, stamp, s.ctx, loyalty ?? []) : receiptDoc(order, s.settings, 'bill', stamp, false, s.ctx, share));
  const compose = (s: DocumentSetup, paper?: PaperWidth, charset?: Charset) => layoutOnRoll(s, docOf(s), paper, charset);
  const text = setup && loyalty ? compose(setup) : null;
  const email = setup && text !== null
    ? emailOffer(order, setup, { kind: check ? 'check' : 'bill', subjectId: check ? check.check.id : order.id, variant: check ? 'check' : 'bill', file: `bill-${fileLabel(order)}`, copy: false, check: check ?? null }, docOf(setup), text)
    : undefined;
  const print = setup
    ? async () => (await printOnReceiptPrinter(paid ? 'receipt' : 'bill', (paper, charset) => compose(setup, paper, charset), logoUrlOf(setup.template), receiptLink(loyalty ?? []))).name
    : undefined;
  return (
    <DocumentDialog
      title={t(paid ? 'corvanto.order.receipt_preview_title' : 'corvanto.order.bill_preview_title')}
      text={text}
      baseName={`bill-${fileLabel(order)}`}
      printLabel={t(paid ? 'corvanto.order.print_receipt' : 'corvanto.order.print_bill')}
      print={print}
      email={email}
      {...choices}
      onClose={onClose}
    />
  );
}

/** Whether a receipt of the order was printed as the original; null while that is being read, and
 * false when the history does not read. */
function useOriginalPrinted(orderId: string): boolean | null {
  const [printed, setPrinted] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    const kindOf = (payload: string): unknown => {
      try {
        return member(JSON.parse(payload), 'kind');
      } catch {
        return null;
      }
    };
    commands
      .getOrderEvents({ orderId })
      .then((read) => {
        if (!live) return;
        if (read.status !== 'ok') return setPrinted(false);
        const prints = read.data.filter((e) => e.eventType === 'receipt.printed');
        setPrinted(prints.some((e) => kindOf(e.payload) === 'original'));
      })
      .catch(() => live && setPrinted(false));
    return () => {
      live = false;
    };
  }, [orderId]);
  return printed;
}

export function ReceiptDialog({ order, onClose }: { order: OrderView; onClose: () => void }) {
  const { t } = useT();
  const [gift, setGift] = useState(false);
  // What prints here is a copy unless the original is asked for: the first print came out at the
  // close, and only its copy marking keeps one original.
  const [original, setOriginal] = useState(false);
  const originalPrinted = useOriginalPrinted(order.id);
  const share = useShareOf(order);
  // A gift receipt always goes to the roll.
  const { setup, paper, ...choices } = useDocumentChoices(order, 'receipt', !original, gift);
  const loyalty = useLoyaltyRows(order.id, order.customerId, true);
  const docOf = (s: DocumentSetup) => receiptDoc(order, s.settings, 'receipt', null, !original, s.ctx, share, loyalty ?? []);
  const compose = (s: DocumentSetup, paper?: PaperWidth, charset?: Charset) =>
    gift ? giftReceiptText(order, s.settings, s.ctx, paper) : layoutOnRoll(s, docOf(s), paper, charset);
  const text = setup && loyalty ? compose(setup) : null;
  // A reprint is recorded as the original or a copy; a gift receipt is not recorded.
  const print = setup
    ? async () => {
        const printer = await printOnReceiptPrinter(gift ? 'gift_receipt' : 'receipt', (paper, charset) => compose(setup, paper, charset), logoUrlOf(setup.template), gift ? null : receiptLink(loyalty ?? []));
        if (!gift) await recordReceiptPrint(order.id, original ? 'original' : 'copy');
        return printer.name;
      }
    : undefined;
  // A page is recorded as printed like the roll.
  const pageChoice = paper
    ? {
        ...paper,
        printPage: async () => {
          const name = await paper.printPage();
          await recordReceiptPrint(order.id, original ? 'original' : 'copy');
          return name;
        },
      }
    : undefined;
  const base = gift ? `gift-${order.businessDate}-${fileLabel(order)}` : `receipt-${order.businessDate}-${fileLabel(order)}${original ? '' : '-copy'}`;
  // A gift receipt is handed over, not e-mailed.
  const email = setup && text !== null && !gift
    ? emailOffer(order, setup, { kind: 'receipt', subjectId: order.id, variant: original ? 'original' : 'copy', file: base, copy: !original, check: null }, docOf(setup), text)
    : undefined;
  return (
    <DocumentDialog
      title={t('corvanto.order.receipt_preview_title')}
      text={text}
      baseName={base}
      printLabel={t(gift ? 'corvanto.order.print_gift' : original ? 'corvanto.order.print_original' : 'corvanto.order.print_copy')}
      print={print}
      email={email}
      {...choices}
      paper={pageChoice}
      printed={{
        // A receipt printed here leaves the dialog with a notice; a failure keeps it open.
        done: () => {
          showToast({ tone: 'success', title: t('corvanto.order.receipt_reprinted') });
          onClose();
        },
        failed: t('corvanto.order.reprint_failed'),
      }}
      onClose={onClose}
    >
      <label className="pay-check">
        <input type="checkbox" checked={gift} onChange={(e) => setGift(e.currentTarget.checked)} />
        <span>{t('corvanto.order.gift_receipt')}</span>
      </label>
      <p className="pay-view__note">{t('corvanto.order.gift_receipt_hint')}</p>
      {gift ? null : (
        <>
          <label className="pay-check">
            <input type="checkbox" checked={original} onChange={(e) => setOriginal(e.currentTarget.checked)} />
            <span>{t('corvanto.order.print_as_original')}</span>
          </label>
          <p className="pay-view__note">{t('corvanto.order.print_as_original_hint')}</p>
          {originalPrinted ? <p className="pay-view__note document-warning">{t('corvanto.order.original_printed')}</p> : null}
        </>
      )}
      <InvoiceSheet order={order} gift={gift} />
    </DocumentDialog>
  );
}
