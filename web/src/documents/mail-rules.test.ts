import { describe, expect, it } from 'vitest';

import { freshTransport, mayCancel, mayResend, newestRow, OUTBOX_STATUSES, proposedPort, testResultLine } from './mail-rules';

const when = (instant: string) => `at ${instant}`;

describe('the e-mail tab', () => {
  it('starts each kind from its own fresh transport, SMTP on STARTTLS with its proposed port', () => {
    expect(freshTransport('smtp')).toEqual({ kind: 'smtp', host: '', port: 587, security: 'starttls', username: '' });
    expect(freshTransport('mailgun')).toEqual({ kind: 'mailgun', domain: '', region: 'eu' });
    expect(freshTransport('postmark')).toEqual({ kind: 'postmark' });
    expect(['tls', 'none', 'starttls', 'other'].map(proposedPort)).toEqual([465, 25, 587, 587]);
  });

  it('offers Resend for what left the queue unsent and Cancel only for what waits in it', () => {
    expect(OUTBOX_STATUSES.filter((status) => mayResend({ status }))).toEqual(['failed', 'rejected', 'cancelled']);
    expect(OUTBOX_STATUSES.filter((status) => mayCancel({ status }))).toEqual(['pending']);
  });

  it.each([
    ['no row', null, 'Queued'],
    ['a sent row by its sending time', { status: 'sent', sentAt: 'S', requestedAt: 'R', lastError: null }, 'Sent · at S'],
    ['a waiting row by its request time, with its error', { status: 'pending', sentAt: null, requestedAt: 'R', lastError: 'transient error (451): later' }, 'Queued · at R — transient error (451): later'],
    ['a refused row', { status: 'rejected', sentAt: null, requestedAt: 'R', lastError: 'permanent error (535): no' }, 'Refused · at R — permanent error (535): no'],
  ])('tells the test mail of %s', (_, row, line) => {
    expect(testResultLine(row, when)).toBe(line);
  });

  it('takes the newest row by request time, then by id', () => {
    const rows = [{ id: 'b', requestedAt: '2026-01-01T10:00:00.000Z' }, { id: 'c', requestedAt: '2026-01-01T11:00:00.000Z' }, { id: 'a', requestedAt: '2026-01-01T11:00:00.000Z' }];
    expect(newestRow(rows)?.id).toBe('c');
    expect(newestRow([])).toBeNull();
  });
});
