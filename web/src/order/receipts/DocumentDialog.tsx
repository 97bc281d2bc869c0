// A roll document on screen: its text as the printer would print it, "Save PDF" into Downloads
// (then "Open" hands the saved file to the desktop) and the print button, which prints it on the
// printer of its kind that this device drives; a page document also offers its page print, and a
// receipt, bill or check its "Email".
import { useState, type ReactNode } from 'react';

import { openSavedPdf, renderRollPdf, savePdf, type SavedPdf } from '../../documents/pdf';
import { useT } from '../../i18n/react';
import { logger } from '../../logger';
import { TillDialog } from '../../ui/Dialog';
import { EmailPanel, type EmailOffer } from './EmailPanel';

export function DocumentDialog({ title, text, baseName, printLabel, printerNote, print, hasPrinter, printPage, email, onClose, children }: {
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
  /** Prints the document as an office page; answers the printer's name or fails with the words to show. */
  printPage?: { label: string; run: () => Promise<string> } | undefined;
  /** The document as it can be e-mailed; none for a document that is not. */
  email?: EmailOffer | undefined;
  onClose: () => void;
  children?: ReactNode;
}) {
  const { t } = useT();
  const [saving, setSaving] = useState(false);
  const [mailing, setMailing] = useState(false);
  const [printing, setPrinting] = useState(false);
  const printNow = async (run: (() => Promise<string>) | undefined) => {
    if (text === null || !run) return;
    setPrinting(true);
    try {
      const printer = await run();
      setNotice({ tone: 'status', text: t('corvanto.printing.printed_on', { printer }) });
    } catch (error) {
      logger.warn(`document not printed: ${String(error)}`).catch(() => undefined);
      setNotice({ tone: 'alert', text: error instanceof Error && error.message ? error.message : t('corvanto.printing.print_failed') });
    } finally {
      setPrinting(false);
    }
  };
  const [notice, setNotice] = useState<{ tone: 'status' | 'alert'; text: string; saved?: SavedPdf } | null>(null);
  const save = async () => {
    if (text === null) return;
    setSaving(true);
    try {
      const file = await savePdf(await renderRollPdf(text), baseName);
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
      footer={
        <>
          <button type="button" className="till-button" onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="button" className="till-button till-button--outline" disabled={text === null || saving} onClick={() => void save()}>
            {saving ? t('corvanto.order.working') : t('corvanto.order.pdf_button')}
          </button>
          {email ? (
            <button type="button" className="till-button till-button--outline" aria-pressed={mailing} disabled={text === null} onClick={() => setMailing((m) => !m)}>
              {t('corvanto.email_sheet.button')}
            </button>
          ) : null}
          {printPage ? (
            <button type="button" className="till-button till-button--outline" disabled={text === null || printing} onClick={() => void printNow(printPage.run)}>
              {printing ? t('corvanto.order.working') : printPage.label}
            </button>
          ) : null}
          <button type="button" className="till-button till-button--primary" disabled={text === null || printing || !print || hasPrinter === false} onClick={() => void printNow(print)}>
            {printing ? t('corvanto.order.working') : printLabel}
          </button>
        </>
      }
    >
      {email && mailing ? <EmailPanel offer={email} /> : null}
      {children}
      <p className="pay-view__note">{t('corvanto.order.paper_roll')}</p>
      {hasPrinter === false ? <p className="pay-view__note">{printerNote ?? t('corvanto.order.no_receipt_printer')}</p> : null}
      <pre className="roll-preview" aria-label={t('corvanto.order.preview')}>
        {text ?? t('corvanto.order.working')}
      </pre>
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
