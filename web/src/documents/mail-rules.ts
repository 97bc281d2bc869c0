// The e-mail screens' rules: the transport a kind starts from, the words an outbox row and the
// test mail's result are shown with, the member's link a message carries and when the print sheet
// offers to keep the entered address on the customer.
import { isRecipientForm } from '../mail/compose';
import type { EmailOutboxRow, EmailTransport } from '../generated/records';
import { isObject, member } from '../platform/guards';

export type TransportKind = 'smtp' | 'resend' | 'sendgrid' | 'postmark' | 'mailgun';

/** The kinds in the order the tab offers them, each under the service's own name. */
export const TRANSPORT_KINDS: readonly { kind: TransportKind; label: string }[] = [
  { kind: 'smtp', label: 'SMTP' },
  { kind: 'resend', label: 'Resend' },
  { kind: 'sendgrid', label: 'SendGrid' },
  { kind: 'postmark', label: 'Postmark' },
  { kind: 'mailgun', label: 'Mailgun' },
];

export const isTransportKind = (kind: string): kind is TransportKind => TRANSPORT_KINDS.some((k) => k.kind === kind);

/** The port a security proposes: 465 for implicit TLS, 25 for none, 587 for STARTTLS. */
export const proposedPort = (security: string) => (security === 'tls' ? 465 : security === 'none' ? 25 : 587);

/** The transport a newly chosen kind starts from. */
export function freshTransport(kind: TransportKind): EmailTransport {
  if (kind === 'smtp') return { kind, host: '', port: proposedPort('starttls'), security: 'starttls', username: '' };
  if (kind === 'mailgun') return { kind, domain: '', region: 'eu' };
  return { kind };
}

export const OUTBOX_STATUSES = ['pending', 'sent', 'failed', 'rejected', 'cancelled'] as const;
export type OutboxStatus = (typeof OUTBOX_STATUSES)[number];

const STATUS_WORDS: Readonly<Record<OutboxStatus, string>> = {
  pending: 'Queued', sent: 'Sent', failed: 'Failed', rejected: 'Refused', cancelled: 'Cancelled',
};
const isStatus = (status: string): status is OutboxStatus => OUTBOX_STATUSES.some((known) => known === status);

/** The word a status is shown with; an unknown status as it is stored. */
export const statusWord = (status: string) => (isStatus(status) ? STATUS_WORDS[status] : status);

/** Resend for what left the queue without being sent, Cancel for what waits in it. */
export const mayResend = (row: Pick<EmailOutboxRow, 'status'>) => row.status === 'failed' || row.status === 'rejected' || row.status === 'cancelled';
export const mayCancel = (row: Pick<EmailOutboxRow, 'status'>) => row.status === 'pending';

/**
 * The test mail's line: the newest row's status word, " · ", when it was sent (else asked for)
 * and " — " its last error when it has one; "Queued" with no row.
 */
export function testResultLine(row: Pick<EmailOutboxRow, 'status' | 'sentAt' | 'requestedAt' | 'lastError'> | null, when: (instant: string) => string): string {
  if (row === null) return 'Queued';
  const error = row.lastError ? ` — ${row.lastError}` : '';
  return `${statusWord(row.status)} · ${when(row.sentAt ?? row.requestedAt)}${error}`;
}

/** The newest of the rows (by request time, then id). */
export function newestRow<R extends Pick<EmailOutboxRow, 'requestedAt' | 'id'>>(rows: readonly R[]): R | null {
  return rows.reduce<R | null>((best, row) => (best === null || row.requestedAt > best.requestedAt || (row.requestedAt === best.requestedAt && row.id > best.id) ? row : best), null);
}

/** The minimal PDF the test mail carries: the version line and the end-of-file marker. */
export const TEST_PDF = new TextEncoder().encode('%PDF-1.4\n%%EOF\n');
export const TEST_PDF_NAME = 'corvanto-test.pdf';

/** Where the back office's link for each member is kept: customer id → the member's link. */
export const LOYALTY_LINKS_KEY = 'loyalty_links';
/** The words the link is introduced with, as the receipt prints them. */
export const LOYALTY_LINK_LABEL = 'Your balance and history:';

// An http or https address without white space: what the back office's link must be.
const WEB_ADDRESS = /^https?:\/\/\S+$/i;

/**
 * The member's link kept for the customer: kept as its text or as an object with its `url`. Anything
 * else, or an address that is not a plain web address, gives none: the message carries no link
 * rather than one a guest could not open.
 */
export function keptLoyaltyLink(kept: unknown, customerId: string | null): string | null {
  if (customerId === null || !isObject(kept) || !Object.prototype.hasOwnProperty.call(kept, customerId)) return null;
  const entry = kept[customerId];
  const url = typeof entry === 'string' ? entry : member(entry, 'url');
  return typeof url === 'string' && WEB_ADDRESS.test(url.trim()) ? url.trim() : null;
}

/**
 * Whether the sheet offers to keep the entered address on the order's customer: only for a person
 * who may edit customers, a customer record in hand, and an address of valid form that the record
 * does not already hold.
 */
export function offersAddressSave(entered: string, recorded: string | null, mayEditCustomers: boolean): boolean {
  const address = entered.trim();
  return mayEditCustomers && recorded !== null && address !== recorded.trim() && isRecipientForm(address);
}
