// The X report or Z copy of a register session on screen: the roll text, "Save PDF" into
// Downloads, and the print button, which prints it on this device's report printer.
import { useEffect, useState } from 'react';

import { formatBusinessDate, formatDateTime } from '../format/dates';
import { moneySettings } from '../format/money';
import { commands } from '../generated/bindings';
import type { RegisterSessionRow, SettingsRead } from '../generated/records';
import { useT } from '../i18n/react';
import { readSettings } from '../platform/client';
import { DocumentDialog } from '../order/receipts/DocumentDialog';
import { showToast } from '../platform/toasts';
import { foldLaidOut, type PaperWidth } from '../documents/roll';
import { printOnReportPrinter } from '../printing/jobs';
import { useDrivesPrinter } from '../printing/useDrivesPrinter';
import { registerReportText, type ReportInput, type ReportKind } from '../documents/register-report';

export type ReportRequest = { kind: ReportKind; sessionId: string; closed?: Pick<RegisterSessionRow, 'countedMinor' | 'overShortMinor' | 'zReportRef'> };

/** What the report of a session reads from the back end and the venue, composed; null when the session is not there. */
export async function reportInputOf(request: ReportRequest, nameOf: (id: string) => string, t: (key: string) => string): Promise<ReportInput | null> {
  const [read, venue] = await Promise.all([
    commands.getRegisterSession({ sessionId: request.sessionId }).catch(() => null),
    readSettings(['venue.name', 'documents.reports']).catch((): SettingsRead => ({})),
  ]);
  const venueName = venue['venue.name'];
  const reports = venue['documents.reports'];
  if (read?.status !== 'ok' || read.data === null) return null;
  const session = read.data;
  const closed = request.closed;
  return {
    kind: request.kind,
    session,
    z: closed ? { countedMinor: closed.countedMinor, overShortMinor: closed.overShortMinor, zReportRef: closed.zReportRef } : undefined,
    venueName: venueName?.trim() || 'Corvanto',
    // As the engine reads them: blanks left out, 0 to 3 note lines.
    settings: { legalEntityLine: reports?.legalEntityLine ?? null, signatureLabels: reports?.signatureLabels ?? [], noteLines: reports?.noteLines ?? 0 },
    printedAt: new Date().toISOString(),
    nameOf,
    word: (key) => t(`report.register.${key}`),
    date: formatBusinessDate,
    dateTime: (instant) => formatDateTime(instant),
    digits: moneySettings().digits,
  };
}

/** The report laid out for the report printer this device drives and printed there; the printer's name. */
export async function printReport(input: ReportInput): Promise<string> {
  return (await printOnReportPrinter((paper: PaperWidth, charset) => foldLaidOut(registerReportText({ ...input, paperWidth: paper }), charset))).name;
}

export function ReportDialog({ request, nameOf, onClose }: { request: ReportRequest; nameOf: (id: string) => string; onClose: () => void }) {
  const { t } = useT();
  const [input, setInput] = useState<ReportInput | null>(null);
  const hasPrinter = useDrivesPrinter('report');
  const [businessDate, setBusinessDate] = useState('');
  useEffect(() => {
    let live = true;
    void (async () => {
      const read = await reportInputOf(request, nameOf, t);
      if (!live) return;
      if (read === null) {
        showToast({ tone: 'error', title: t('corvanto.register.load_failed'), detail: null });
        onClose();
        return;
      }
      setBusinessDate(read.session.businessDate);
      setInput(read);
    })();
    return () => {
      live = false;
    };
    // One reading per opening of the dialog.
  }, []);
  const x = request.kind === 'X';
  const text = input ? registerReportText(input) : null;
  // Laid out again for the printer's paper; each line folded into what its head carries.
  const print = input ? () => printReport(input) : undefined;
  return (
    <DocumentDialog
      title={t(x ? 'corvanto.register.x_preview' : 'corvanto.register.z_preview')}
      text={text}
      baseName={`${x ? 'x-report' : 'z-report'}-${businessDate}`}
      printLabel={t('corvanto.register.print')}
      printerNote={t('corvanto.register.no_report_printer')}
      print={print}
      hasPrinter={hasPrinter}
      onClose={onClose}
    >
      <p>{t(x ? 'corvanto.register.x_hint' : 'corvanto.register.z_hint')}</p>
    </DocumentDialog>
  );
}
