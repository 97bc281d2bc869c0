// The four web mail services: each one's request, built with a placeholder where its key goes
// (the back end's relay puts the saved key in, only for the service's own address), and each
// one's rule for reading its answer. Pure.
import { fromBase64, toBase64 } from '../base64';
import { joinBytes } from '../bytes';
import { isObject, member, oneOf } from '../platform/guards';
import { answerRetried } from '../platform/http-answers';
import { mailbox, type StoredMessage } from './compose';

export const WEB_MAIL_KINDS = ['resend', 'sendgrid', 'postmark', 'mailgun'] as const;
export type WebMailKind = (typeof WEB_MAIL_KINDS)[number];
export const isWebMailKind = (kind: string): kind is WebMailKind => oneOf(WEB_MAIL_KINDS, kind);

/** Where the request goes: the service's base address (from "email.transport") and, for
 * "mailgun", the venue's domain. */
export type ServiceAddress = { url: string; domain?: string | null };

export type WebMailRequest = {
  url: string;
  method: 'POST';
  headers: [string, string][];
  body: string | null;
  bodyBase64: string | null;
  timeoutMs: null;
  secretPlaceholder: string;
};

export type Judged = { sent: true; messageId: string | null } | { sent: false; classification: 'retryable' | 'rejected'; error: string };

const present = (text: string | null | undefined): text is string => typeof text === 'string' && text.trim() !== '';

function utf8(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}

function bytesOfBase64(base64: string): Uint8Array | null {
  try {
    return fromBase64(base64);
  } catch {
    return null;
  }
}

/** The 32-bit FNV-1a hash of a text's UTF-8 bytes, as eight lower-case hexadecimal digits. */
export function fnv1a(text: string): string {
  let hash = 2166136261;
  for (const byte of utf8(text)) hash = Math.imul(hash ^ byte, 16777619) >>> 0;
  return hash.toString(16).padStart(8, '0');
}

/** The multipart boundary: fixed for one message, so a retry sends the same bytes. */
export function boundaryOf(message: StoredMessage): string {
  return `----corvanto${fnv1a(`${message.to.address}${message.subject}${message.text.length}`)}`;
}

