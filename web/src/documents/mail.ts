// A rendered document sent by e-mail: the venue's e-mail settings as the screens read them, the
// message composed from them, queued in the outbox as the person signed in, and a drain started
// so that it leaves at once when the transport is up. The test mail of the settings tab goes
// the same way.
import { compose, type RenderedDocument, type SenderSettings, type Templates } from '../email/compose';
import { drainOutbox, queueEmail } from '../email/drain';
import { commands } from '../generated/bindings';
import type { EmailOutboxRow, EmailTransport, SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';
import { staffState } from '../staff/state';
import { store } from '../store';
import { newestRow, TEST_PDF, TEST_PDF_NAME, testResultLine } from './mail-rules';

export const EMAIL_READS = ['email.enabled', 'email.sender', 'email.transport', 'email.closeTo', 'email.attachment', 'email.documents', 'email.templates', 'catalog.languages', 'venue.name'] as const;

export type EmailSettings = {
  enabled: boolean;
  sender: SenderSettings;
  transport: EmailTransport | null;
  closeTo: string;
  attachment: 'roll' | 'page';
  documents: Readonly<Record<string, boolean>>;
  templates: Templates;
  /** The catalog's languages, the base one first; English when none is set. */
  languages: readonly string[];
  venueName: string;
};

export function emailSettingsOf(read: SettingsRead): EmailSettings {
  const languages = (read['catalog.languages'] ?? []).filter((l) => l.trim() !== '');
  return {
    enabled: read['email.enabled'] === true,
    sender: { ...read['email.sender'], fromName: read['email.sender']?.fromName ?? '', fromAddress: read['email.sender']?.fromAddress ?? '' },
    transport: read['email.transport'] ?? null,
    closeTo: (read['email.closeTo'] ?? '').trim(),
    attachment: read['email.attachment'] === 'roll' ? 'roll' : 'page',
    documents: read['email.documents'] ?? {},
    templates: read['email.templates'] ?? {},
    languages: languages.length > 0 ? languages : ['en'],
    venueName: read['venue.name']?.trim() ?? '',
  };
}

export const readEmailSettings = async () => emailSettingsOf(await readSettings(EMAIL_READS));

/** Who asks: the person signed in here, or the empty text when nobody is (the outbox refuses it). */
const requester = () => staffState.get().staff?.id ?? '';

export type MailRequest = {
  kind: string;
  subjectId: string | null;
  orderId: string | null;
  customerId: string | null;
  recipient: string;
  language: string;
  variant: string;
  /** The venue's name as the document heads it; the sender's name when blank. */
  venueName: string;
  orderNumber: string | null;
  date: string | null;
  document: RenderedDocument;
};

/** Composes the message from the venue's settings, queues it and starts a drain; the queued row. */
export async function mailDocument(request: MailRequest, settings: EmailSettings): Promise<EmailOutboxRow> {
  const composed = compose({
    kind: request.kind,
    language: request.language,
    recipient: request.recipient,
    venueName: request.venueName.trim() || settings.sender.fromName.trim() || settings.venueName,
    sender: settings.sender,
    templates: settings.templates,
    document: request.document,
    orderNumber: request.orderNumber,
    date: request.date,
  });
  const row = await queueEmail({
    kind: request.kind, subjectId: request.subjectId, orderId: request.orderId, customerId: request.customerId,
    recipient: composed.message.to.address, language: request.language, variant: request.variant,
    message: JSON.stringify(composed.message), attachmentBase64: composed.attachmentBase64, requestedBy: requester(),
  });
  void drainOutbox();
  return row;
}

export const TEST_RESULT_KEY = 'email_test_result';
const TEST_WAIT_MS = 1500;

/**
 * The test mail: a receipt message with the minimal PDF, queued without subject, order or
 * customer, a drain started; after a moment the newest outbox row for the address, as its line,
 * kept for the tab's next opening.
 */
export async function sendTestMail(to: string, settings: EmailSettings, when: (instant: string) => string, language = settings.languages[0] ?? 'en'): Promise<string> {
  await mailDocument({
    kind: 'receipt', subjectId: null, orderId: null, customerId: null, recipient: to, language,
    variant: `test-${Date.now()}`,
    venueName: settings.sender.fromName, orderNumber: '—', date: '—',
    document: { pdf: TEST_PDF, fileName: TEST_PDF_NAME, title: '', totals: [] },
  }, settings);
  await new Promise((done) => setTimeout(done, TEST_WAIT_MS));
  const rows = await commands.emailOutboxList({ filter: { status: null, kind: null, recipient: to }, limit: 20, offset: 0 });
  const line = testResultLine(rows.status === 'ok' ? newestRow(rows.data) : null, when);
  await store.setItem(TEST_RESULT_KEY, line);
  return line;
}

/** The drawer-close report's file name: "z-report-" and the business date. */
export const closeReportFileName = (businessDate: string) => `z-report-${businessDate}.pdf`;
