import { describe, expect, it } from 'vitest';

import sent from '../../../app/tests/webmail_requests.json';
import type { StoredMessage } from './compose';
import { boundaryOf, fnv1a, judgeAnswer, webMailRequest, type WebMailKind } from './services';

const KEY = 'corvanto-key-0123456789abcdef';
const message: StoredMessage = {
  from: { name: 'Lilo, Bar', address: 'till@venue.test' },
  to: { address: 'guest@example.test' },
  replyTo: { address: 'owner@venue.test' },
  bcc: { address: 'books@venue.test' },
  subject: 'Your receipt from Lilo',
  text: 'Thanks',
  html: '<p>Thanks</p>',
  attachment: { filename: 'r.pdf', mime: 'application/pdf', size: 3 },
};
const bare: StoredMessage = { ...message, from: { name: '', address: 'till@venue.test' }, html: '', replyTo: undefined, bcc: undefined };
const body = (kind: WebMailKind, m: StoredMessage) => JSON.parse(webMailRequest(kind, { url: 'https://mail.test/' }, m, 'UERG', KEY).body!);

describe('the web mail requests', () => {
  it('each service is asked at its own path with its key where its header wants it', () => {
    const headers = (kind: WebMailKind) => webMailRequest(kind, { url: 'https://mail.test/', domain: 'mg.venue test' }, message, 'UERG', KEY);
    expect(headers('resend')).toMatchObject({ url: 'https://mail.test/emails', headers: [['Authorization', `Bearer ${KEY}`], ['Content-Type', 'application/json']], secretPlaceholder: KEY });
    expect(headers('sendgrid')).toMatchObject({ url: 'https://mail.test/v3/mail/send', headers: [['Authorization', `Bearer ${KEY}`], ['Content-Type', 'application/json']] });
    expect(headers('postmark')).toMatchObject({
      url: 'https://mail.test/email',
      headers: [['X-Postmark-Server-Token', KEY], ['Content-Type', 'application/json'], ['Accept', 'application/json']],
    });
    const mailgun = headers('mailgun');
    expect(mailgun.url).toBe('https://mail.test/v3/mg.venue%20test/messages');
    expect(mailgun.headers[0]).toEqual(['Authorization', `Basic ${btoa(`api:${KEY}`)}`]);
    expect(mailgun.headers[1]).toEqual(['Content-Type', `multipart/form-data; boundary=${boundaryOf(message)}`]);
    expect(mailgun.body).toBeNull();
  });

  it('writes each JSON body with the optional members only when present', () => {
    expect(body('resend', message)).toEqual({
      from: '"Lilo, Bar" <till@venue.test>', to: ['guest@example.test'], subject: message.subject, text: 'Thanks', html: '<p>Thanks</p>',
      reply_to: ['owner@venue.test'], bcc: ['books@venue.test'], attachments: [{ filename: 'r.pdf', content: 'UERG' }],
    });
    expect(body('resend', bare)).toEqual({ from: 'till@venue.test', to: ['guest@example.test'], subject: message.subject, text: 'Thanks', attachments: [{ filename: 'r.pdf', content: 'UERG' }] });
    expect(body('sendgrid', message)).toEqual({
      personalizations: [{ to: [{ email: 'guest@example.test' }], bcc: [{ email: 'books@venue.test' }] }],
      from: { email: 'till@venue.test', name: 'Lilo, Bar' }, subject: message.subject,
      content: [{ type: 'text/plain', value: 'Thanks' }, { type: 'text/html', value: '<p>Thanks</p>' }],
      reply_to: { email: 'owner@venue.test' }, attachments: [{ content: 'UERG', filename: 'r.pdf', type: 'application/pdf', disposition: 'attachment' }],
    });
    expect(body('sendgrid', bare)).toEqual({
      personalizations: [{ to: [{ email: 'guest@example.test' }] }], from: { email: 'till@venue.test' }, subject: message.subject,
      content: [{ type: 'text/plain', value: 'Thanks' }], attachments: [{ content: 'UERG', filename: 'r.pdf', type: 'application/pdf', disposition: 'attachment' }],
    });
    expect(body('postmark', message)).toEqual({
      From: '"Lilo, Bar" <till@venue.test>', To: 'guest@example.test', Subject: message.subject, TextBody: 'Thanks', MessageStream: 'outbound',
      HtmlBody: '<p>Thanks</p>', ReplyTo: 'owner@venue.test', Bcc: 'books@venue.test', Attachments: [{ Name: 'r.pdf', Content: 'UERG', ContentType: 'application/pdf' }],
    });
  });

  it('sends the mailgun form as Base64, the file part left out when the attachment does not decode', () => {
    const form = (attachment: string) => atob(webMailRequest('mailgun', { url: 'https://mail.test', domain: 'mg' }, message, attachment, KEY).bodyBase64!);
    const b = boundaryOf(message);
    const field = (name: string, value: string) => `--${b}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`;
    const fields = field('from', '"Lilo, Bar" <till@venue.test>') + field('to', 'guest@example.test') + field('subject', message.subject) +
      field('text', 'Thanks') + field('html', '<p>Thanks</p>') + field('h:Reply-To', 'owner@venue.test') + field('bcc', 'books@venue.test');
    expect(form('UERG')).toBe(`${fields}--${b}\r\nContent-Disposition: form-data; name="attachment"; filename="r.pdf"\r\nContent-Type: application/pdf\r\n\r\nPDF\r\n--${b}--\r\n`);
    expect(form('*not base64*')).toBe(`${fields}--${b}--\r\n`);
  });

  it('hashes the boundary with FNV-1a over the recipient, the subject and the text length', () => {
    expect(fnv1a('')).toBe('811c9dc5');
    expect(fnv1a('a')).toBe('e40c292c');
    expect(boundaryOf(message)).toBe(`----corvanto${fnv1a('guest@example.testYour receipt from Lilo6')}`);
  });
});

