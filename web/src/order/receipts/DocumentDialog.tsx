// A document on screen: its text as the roll printer would print it, or its page; "Save PDF" into
// Downloads (then "Open" hands the saved file to the desktop) and the print button, which prints it
// on the printer of its kind that this device drives. A bill or receipt also offers the venue's
// templates, the choice of roll or page with the printer each goes to, and its "Email".
import { useState, type ReactNode } from 'react';

import type { PageDoc } from '../../documents/page';
import { PagePreview } from '../../documents/PagePreview';
import { openSavedPdf, renderRollPdf, savePdf, type SavedPdf } from '../../documents/pdf';
import { useT } from '../../i18n/react';
import { logger } from '../../logger';
import type { PrinterRecord } from '../../printing/config';
import { TillDialog } from '../../ui/Dialog';
import { EmailPanel, type EmailOffer, type Paper } from './EmailPanel';
import './documents.css';

/** The roll or the page, each with the printer this device drives for it (undefined while read). */
export type PaperChoice = {
  value: Paper;
  onChange: (paper: Paper) => void;
  /** The page's sheet as printed: "A4" or "Letter". */
  size: string;
  rollPrinter: PrinterRecord | null | undefined;
  pagePrinter: PrinterRecord | null | undefined;
  /** The page as shown; null while it is composed. */
  page: PageDoc | null;
  pagePdf: () => Promise<Uint8Array>;
  printPage: () => Promise<string>;
};

export type TemplateChoice = { options: { id: string; name: string }[]; value: string; onChange: (id: string) => void };

function TemplateSelect({ templates }: { templates: TemplateChoice }) {
  const { t } = useT();
  return (
    <label className="document-choice">
      <span aria-hidden="true">{t('corvanto.order.template_label')}</span>
      <select aria-label={t('corvanto.order.template_label')} value={templates.value} onChange={(event) => templates.onChange(event.target.value)}>
        <option value="default">{t('corvanto.order.default_template')}</option>
        {templates.options.map((o) => (
          <option key={o.id} value={o.id}>
            {o.name}
          </option>
        ))}
      </select>
    </label>
  );
}

