// A table page on screen before it goes to paper: its rows as a table, "Save PDF" into Downloads
// and printing on this device's document printer.
import { useEffect, useState } from 'react';

import type { TablePage } from '../documents/page';
import { renderTablePage, sheetOf } from '../documents/page';
import { rollDate, type RollDateFormat } from '../documents/roll';
import { openSavedPdf, savePdf, type SavedPdf } from '../documents/pdf';
import { useT } from '../i18n/react';
import { logger } from '../logger';
import { readDocumentSetup } from '../documents/document-setup';
import { readSettingOrNull } from '../platform/client';
import { printTablePage } from '../printing/pages';
import { TillDialog } from '../ui/Dialog';
import type { SheetContext } from './sheets';

type Page = Omit<TablePage, 'sheet'>;

async function sheetContext(t: SheetContext['t']): Promise<SheetContext> {
  const setup = await readDocumentSetup();
  const format: RollDateFormat = setup.settings.dateFormat ?? 'YYYY-MM-DD';
  const header = setup.settings.headerLines?.filter((l) => l.trim() !== '') ?? [];
  return { headerLines: header.length > 0 ? header : [setup.ctx.venueName], date: rollDate(new Date(), format, setup.ctx.zone), t };
}

export function SheetDialog({ title, baseName, build, onClose }: { title: string; baseName: string; build: (ctx: SheetContext) => Page; onClose: () => void }) {
  const { t } = useT();
  const [page, setPage] = useState<Page | null>(null);
  const [notice, setNotice] = useState<{ tone: 'status' | 'alert'; text: string; saved?: SavedPdf } | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    void sheetContext(t).then((ctx) => live && setPage(build(ctx)), () => live && setNotice({ tone: 'alert', text: t('corvanto.inventory.sheet.pdf_failed') }));
    return () => {
      live = false;
    };
    // The document is built once, from what the shelf showed when it was asked for.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const save = async () => {
    if (!page) return;
    setBusy(true);
    try {
      const country = await readSettingOrNull('venue.country');
      const file = await savePdf(await renderTablePage({ ...page, sheet: sheetOf(undefined, country) }), baseName);
      setNotice({ tone: 'status', text: t('corvanto.order.pdf_saved', { name: file.name }), saved: file });
    } catch (error) {
      logger.warn(`stock sheet not saved: ${String(error)}`).catch(() => undefined);
      setNotice({ tone: 'alert', text: t('corvanto.inventory.sheet.pdf_failed') });
    } finally {
      setBusy(false);
    }
  };
  const print = async () => {
    if (!page) return;
    setBusy(true);
    try {
      const printed = await printTablePage(page, page.title);
      setNotice(printed ? { tone: 'status', text: t('corvanto.inventory.sheet.printed') } : { tone: 'alert', text: t('corvanto.inventory.sheet.no_printer') });
    } catch (error) {
      setNotice({ tone: 'alert', text: error instanceof Error && error.message ? error.message : t('corvanto.printing.print_failed') });
    } finally {
      setBusy(false);
    }
  };
  const saved = notice?.saved;
  return (
    <TillDialog title={title} onClose={onClose} wide footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.close')}</button>
        <button type="button" className="till-button till-button--outline" disabled={!page || busy} onClick={() => void save()}>{t('corvanto.order.pdf_button')}</button>
        <button type="button" className="till-button till-button--primary" disabled={!page || busy} onClick={() => void print()}>{t('corvanto.inventory.sheet.print')}</button>
      </>
    }>
      {page ? (
        <div className="stock-sheet" aria-label={t('corvanto.order.preview')}>
          {page.headerLines.map((line) => <p key={line}>{line}</p>)}
          <h2>{page.title}</h2>
          {page.metaRows.map((r) => <p key={r.label}>{r.label}: {r.value}</p>)}
          <table className="stock-table">
            <thead><tr>{page.columns.map((c) => <th key={c.label} scope="col" className={c.align === 'right' ? 'num' : undefined}>{c.label}</th>)}</tr></thead>
            <tbody>{page.rows.map((row, i) => <tr key={i}>{row.map((cell, j) => <td key={j} className={page.columns[j]?.align === 'right' ? 'num' : undefined}>{cell}</td>)}</tr>)}</tbody>
          </table>
          {page.notes ? <p>{page.notes}</p> : null}
        </div>
      ) : <p role="status">{t('corvanto.order.working')}</p>}
      {notice ? <p className="pay-view__note" role={notice.tone}>{notice.text}</p> : null}
      {saved ? <button type="button" className="till-button till-button--outline" onClick={() => void openSavedPdf(saved).catch(() => undefined)}>{t('corvanto.order.pdf_open')}</button> : null}
    </TillDialog>
  );
}