describe('judging an answer', () => {
  const json = (value: unknown) => JSON.stringify(value);
  it.each<[WebMailKind, number, string, unknown]>([
    ['resend', 200, json({ id: 're_1' }), { sent: true, messageId: 're_1' }],
    ['mailgun', 200, json({ id: '<x@mg>', message: 'Queued' }), { sent: true, messageId: '<x@mg>' }],
    ['sendgrid', 202, '', { sent: true, messageId: null }],
    ['postmark', 200, json({ ErrorCode: 0, MessageID: 'pm-1' }), { sent: true, messageId: 'pm-1' }],
    ['postmark', 200, json({ MessageID: 'pm-2' }), { sent: true, messageId: 'pm-2' }],
    ['postmark', 200, json({ ErrorCode: 300, Message: 'Invalid email request' }), { sent: false, classification: 'rejected', error: 'Postmark 300 — Invalid email request' }],
    ['postmark', 422, json({ ErrorCode: 429 }), { sent: false, classification: 'retryable', error: 'Postmark error 429' }],
    ['postmark', 500, json({ Message: 'down' }), { sent: false, classification: 'retryable', error: 'HTTP 500 — down' }],
    ['resend', 429, json({ name: 'rate_limit_exceeded', message: ' ' }), { sent: false, classification: 'retryable', error: 'HTTP 429 — rate_limit_exceeded' }],
    ['resend', 503, 'Service Unavailable', { sent: false, classification: 'retryable', error: 'HTTP 503 — Service Unavailable' }],
    ['resend', 422, json({ message: 'Invalid `to` field' }), { sent: false, classification: 'rejected', error: 'HTTP 422 — Invalid `to` field' }],
    ['sendgrid', 400, json({ errors: [{ message: 'bad from' }, 'bad to', { field: 'x' }] }), { sent: false, classification: 'rejected', error: 'HTTP 400 — bad from; bad to' }],
    ['mailgun', 401, 'x'.repeat(301), { sent: false, classification: 'rejected', error: 'HTTP 401' }],
    ['mailgun', 408, json({ Error: 'slow' }), { sent: false, classification: 'retryable', error: 'HTTP 408 — slow' }],
    ['mailgun', 302, '', { sent: false, classification: 'retryable', error: 'HTTP 302' }],
  ])('%s answering %d %s', (kind, status, answer, judged) => expect(judgeAnswer(kind, { status, body: answer })).toEqual(judged));
});

// The fake services of the back end's test (app/tests/webmail_peer.py, one per shape) are sent
// exactly these requests through the real relay; here they are held to what the page builds.
const FIXTURE_KEY = 'corvanto-key-00112233445566778899aabbccddeeff';
function fixtureRequests() {
  const full: StoredMessage = { ...message, attachment: { ...message.attachment, size: 15 } };
  const pdf = btoa('%PDF-1.4\n%%EOF\n');
  return Object.fromEntries(
    (['resend', 'sendgrid', 'postmark', 'mailgun'] as const).map((kind) => [kind, webMailRequest(kind, { url: 'https://BASE', domain: 'mg.venue.test' }, full, pdf, FIXTURE_KEY)]),
  );
}

describe('the requests the fake services check', () => {
  it('are the ones the page builds', () => expect(sent).toEqual(fixtureRequests()));
});
