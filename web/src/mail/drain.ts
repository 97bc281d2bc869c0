// The master's outbox drain: claims due e-mails and delivers them one by one, reporting each
// before the next. One drain at a time; it runs when the master's window opens, every minute,
// when the window is live again and whenever a screen asks (after queueing a drawer's report).
import { emit } from '../events';
import { commands } from '../generated/bindings';
import type { EmailEnqueueRequestInput, EmailOutboxRow, EmailTransport } from '../generated/records';
import { errorText } from '../logger';
import { oneAtATime, startTimedDrain, type DrainClock } from '../platform/drain';
import { readSettings } from '../platform/client';
import { member } from '../platform/guards';
import { deliverJob } from './deliver';

export const OUTBOX_EVENT = 'corvanto://email-outbox';
export const DRAIN_EVERY_MS = 60_000;
export const BATCH = 5;

/** Where each transport's secret is kept in the back end (the page only asks whether it is there). */
export const secretKeyOf = (kind: string) => (kind === 'smtp' ? 'email_credential_smtp' : 'email_credential_http');

/** Whether mail can leave over this transport: a host (and the password when a user name is
 * set) for SMTP, a domain and the key for "mailgun", the key for the other services. */
export function isUsable(transport: EmailTransport, secretStored: boolean): boolean {
  const blank = (text: string | null | undefined) => (text ?? '').trim() === '';
  if (transport.kind === 'smtp') return !blank(transport.host) && (blank(transport.username) || secretStored);
  if (transport.kind === 'mailgun') return !blank(transport.domain) && secretStored;
  return secretStored;
}

export async function transportIfUsable(transport: EmailTransport | null | undefined): Promise<EmailTransport | null> {
  if (!transport) return null;
  const stored = await commands.secretIsSet({ key: secretKeyOf(transport.kind) });
  if (stored.status === 'error') throw new Error(errorText(stored.error));
  return isUsable(transport, stored.data) ? transport : null;
}

const raise = () => emit(OUTBOX_EVENT).catch(() => undefined);

async function drainOnce(): Promise<void> {
  const settings = await readSettings(['email.enabled', 'email.transport']);
  if (settings['email.enabled'] !== true) return;
  const transport = await transportIfUsable(settings['email.transport']);
  if (!transport) return;
  const batch = await commands.emailOutboxNextBatch({ limit: BATCH });
  if (batch.status === 'error') throw new Error(errorText(batch.error));
  for (const job of batch.data) {
    const outcome = await deliverJob(job, transport);
    const reported = outcome.sent
      ? await commands.emailOutboxMarkSent({ id: job.row.id, provider: transport.kind, providerMessageId: outcome.messageId })
      : await commands.emailOutboxMarkFailed({ id: job.row.id, error: outcome.error, classification: outcome.classification, provider: transport.kind });
    if (reported.status === 'error') throw new Error(errorText(reported.error));
    await raise();
  }
}

/** Drains the outbox once; a drain already under way is the one answered. */
export const drainOutbox: () => Promise<void> = oneAtATime('email drain', drainOnce);

/** Starts the master's drain; the stop function ends its timer and listener. */
export function startEmailDrain({ drain = drainOutbox, clock }: { drain?: () => Promise<void>; clock?: DrainClock } = {}): () => void {
  return startTimedDrain(() => void drain(), DRAIN_EVERY_MS, clock);
}

/** Queues a composed e-mail; the outbox lists hear of it. Fails with the back end's sentence. */
export async function queueEmail(request: EmailEnqueueRequestInput): Promise<EmailOutboxRow> {
  const answer = await commands.emailEnqueue({ request });
  if (answer.status === 'error') {
    const said = member(answer.error, 'kind') === 'internal' ? member(answer.error, 'message') : member(member(answer.error, 'rejection'), 'message');
    throw new Error(typeof said === 'string' && said !== '' ? said : 'the message could not be queued');
  }
  await raise();
  return answer.data;
}