const quotedName = (name: string) => name.replace(/["\r\n]/g, (c) => encodeURIComponent(c));

function multipart(boundary: string, fields: [string, string][], file: { name: string; filename: string; type: string; bytes: Uint8Array } | null): Uint8Array {
  const chunks: Uint8Array[] = [];
  for (const [name, value] of fields)
    chunks.push(utf8(`--${boundary}\r\nContent-Disposition: form-data; name="${quotedName(name)}"\r\n\r\n${value}\r\n`));
  if (file) {
    chunks.push(utf8(`--${boundary}\r\nContent-Disposition: form-data; name="${file.name}"; filename="${quotedName(file.filename)}"\r\nContent-Type: ${file.type}\r\n\r\n`));
    chunks.push(file.bytes, utf8('\r\n'));
  }
  chunks.push(utf8(`--${boundary}--\r\n`));
  return joinBytes(chunks);
}

const JSON_TYPE: [string, string] = ['Content-Type', 'application/json'];

/** The service's request for a message and its attachment; `key` stands where the key goes. */
export function webMailRequest(kind: WebMailKind, address: ServiceAddress, message: StoredMessage, attachmentBase64: string, key: string): WebMailRequest {
  const base = address.url.replace(/\/+$/, '');
  const from = mailbox(message.from.name, message.from.address);
  const to = message.to.address;
  const html = present(message.html) ? message.html : null;
  const replyTo = message.replyTo?.address ?? null;
  const bcc = message.bcc?.address ?? null;
  const { filename, mime } = message.attachment;
  const request = (url: string, headers: [string, string][], body: unknown): WebMailRequest => ({
    url, method: 'POST', headers, body: JSON.stringify(body), bodyBase64: null, timeoutMs: null, secretPlaceholder: key,
  });
  switch (kind) {
    case 'resend':
      return request(`${base}/emails`, [['Authorization', `Bearer ${key}`], JSON_TYPE], {
        from, to: [to], subject: message.subject, text: message.text,
        ...(html !== null && { html }),
        ...(replyTo !== null && { reply_to: [replyTo] }),
        ...(bcc !== null && { bcc: [bcc] }),
        attachments: [{ filename, content: attachmentBase64 }],
      });
    case 'sendgrid':
      return request(`${base}/v3/mail/send`, [['Authorization', `Bearer ${key}`], JSON_TYPE], {
        personalizations: [{ to: [{ email: to }], ...(bcc !== null && { bcc: [{ email: bcc }] }) }],
        from: { email: message.from.address, ...(present(message.from.name) && { name: message.from.name.trim() }) },
        subject: message.subject,
        content: [{ type: 'text/plain', value: message.text }, ...(html !== null ? [{ type: 'text/html', value: html }] : [])],
        ...(replyTo !== null && { reply_to: { email: replyTo } }),
        attachments: [{ content: attachmentBase64, filename, type: mime, disposition: 'attachment' }],
      });
    case 'postmark':
      return request(`${base}/email`, [['X-Postmark-Server-Token', key], JSON_TYPE, ['Accept', 'application/json']], {
        From: from, To: to, Subject: message.subject, TextBody: message.text, MessageStream: 'outbound',
        ...(html !== null && { HtmlBody: html }),
        ...(replyTo !== null && { ReplyTo: replyTo }),
        ...(bcc !== null && { Bcc: bcc }),
        Attachments: [{ Name: filename, Content: attachmentBase64, ContentType: mime }],
      });
    case 'mailgun': {
      const boundary = boundaryOf(message);
      const fields: [string, string][] = [['from', from], ['to', to], ['subject', message.subject], ['text', message.text]];
      if (html !== null) fields.push(['html', html]);
      if (replyTo !== null) fields.push(['h:Reply-To', replyTo]);
      if (bcc !== null) fields.push(['bcc', bcc]);
      const bytes = bytesOfBase64(attachmentBase64);
      const body = multipart(boundary, fields, bytes && { name: 'attachment', filename, type: mime, bytes });
      return {
        url: `${base}/v3/${encodeURIComponent((address.domain ?? '').trim())}/messages`,
        method: 'POST',
        headers: [['Authorization', `Basic ${toBase64(utf8(`api:${key}`))}`], ['Content-Type', `multipart/form-data; boundary=${boundary}`]],
        body: null, bodyBase64: toBase64(body), timeoutMs: null, secretPlaceholder: key,
      };
    }
  }
}

// The answer's members that say what went wrong, in each service's order.
const DETAIL_KEYS: Record<WebMailKind, string[]> = {
  resend: ['message', 'name', 'error'],
  sendgrid: ['errors', 'message'],
  postmark: ['Message', 'message'],
  mailgun: ['message', 'Error', 'error'],
};

function textOf(value: unknown): string | null {
  if (typeof value === 'string') return value.trim() === '' ? null : value.trim();
  if (Array.isArray(value)) {
    const each = value.map((entry) => (typeof entry === 'string' ? entry : textOf(member(entry, 'message'))));
    const joined = each.filter((text): text is string => typeof text === 'string' && text.trim() !== '').map((text) => text.trim()).join('; ');
    return joined === '' ? null : joined;
  }
  return null;
}

function parsed(body: string): unknown {
  try {
    return JSON.parse(body);
  } catch {
    return undefined;
  }
}

const asObject = (value: unknown): Record<string, unknown> | null => (isObject(value) ? value : null);

function generalRule(kind: WebMailKind, status: number, body: string, answer: unknown): Judged {
  const classification = answerRetried(status) ? 'retryable' : 'rejected';
  let detail: string | null = null;
  const object = asObject(answer);
  if (answer === undefined) {
    const own = body.trim();
    if (own.length >= 1 && own.length <= 300) detail = own;
  } else if (object) {
    for (const key of DETAIL_KEYS[kind]) if ((detail = textOf(object[key])) !== null) break;
  }
  return { sent: false, classification, error: detail === null ? `HTTP ${status}` : `HTTP ${status} — ${detail}` };
}

const idOf = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);

/** What a service's answer means for the outbox. */
export function judgeAnswer(kind: WebMailKind, answer: { status: number; body: string }): Judged {
  const { status, body } = answer;
  const ok = status >= 200 && status <= 299;
  const json = parsed(body);
  const object = asObject(json);
  if (kind === 'postmark' && object && typeof object.ErrorCode === 'number') {
    const code = object.ErrorCode;
    if (code === 0) {
      if (ok) return { sent: true, messageId: idOf(object.MessageID) };
      return generalRule(kind, status, body, json);
    }
    const said = textOf(object.Message);
    return {
      sent: false,
      classification: code === 405 || code === 429 || code === 500 ? 'retryable' : 'rejected',
      error: said === null ? `Postmark error ${code}` : `Postmark ${code} — ${said}`,
    };
  }
  if (ok) {
    if (kind === 'postmark') return { sent: true, messageId: idOf(object?.MessageID) };
    return { sent: true, messageId: kind === 'sendgrid' ? null : idOf(object?.id) };
  }
  return generalRule(kind, status, body, json);
}
