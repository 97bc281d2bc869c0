import { afterEach, describe, expect, it } from 'vitest';

import type { EmailOutboxJob, EmailOutboxRow, EmailTransport } from '../generated/records';
import { setTransport } from '../ipc';
import { installStandIn, type Handler } from '../testing/bridge';
import type { StoredMessage } from './compose';
import { NO_ATTACHMENT, UNREADABLE_MESSAGE, deliverJob } from './deliver';
import { drainOutbox, isUsable } from './drain';

afterEach(() => setTransport(undefined));

const message: StoredMessage = {
  from: { name: 'Lilo, Bar', address: 'till@venue.test' }, to: { address: 'guest@example.test' }, subject: 'Your receipt', text: 'Thanks', html: '',
  attachment: { filename: 'r.pdf', mime: 'application/pdf', size: 3 },
};
const row = (id: string, stored: string): EmailOutboxRow => ({
  id, idempotencyKey: id, kind: 'receipt', subjectId: null, orderId: null, customerId: null, recipient: 'guest@example.test', language: 'en', message: stored,
  hasAttachment: true, status: 'pending', attempts: 1, nextAttemptAt: null, lastError: null, provider: null, providerMessageId: null, requestedBy: 'boss',
  requestedAt: '2025-03-01T10:00:00.000Z', sentAt: null,
});
const job = (id: string, stored = JSON.stringify(message), attachmentBase64: string | null = 'UERG'): EmailOutboxJob => ({ row: row(id, stored), attachmentBase64 });
const smtp: EmailTransport = { kind: 'smtp', host: 'mail.venue.test', port: 587, security: 'starttls', username: 'till' };
const resend: EmailTransport = { kind: 'resend', url: 'https://mail.test' };

describe('delivering one job', () => {
  it.each([
    ['not JSON', job('a', '{"subject":'), UNREADABLE_MESSAGE],
    ['without a text subject', job('a', '{"subject":7}'), UNREADABLE_MESSAGE],
    ['a list', job('a', '[]'), UNREADABLE_MESSAGE],
    ['without its attachment', job('a', JSON.stringify(message), null), NO_ATTACHMENT],
  ])('a stored message %s is refused and nothing is sent', async (_what, claimed, error) => {
    const bridge = installStandIn({});
    expect(await deliverJob(claimed, resend)).toEqual({ sent: false, classification: 'rejected', error });
    expect(await deliverJob(claimed, smtp)).toEqual({ sent: false, classification: 'rejected', error });
    expect(bridge.calls.filter((c) => !c.cmd.startsWith('plugin:'))).toEqual([]);
  });

  it.each<[string, Handler, unknown]>([
    ['a server reply', () => ({ message: `  ${'2.0.0 Ok: queued '.repeat(20)}` }), { sent: true, messageId: '2.0.0 Ok: queued '.repeat(20).trim().slice(0, 200) }],
    ['an empty reply', () => ({ message: ' ' }), { sent: true, messageId: null }],
    ['a refusal', () => { throw { kind: 'rejected', message: 'permanent error (535): no' }; }, { sent: false, classification: 'rejected', error: 'permanent error (535): no' }],
    ['a transient error', () => { throw { kind: 'network', message: 'transient error (451): later' }; }, { sent: false, classification: 'retryable', error: 'transient error (451): later' }],
    ['a refusal by rights', () => { throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'no' } }; }, { sent: false, classification: 'retryable', error: 'the send could not be attempted' }],
  ])('over SMTP %s', async (_what, answer, outcome) => {
    const bridge = installStandIn({ email_smtp_send: answer });
    expect(await deliverJob(job('a'), smtp)).toEqual(outcome);
    expect(bridge.callsOf('email_smtp_send')[0]).toEqual({
      config: { host: 'mail.venue.test', port: 587, security: 'starttls', username: 'till' },
      message: {
        from: '"Lilo, Bar" <till@venue.test>', to: 'guest@example.test', replyTo: null, bcc: null, subject: 'Your receipt', text: 'Thanks', html: null,
        attachmentFilename: 'r.pdf', attachmentMime: 'application/pdf', attachmentBase64: 'UERG',
      },
      outboxId: 'a',
    });
  });

  it('over a web service the key is a fresh placeholder each time and a relay failure is retried', async () => {
    const bridge = installStandIn({ email_http: () => { throw { kind: 'internal', message: 'timed out — the sending service did not answer' }; } });
    expect(await deliverJob(job('a'), resend)).toEqual({ sent: false, classification: 'retryable', error: 'timed out — the sending service did not answer' });
    bridge.answer({ email_http: () => ({ status: 422, contentType: 'application/json', body: '{"message":"bad to"}' }) });
    expect(await deliverJob(job('a'), resend)).toEqual({ sent: false, classification: 'rejected', error: 'HTTP 422 — bad to' });
    const [first, second] = bridge.callsOf('email_http').map((c) => (c.request as { secretPlaceholder: string; headers: string[][] }));
    expect(first!.secretPlaceholder.length).toBeGreaterThanOrEqual(16);
    expect(first!.secretPlaceholder).not.toBe(second!.secretPlaceholder);
    expect(first!.headers[0]).toEqual(['Authorization', `Bearer ${first!.secretPlaceholder}`]);
    expect(bridge.callsOf('email_http').map((c) => c.outboxId)).toEqual(['a', 'a']);
  });
});

