// A rendered document sent by e-mail: the venue's e-mail settings as the screens read them, the
// message composed from them, queued in the outbox as the person signed in, and a drain started
// so that it leaves at once when the transport is up. The test mail of the settings tab goes
// the same way. The member's link and the address kept on the customer's record belong to the
// print sheet's messages.
import { compose, type LoyaltyLink, type RenderedDocument, type SenderSettings, type Templates } from '../mail/compose';
import { drainOutbox, queueEmail } from '../mail/drain';
import { commands } from '../generated/bindings';
import type { CustomerView, EmailOutboxRow, EmailTransport, OrderView, SettingsRead } from '../generated/records';
import { readSettings, submit } from '../platform/client';
import { failureText } from '../platform/failure-text';
import { translate } from '../i18n/i18n';
import { staffState } from '../staff/state';
import { store } from '../store';
import { keptLoyaltyLink, LOYALTY_LINK_LABEL, LOYALTY_LINKS_KEY, newestRow, TEST_PDF, TEST_PDF_NAME, testResultLine } from './mail-rules';

export const EMAIL_READS = ['email.enabled', 'email.sender', 'email.transport', 'email.closeTo', 'email.attachment', 'email.documents', 'email.templates', 'catalog.languages', 'venue.name', 'loyalty.enabled'] as const;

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
  /** Whether the loyalty module is on: a member's link goes only with it. */
  loyalty: boolean;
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
    loyalty: read['loyalty.enabled'] === true,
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
  /** The member's link the message ends with; none for most messages. */
  loyaltyLink?: LoyaltyLink | null;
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
    loyaltyLink: request.loyaltyLink ?? null,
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

/** The order's customer as the record reads now; none without a customer or a readable record. */
export async function customerRecord(order: Pick<OrderView, 'customerId' | 'customerDisplayName'>): Promise<CustomerView | null> {
  if (!order.customerId || !order.customerDisplayName) return null;
  const found = await commands.customersList({ query: order.customerDisplayName, limit: 20 });
  if (found.status !== 'ok') return null;
  return found.data.items.find((c) => c.customerId === order.customerId) ?? null;
}

/**
 * The member's link for the customer's message, when loyalty is on and the back office gave one;
 * labelled as the receipt prints it.
 */
export async function loyaltyLinkFor(customerId: string | null, settings: Pick<EmailSettings, 'loyalty'>): Promise<LoyaltyLink | null> {
  if (!settings.loyalty || customerId === null) return null;
  const address = keptLoyaltyLink(await store.getItem(LOYALTY_LINKS_KEY), customerId);
  return address === null ? null : { label: LOYALTY_LINK_LABEL, address };
}

/**
 * Keeps the address on the customer's record as the person signed in: the record is read again
 * just before, so that only its address changes. Fails with the words to show.
 */
export async function saveCustomerAddress(order: Pick<OrderView, 'customerId' | 'customerDisplayName'>, address: string, deviceId: string | null): Promise<void> {
  const staff = staffState.get().staff;
  if (!staff) throw new Error(translate('corvanto.email_sheet.signed_out'));
  const record = await customerRecord(order);
  if (record === null) throw new Error(translate('corvanto.email_sheet.no_customer'));
  const result = await submit('customer.update', { customerId: record.customerId, fields: { ...record.fields, email: address.trim() } }, { deviceId, staffId: staff.id });
  if (result.status === 'ok') return;
  const { title, detail } = failureText(result.error, translate, 'settings');
  throw new Error(detail ? `${title} ${detail}` : title);
}
