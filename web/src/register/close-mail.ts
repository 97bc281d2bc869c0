// The report of a closed drawer, e-mailed to the venue's address for it when e-mail is on and
// "email.closeTo" is set: the Z copy as on the roll, in the catalog's base language, queued and
// sent with the next drain (which the queueing starts).
import { closeReportFileName, mailDocument, readEmailSettings } from '../documents/mail';
import { renderRollPdf } from '../documents/pdf';
import { registerReportText, type ReportInput } from '../documents/register-report';
import { plainAmount } from '../documents/roll';

export type CloseMail = { queuedTo: string } | null;

/** Queues the report; null when e-mail is off or no address is set, else where it goes. Fails with the outbox's words. */
export async function mailCloseReport(input: ReportInput): Promise<CloseMail> {
  const settings = await readEmailSettings();
  if (!settings.enabled || settings.closeTo === '') return null;
  const { session } = input;
  const counted = input.z?.countedMinor;
  await mailDocument({
    kind: 'report_close', subjectId: session.sessionId, orderId: null, customerId: null, recipient: settings.closeTo,
    language: settings.languages[0] ?? 'en', variant: 'roll', venueName: input.venueName, orderNumber: null, date: session.businessDate,
    document: {
      pdf: await renderRollPdf(registerReportText({ ...input, paperWidth: '80mm' })),
      fileName: closeReportFileName(session.businessDate),
      title: input.word('z_title'),
      totals: counted === undefined || counted === null ? [] : [{ label: input.word('counted'), amount: plainAmount(counted, input.digits) }],
    },
  }, settings);
  return { queuedTo: settings.closeTo };
}