describe('the drain', () => {
  const settings = (enabled: boolean, transport: EmailTransport | null) => ({ read_settings: () => ({ 'email.enabled': enabled, 'email.transport': transport }) });

  it.each<[string, boolean, EmailTransport | null, boolean]>([
    ['e-mail off', false, resend, true],
    ['no transport', true, null, true],
    ['SMTP with a user name and no password', true, smtp, false],
    ['a web service without its key', true, resend, false],
    ['mailgun without a domain', true, { kind: 'mailgun', domain: ' ', region: 'eu', url: 'https://mail.test' }, true],
  ])('claims nothing with %s', async (_what, enabled, transport, stored) => {
    const bridge = installStandIn({ ...settings(enabled, transport), secret_is_set: () => stored, email_outbox_next_batch: () => [] });
    await drainOutbox();
    expect(bridge.callsOf('email_outbox_next_batch')).toEqual([]);
  });

  it('SMTP without a user name needs no password', () => {
    expect(isUsable({ ...smtp, username: '' }, false)).toBe(true);
    expect(isUsable({ ...smtp, host: '  ', username: '' }, true)).toBe(false);
  });

  it('reports each job before the next, with the service as provider, once however often it is asked', async () => {
    const order: string[] = [];
    const bridge = installStandIn({
      ...settings(true, resend),
      secret_is_set: ({ key }) => key === 'email_credential_http',
      email_outbox_next_batch: () => [job('one'), job('two', 'nope'), job('three', JSON.stringify({ ...message, to: { address: 'other@example.test' } }))],
      email_http: ({ request }) => {
        order.push('send');
        const to = JSON.parse((request as { body: string }).body).to[0];
        return to === 'guest@example.test' ? { status: 503, contentType: null, body: 'busy' } : { status: 200, contentType: null, body: '{}' };
      },
      email_outbox_mark_sent: () => (order.push('sent'), null),
      email_outbox_mark_failed: () => (order.push('failed'), null),
    });
    let heard = 0;
    const { listen } = await import('../events');
    const stop = listen('corvanto://email-outbox', () => (heard += 1));
    await Promise.all([drainOutbox(), drainOutbox()]);
    stop();
    expect(bridge.callsOf('email_outbox_next_batch')).toEqual([{ limit: 5 }]);
    expect(order).toEqual(['send', 'failed', 'failed', 'send', 'sent']);
    expect(bridge.callsOf('email_outbox_mark_failed')).toEqual([
      { id: 'one', error: 'HTTP 503 — busy', classification: 'retryable', provider: 'resend' },
      { id: 'two', error: UNREADABLE_MESSAGE, classification: 'rejected', provider: 'resend' },
    ]);
    expect(bridge.callsOf('email_outbox_mark_sent')).toEqual([{ id: 'three', provider: 'resend', providerMessageId: null }]);
    expect(heard).toBe(3);
  });
});
