import { describe, expect, it } from 'vitest';

import { freshTransport, keptLoyaltyLink, mayCancel, mayResend, newestRow, offersAddressSave, OUTBOX_STATUSES, proposedPort, testResultLine } from './mail-rules';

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

describe("the print sheet's rules", () => {
  it.each<[string, unknown, string | null, string | null]>([
    ['an object with its url', { mia: { url: ' https://club.test/m/1 ' } }, 'mia', 'https://club.test/m/1'],
    ['a plain text', { mia: 'http://club.test/m/1' }, 'mia', 'http://club.test/m/1'],
    ['no entry for the customer', { ben: 'https://club.test/m/2' }, 'mia', null],
    ['no customer', { mia: 'https://club.test/m/1' }, null, null],
    ['a script address', { mia: 'javascript:alert(1)' }, 'mia', null],
    ['an address with a space', { mia: { url: 'https://club.test/m 1' } }, 'mia', null],
    ['another scheme', { mia: 'ftp://club.test/m/1' }, 'mia', null],
    ['an inherited name', {}, 'toString', null],
    ['nothing kept', undefined, 'mia', null],
    ['a kept list', ['https://club.test/m/1'], '0', null],
  ])("reads the member's link from %s", (_, kept, customerId, link) => {
    expect(keptLoyaltyLink(kept, customerId)).toBe(link);
  });

  it.each<[string, string, string | null, boolean, boolean]>([
    ['a new address for a record without one', 'mia@example.test', '', true, true],
    ['another address than the recorded one', 'new@example.test', 'old@example.test', true, true],
    ['the recorded address, spaces aside', ' old@example.test ', 'old@example.test', true, false],
    ['a person who may not edit customers', 'mia@example.test', '', false, false],
    ['no customer record', 'mia@example.test', null, true, false],
    ['a text that is not an address', 'mia@example', '', true, false],
  ])('offers to keep the address for %s', (_, entered, recorded, mayEdit, offered) => {
    expect(offersAddressSave(entered, recorded, mayEdit)).toBe(offered);
  });
});
