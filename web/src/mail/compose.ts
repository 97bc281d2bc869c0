// Composing an e-mail: a rendered document (its PDF, file name, title and total rows) becomes the
// message the outbox keeps, from the venue's templates or the built-in ones. Pure: the screens
// queue what this answers.
import { toBase64 } from '../base64';
import { builtInWording, type Wording } from './templates';

export type Address = { address: string };
export type SenderSettings = { fromName: string; fromAddress: string; replyTo?: string | null; bcc?: string | null };
/** kind → language → wording, as "email.templates" reads. */
export type Templates = Record<string, Record<string, Partial<Wording>>>;

export type RenderedDocument = { pdf: Uint8Array; fileName: string; title: string; totals: readonly { label: string; amount: string }[] };
export type LoyaltyLink = { label: string; address: string };

export type ComposeInput = {
  kind: string;
  language: string;
  recipient: string;
  venueName: string;
  sender: SenderSettings;
  templates: Templates | null;
  document: RenderedDocument;
  orderNumber: string | null;
  date: string | null;
  loyaltyLink?: LoyaltyLink | null;
};

/** The message as the outbox row keeps it (`message`, as JSON). */
export type StoredMessage = {
  from: { name: string; address: string };
  to: Address;
  replyTo?: Address;
  bcc?: Address;
  subject: string;
  text: string;
  html: string;
  attachment: { filename: string; mime: string; size: number };
};

export type Composed = { message: StoredMessage; attachmentBase64: string; fileName: string };

const blank = (text: string | null | undefined) => (text ?? '').trim() === '';

/** The form staff must enter before anything is composed: no white space, an "@" neither first
 * nor last, and a "." somewhere after the last "@". */
export function isRecipientForm(text: string): boolean {
  if (text === '' || /\s/u.test(text)) return false;
  const at = text.lastIndexOf('@');
  if (at <= 0 || at === text.length - 1) return false;
  return text.indexOf('.', at + 1) > at;
}

/** The title up to its first "—", trimmed; the file name when that leaves nothing. */
export function documentName(title: string, fileName: string): string {
  const name = title.split('—')[0]!.trim();
  return name === '' ? fileName : name;
}

/** The byte count of a Base64 text: its length × 3 / 4 less the padding. */
export function base64Size(base64: string): number {
  const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
  return Math.floor((base64.length * 3) / 4) - padding;
}

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

type Values = Record<'venue' | 'orderNumber' | 'date' | 'total' | 'documentName', string | null>;

function fill(template: string, values: Values): string {
  return template.replace(/\{(venue|orderNumber|date|total|documentName)\}/g, (_whole, name: keyof Values) => values[name] ?? '');
}

/** The venue's wording for the kind and language where a field is not blank, else the built-in. */
export function wordingOf(kind: string, language: string, templates: Templates | null): Wording {
  const built = builtInWording(kind, language);
  const own = templates?.[kind]?.[language] ?? {};
  const pick = (field: keyof Wording) => (typeof own[field] === 'string' && !blank(own[field]) ? own[field]! : built[field]);
  return { subject: pick('subject'), intro: pick('intro'), footer: pick('footer') };
}

export function compose(input: ComposeInput): Composed {
  const { document, sender } = input;
  const name = documentName(document.title, document.fileName);
  const total = document.totals[document.totals.length - 1]?.amount ?? '—';
  const values: Values = { venue: input.venueName, orderNumber: input.orderNumber, date: input.date, total, documentName: name };
  const wording = wordingOf(input.kind, input.language, input.templates);
  const parts = [fill(wording.intro, values), total === '—' ? name : `${name} — ${total}`, fill(wording.footer, values)].filter((part) => !blank(part));
  let text = parts.join('\n\n');
  let html = parts.map((part) => `<p>${escapeHtml(part)}</p>`).join('\n');
  if (input.loyaltyLink) {
    const { label, address } = input.loyaltyLink;
    text += `\n\n${label}\n${address}`;
    html += `\n<p>${escapeHtml(label)}<br><a href="${escapeHtml(address)}">${escapeHtml(address)}</a></p>`;
  }
  const attachmentBase64 = toBase64(document.pdf);
  const message: StoredMessage = {
    from: { name: blank(sender.fromName) ? input.venueName : sender.fromName.trim(), address: sender.fromAddress.trim() },
    to: { address: input.recipient.trim() },
    ...(blank(sender.replyTo) ? {} : { replyTo: { address: sender.replyTo!.trim() } }),
    ...(blank(sender.bcc) ? {} : { bcc: { address: sender.bcc!.trim() } }),
    subject: fill(wording.subject, values),
    text,
    html,
    attachment: { filename: document.fileName, mime: 'application/pdf', size: base64Size(attachmentBase64) },
  };
  return { message, attachmentBase64, fileName: document.fileName };
}

/** A mailbox: the trimmed name and the address in angle brackets, the name in double quotes
 * (backslash and double quote escaped) when it holds any of " , ; : < > @ [ ]; the bare address
 * without a name. */
export function mailbox(name: string | null | undefined, address: string): string {
  const trimmed = (name ?? '').trim();
  if (trimmed === '') return address;
  const shown = /[",;:<>@[\]]/.test(trimmed) ? `"${trimmed.replace(/[\\"]/g, (c) => `\\${c}`)}"` : trimmed;
  return `${shown} <${address}>`;
}
