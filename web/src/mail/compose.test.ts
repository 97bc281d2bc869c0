import { describe, expect, it } from 'vitest';

import { base64Size, compose, documentName, isRecipientForm, mailbox, type ComposeInput } from './compose';

const pdf = new TextEncoder().encode('%PDF-1.4\n%%EOF\n');
const input = (over: Partial<ComposeInput> = {}): ComposeInput => ({
  kind: 'receipt',
  language: 'en',
  recipient: '  guest@example.test ',
  venueName: 'Café <Lilo> & "Co"',
  sender: { fromName: '  ', fromAddress: ' till@venue.test ', replyTo: ' ', bcc: 'books@venue.test' },
  templates: null,
  document: { pdf, fileName: 'receipt-42.pdf', title: 'Receipt — original', totals: [{ label: 'Subtotal', amount: '9.00' }, { label: 'Total', amount: '10.50' }] },
  orderNumber: '42',
  date: '2025-03-01',
  ...over,
});

describe('composing', () => {
  it('fills the built-in wording and lays out the text and the escaped HTML', () => {
    const { message, attachmentBase64, fileName } = compose(input());
    expect(message.subject).toBe('Your receipt from Café <Lilo> & "Co"');
    expect(message.text).toBe('Thank you for visiting Café <Lilo> & "Co". Your receipt for order 42 on 2025-03-01 is attached.\n\nReceipt — 10.50');
    expect(message.html).toBe(
      '<p>Thank you for visiting Café &lt;Lilo&gt; &amp; &quot;Co&quot;. Your receipt for order 42 on 2025-03-01 is attached.</p>\n<p>Receipt — 10.50</p>',
    );
    // A blank sender name is the venue's; blank Reply-To left out; addresses trimmed.
    expect(message.from).toEqual({ name: 'Café <Lilo> & "Co"', address: 'till@venue.test' });
    expect(message.to).toEqual({ address: 'guest@example.test' });
    expect(message).not.toHaveProperty('replyTo');
    expect(message.bcc).toEqual({ address: 'books@venue.test' });
    expect(message.attachment).toEqual({ filename: 'receipt-42.pdf', mime: 'application/pdf', size: pdf.length });
    expect(atob(attachmentBase64)).toBe('%PDF-1.4\n%%EOF\n');
    expect(fileName).toBe('receipt-42.pdf');
  });

  it('takes the venue wording field by field, a blank one falling back to the built-in', () => {
    const templates = { receipt: { en: { subject: '   ', intro: 'Hello from {venue}, {documentName} for {total}', footer: 'See you {unknown}' } } };
    const { message } = compose(input({ templates, venueName: 'Lilo', document: { ...input().document, totals: [] } }));
    expect(message.subject).toBe('Your receipt from Lilo');
    // No total row: the total is "—" and the name stands alone.
    expect(message.text).toBe('Hello from Lilo, Receipt for —\n\nReceipt\n\nSee you {unknown}');
  });

  it.each([
    ['ka', 'bill', 'თქვენი ანგარიში — V'],
    ['de', 'report_close', 'V — the day\'s close for 2025-03-01'],
    ['en', 'gift_card', 'Receipt'],
  ])('in %s a %s is titled %s', (language, kind, subject) => {
    expect(compose(input({ language, kind, venueName: 'V' })).message.subject).toBe(subject);
  });

  it('puts a missing value in as nothing and adds the loyalty link', () => {
    const { message } = compose(input({ orderNumber: null, date: null, loyaltyLink: { label: 'Your points', address: 'https://x.test/?a=1&b="2"' } }));
    expect(message.text.split('\n\n')[0]).toBe('Thank you for visiting Café <Lilo> & "Co". Your receipt for order  on  is attached.');
    expect(message.text.endsWith('\n\nYour points\nhttps://x.test/?a=1&b="2"')).toBe(true);
    expect(message.html.endsWith('\n<p>Your points<br><a href="https://x.test/?a=1&amp;b=&quot;2&quot;">https://x.test/?a=1&amp;b=&quot;2&quot;</a></p>')).toBe(true);
  });
});

describe('the parts of a message', () => {
  it.each([
    ['Bill — table 4 — copy', 'b.pdf', 'Bill'],
    ['  ', 'b.pdf', 'b.pdf'],
    ['— only a dash', 'b.pdf', 'b.pdf'],
  ])('the document titled %j is named %j', (title, file, name) => expect(documentName(title, file)).toBe(name));

  it.each([
    ['Lilo', 'Lilo <a@b.test>'],
    ['Lilo, Bar & Grill', '"Lilo, Bar & Grill" <a@b.test>'],
    ['Say "hi" \\ bye:', '"Say \\"hi\\" \\\\ bye:" <a@b.test>'],
    ['  ', 'a@b.test'],
  ])('the mailbox of %j is %s', (name, written) => expect(mailbox(name, 'a@b.test')).toBe(written));

  it.each([
    ['guest@example.test', true],
    ['a@b.c', true],
    ['', false],
    ['guest @example.test', false],
    ['@example.test', false],
    ['guest@', false],
    ['guest@example', false],
    ['first.last@example', false],
    ['a@b@c.d', true],
  ])('%j is of a recipient\'s form: %s', (text, ok) => expect(isRecipientForm(text)).toBe(ok));

  it.each([['AAAA', 3], ['AAA=', 2], ['AA==', 1], ['', 0]])('Base64 %j holds %d bytes', (text, n) => expect(base64Size(text)).toBe(n));
});