function PaperButtons({ paper }: { paper: PaperChoice }) {
  const { t } = useT();
  const choices: [Paper, string, PrinterRecord | null | undefined][] = [
    ['roll', t('corvanto.order.paper_roll_choice'), paper.rollPrinter],
    ['page', t('corvanto.order.paper_page', { size: paper.size }), paper.pagePrinter],
  ];
  return (
    <div className="document-choice" role="group" aria-label={t('corvanto.order.paper_label')}>
      <span>{t('corvanto.order.paper_label')}</span>
      {choices.map(([value, label, printer]) => (
        <button
          key={value}
          type="button"
          aria-pressed={paper.value === value}
          // A paper this device has no printer for can still be read and saved: it is only dimmed.
          className={`till-button till-button--outline${printer === null ? ' document-choice--dimmed' : ''}`}
          onClick={() => paper.onChange(value)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

/** Where the document goes: the printer's name, or what stands in for the missing one. */
function printerLine(t: ReturnType<typeof useT>['t'], paper: PaperChoice): string | null {
  if (paper.value === 'page') {
    if (paper.pagePrinter === undefined) return null;
    return paper.pagePrinter
      ? t('corvanto.order.prints_on_page', { name: paper.pagePrinter.name, size: paper.size })
      : t('corvanto.order.no_office_printer', { size: paper.size });
  }
  if (paper.rollPrinter === undefined) return null;
  return paper.rollPrinter ? t('corvanto.order.prints_on', { name: paper.rollPrinter.name }) : t('corvanto.order.no_receipt_printer');
}

export function DocumentDialog({ title, text, baseName, printLabel, printerNote, print, hasPrinter, rollPrinterName, email, templates, paper, printed, onClose, children }: {
  title: string;
  /** The roll text; null while it is being composed. */
  text: string | null;
  baseName: string;
  printLabel: string;
  /** What stands in for the missing printer; the bill's words when not given. */
  printerNote?: string;
  /** Prints the document and answers the printer's name; fails with the words to show. */
  print?: () => Promise<string>;
  /** Whether this device drives a printer for it; null while that is being read. */
  hasPrinter?: boolean | null;
  /** The roll printer's name, for a document that goes on the roll only. */
  rollPrinterName?: string | null | undefined;
  /** Prints the document as an office page; answers the printer's name or fails with the words to show. */
  /** The document as it can be e-mailed; none for a document that is not. */
  email?: EmailOffer | undefined;
  /** The venue's templates the document may print with; offered when there are any besides the default. */
  templates?: TemplateChoice | undefined;
  /** The roll or the page; without it the document is the roll's alone. */
  paper?: PaperChoice | undefined;
  /** What a print's outcome says when the document has its own words for it; a document with them
   * closes once it has printed. Without them the dialog stays and says where it printed. */
  printed?: { done: () => void; failed: string } | undefined;
  onClose: () => void;
  children?: ReactNode;
}) {
  const { t } = useT();
  const [saving, setSaving] = useState(false);
  const [mailing, setMailing] = useState(false);
  const [printing, setPrinting] = useState(false);
  const printNow = async (run: (() => Promise<string>) | undefined) => {
    if ((paper?.value === 'page' ? paper.page === null : text === null) || !run) return;
    setPrinting(true);
    try {
      const printer = await run();
      if (printed) {
        printed.done();
        return;
      }
      setNotice({ tone: 'status', text: t('corvanto.printing.printed_on', { printer }) });
    } catch (error) {
      logger.warn(`document not printed: ${String(error)}`).catch(() => undefined);
      setNotice({ tone: 'alert', text: error instanceof Error && error.message ? error.message : printed?.failed ?? t('corvanto.printing.print_failed') });
    } finally {
      setPrinting(false);
    }
  };
  const [notice, setNotice] = useState<{ tone: 'status' | 'alert'; text: string; saved?: SavedPdf } | null>(null);
  const onPage = paper?.value === 'page';
  const ready = onPage ? paper.page !== null : text !== null;
  const save = async () => {
    if (!ready) return;
    setSaving(true);
    try {
      const file = await savePdf(onPage ? await paper.pagePdf() : await renderRollPdf(text ?? ''), baseName);
      setNotice({ tone: 'status', text: t('corvanto.order.pdf_saved', { name: file.name }), saved: file });
    } catch (error) {
      logger.warn(`pdf not saved: ${String(error)}`).catch(() => undefined);
      setNotice({ tone: 'alert', text: t('corvanto.order.pdf_failed') });
    } finally {
      setSaving(false);
    }
  };
  const saved = notice?.saved;
  const open = async (file: SavedPdf) => {
    try {
      await openSavedPdf(file);
    } catch (error) {
      logger.warn(`pdf not opened: ${String(error)}`).catch(() => undefined);
      setNotice({ tone: 'alert', text: t('corvanto.order.pdf_open_failed', { name: file.name }), saved: file });
    }
  };
  return (
    <TillDialog
      title={title}
      onClose={onClose}
      wide
      cancel="till-plain"
      footer={
        <>
          <button type="button" className="till-button till-button--outline" disabled={!ready || saving} onClick={() => void save()}>
            {saving ? t('corvanto.order.working') : t('corvanto.order.pdf_button')}
          </button>
          {email ? (
            <button type="button" className="till-button till-button--outline" aria-pressed={mailing} disabled={text === null} onClick={() => setMailing((m) => !m)}>
              {t('corvanto.email_sheet.button')}
            </button>
          ) : null}
          {onPage ? (
            <button type="button" className="till-button till-button--primary" disabled={!ready || printing || !paper.pagePrinter} onClick={() => void printNow(paper.printPage)}>
              {printing ? t('corvanto.order.working') : printLabel}
            </button>
          ) : (
            <button type="button" className="till-button till-button--primary" disabled={text === null || printing || !print || hasPrinter === false} onClick={() => void printNow(print)}>
              {printing ? t('corvanto.order.working') : printLabel}
            </button>
          )}
        </>
      }
    >
      {email && mailing ? <EmailPanel offer={email} /> : null}
      {templates && templates.options.length > 0 ? <TemplateSelect templates={templates} /> : null}
      {children}
      {paper ? (
        <>
          <PaperButtons paper={paper} />
          <p className="pay-view__note">{printerLine(t, paper)}</p>
        </>
      ) : (
        <>
          <p className="pay-view__note">{t('corvanto.order.paper_roll')}</p>
          {hasPrinter === false ? <p className="pay-view__note">{printerNote ?? t('corvanto.order.no_receipt_printer')}</p>
            : rollPrinterName ? <p className="pay-view__note">{t('corvanto.order.prints_on', { name: rollPrinterName })}</p> : null}
        </>
      )}
      {onPage ? (
        paper.page ? (
          <PagePreview doc={paper.page} label={t('corvanto.order.preview')} logoLabel={t('corvanto.documents_tab.logo_picture')} />
        ) : (
          <p className="pay-view__note">{t('corvanto.order.working')}</p>
        )
      ) : (
        <pre className="roll-preview" aria-label={t('corvanto.order.preview')}>
          {text ?? t('corvanto.order.working')}
        </pre>
      )}
      {notice ? (
        <p className="pay-view__note" role={notice.tone}>
          {notice.text}
        </p>
      ) : null}
      {saved ? (
        <button type="button" className="till-button till-button--outline" onClick={() => void open(saved)}>
          {t('corvanto.order.pdf_open')}
        </button>
      ) : null}
    </TillDialog>
  );
}
