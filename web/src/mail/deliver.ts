// Delivering one claimed e-mail over the venue's transport: SMTP through the back end, or a web
// mail service through the back end's relay. The page never holds the service's key: the request
// carries a fresh placeholder where the key goes.
import { commands } from '../generated/bindings';
import type { EmailOutboxJob, EmailTransport } from '../generated/records';
import { isObject, member } from '../platform/guards';
import { mailbox, type StoredMessage } from './compose';
import { isWebMailKind, judgeAnswer, webMailRequest, type Judged } from './services';

export type Delivered = Judged;

export const UNREADABLE_MESSAGE = 'the stored message could not be read';
export const NO_ATTACHMENT = 'the attached document is no longer held (stripped by retention)';

const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const addressOf = (value: unknown) => {
  const address = text(member(value, 'address'));
  return address === null ? undefined : { address };
};

// The stored message as the outbox keeps it; null unless it is an object with a text subject.
function storedMessage(stored: string): StoredMessage | null {
  let message: unknown;
  try {
    message = JSON.parse(stored);
  } catch {
    return null;
  }
  const subject = text(member(message, 'subject'));
  if (!isObject(message) || subject === null) return null;
  const from = member(message, 'from');
  const attachment = member(message, 'attachment');
  return {
    from: { name: text(member(from, 'name')) ?? '', address: text(member(from, 'address')) ?? '' },
    to: { address: text(member(member(message, 'to'), 'address')) ?? '' },
    replyTo: addressOf(member(message, 'replyTo')),
    bcc: addressOf(member(message, 'bcc')),
    subject,
    text: text(member(message, 'text')) ?? '',
    html: text(member(message, 'html')) ?? '',
    attachment: { filename: text(member(attachment, 'filename')) ?? '', mime: text(member(attachment, 'mime')) ?? '', size: 0 },
  };
}

/** A placeholder no message holds: fresh and random for every call. */
export function freshPlaceholder(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return `corvanto-key-${Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')}`;
}

const blankToNull = (value: string | null | undefined) => (value === undefined || value === null || value.trim() === '' ? null : value);

// The outbox row's id lets the back end send it while nobody is signed in at the master.
async function overSmtp(transport: EmailTransport, message: StoredMessage, attachmentBase64: string, outboxId: string): Promise<Delivered> {
  const answer = await commands
    .emailSmtpSend({
      config: { host: transport.host ?? '', port: transport.port ?? 587, security: transport.security ?? 'starttls', username: blankToNull(transport.username) },
      message: {
        from: mailbox(message.from.name, message.from.address),
        to: message.to.address,
        replyTo: message.replyTo?.address ?? null,
        bcc: message.bcc?.address ?? null,
        subject: message.subject,
        text: message.text,
        html: blankToNull(message.html),
        attachmentFilename: blankToNull(message.attachment.filename),
        attachmentMime: blankToNull(message.attachment.mime),
        attachmentBase64,
      },
      outboxId,
    })
    .catch((): null => null);
  if (answer?.status === 'ok') {
    const reply = answer.data.message.trim().slice(0, 200);
    return { sent: true, messageId: reply === '' ? null : reply };
  }
  const kind = text(member(answer?.error, 'kind'));
  const said = text(member(answer?.error, 'message'));
  if (answer && kind !== null && said !== null) return { sent: false, classification: kind === 'rejected' ? 'rejected' : 'retryable', error: said };
  return { sent: false, classification: 'retryable', error: 'the send could not be attempted' };
}

async function overWebMail(transport: EmailTransport, message: StoredMessage, attachmentBase64: string, outboxId: string): Promise<Delivered> {
  if (!isWebMailKind(transport.kind)) return { sent: false, classification: 'rejected', error: `unknown email transport ${transport.kind}` };
  const typed = { ...message, attachment: { ...message.attachment, mime: message.attachment.mime || 'application/pdf' } };
  const request = webMailRequest(transport.kind, { url: transport.url ?? '', domain: transport.domain }, typed, attachmentBase64, freshPlaceholder());
  const answer = await commands.emailHttp({ request, outboxId }).catch((): null => null);
  if (answer?.status === 'ok') return judgeAnswer(transport.kind, answer.data);
  const said = member(answer?.error, 'kind') === 'internal' ? text(member(answer?.error, 'message')) : null;
  return { sent: false, classification: 'retryable', error: said ?? 'the sending service could not be reached' };
}

/** Sends one claimed job; what became of it, for the outbox. */
export async function deliverJob(job: EmailOutboxJob, transport: EmailTransport): Promise<Delivered> {
  const message = storedMessage(job.row.message);
  if (!message) return { sent: false, classification: 'rejected', error: UNREADABLE_MESSAGE };
  const attachment = job.attachmentBase64;
  if (attachment === null || attachment === '') return { sent: false, classification: 'rejected', error: NO_ATTACHMENT };
  return transport.kind === 'smtp' ? overSmtp(transport, message, attachment, job.row.id) : overWebMail(transport, message, attachment, job.row.id);
}
