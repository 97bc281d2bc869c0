// Documents laid out as A4 or Letter pages: the receipt or bill of a "page" template (header,
// blocks, item table, totals, VAT table, payment block) and the generic table page other screens
// fill. The PDF library and the proportional faces load on first use.
import boldUrl from '@dejavu/DejaVuSans-Bold.ttf?url';
import regularUrl from '@dejavu/DejaVuSans.ttf?url';
import type { jsPDF as JsPdf } from 'jspdf';

import type { CheckView, OrderView } from '../generated/records';
import { toBase64 } from '../base64';
import { ERASED_GUEST } from '../format/guest-name';
import { orderLabel } from '../format/order-label';
import type { LoyaltyReceiptBlock } from './loyalty-rows';
import { checkDoc, receiptDoc, vatBreakdown, type DocContext, type ReceiptSettings, type Variant } from './receipt';

export type Sheet = 'a4' | 'letter';
export const SHEETS: Record<Sheet, { width: number; height: number; media: 'A4' | 'Letter' }> = {
  a4: { width: 210, height: 297, media: 'A4' },
  letter: { width: 215.9, height: 279.4, media: 'Letter' },
};
const LETTER_COUNTRIES = ['US', 'CA', 'MX', 'PH', 'CL', 'CO', 'CR', 'DO', 'GT', 'PA', 'VE'];

/** The printer's own sheet, else the country's: Letter in the Americas' Letter countries, A4 elsewhere. */
export function sheetOf(printerSheet: string | undefined, country: string | null): Sheet {
  if (printerSheet === 'a4' || printerSheet === 'letter') return printerSheet;
  return LETTER_COUNTRIES.includes((country ?? '').trim().toUpperCase()) ? 'letter' : 'a4';
}

/** A template prints on pages when its paper says so. */
export const isPageTemplate = (page: unknown) => page === 'page' || page === 'a4' || page === 'letter';

export type PageLayout = {
  header?: 'centered' | 'letterhead'; accent?: string; density?: 'comfortable' | 'compact'; vatRateColumn?: boolean; vatBreakdown?: boolean;
  guestBlock?: boolean; billTo?: boolean; paymentBlock?: boolean; paymentAccountIds?: string[]; invoiceTitle?: boolean; dueDays?: number;
  notes?: string; signatureLine?: boolean; pageNumbers?: boolean;
};
const LAYOUT_SWITCHES = ['vatRateColumn', 'vatBreakdown', 'guestBlock', 'billTo', 'paymentBlock', 'invoiceTitle', 'signatureLine', 'pageNumbers'] as const;

/** A stored page layout, each setting kept only when it has its own shape. */
export function pageLayoutOf(value: unknown): PageLayout {
  const out: PageLayout = {};
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return out;
  const stored: Record<string, unknown> = { ...value };
  if (stored.header === 'centered' || stored.header === 'letterhead') out.header = stored.header;
  if (typeof stored.accent === 'string') out.accent = stored.accent;
  if (stored.density === 'comfortable' || stored.density === 'compact') out.density = stored.density;
  for (const key of LAYOUT_SWITCHES) if (typeof stored[key] === 'boolean') out[key] = stored[key];
  if (Array.isArray(stored.paymentAccountIds)) out.paymentAccountIds = stored.paymentAccountIds.filter((x): x is string => typeof x === 'string');
  if (typeof stored.dueDays === 'number' && stored.dueDays >= 1) out.dueDays = Math.floor(stored.dueDays);
  if (typeof stored.notes === 'string') out.notes = stored.notes;
  return out;
}

/** The accent colours a page layout names, as RGB. */
export const PAGE_ACCENTS: Record<string, [number, number, number]> = {
  none: [17, 17, 17], charcoal: [0x37, 0x41, 0x51], navy: [0x1e, 0x3a, 0x5f], forest: [0x1f, 0x5f, 0x3a], wine: [0x7a, 0x1f, 0x3d], amber: [0xb4, 0x53, 0x09],
};
const TEXT: [number, number, number] = [17, 17, 17];
const MUTED: [number, number, number] = [110, 110, 110];
const RULE: [number, number, number] = [200, 200, 200];
const BAND: [number, number, number] = [243, 244, 246];

export type PageRow = { label: string; value: string };
export type PageItem = { title: string; qty: string; unitPrice: string; total: string; vatRate: string | null; sublines: { text: string; amount: string | null }[] };
export type PageDoc = {
  sheet: Sheet;
  layout: PageLayout;
  banner: string | null;
  /** The template's logo as a data address, or none. */
  logo: string | null;
  headerLines: string[];
  title: string;
  billTo: { heading: string; lines: string[] } | null;
  payment: { heading: string; rows: PageRow[]; accounts: { heading: string; lines: string[] }[] } | null;
  metaRows: PageRow[];
  guestRows: PageRow[];
  columns: { item: string; qty: string; unitPrice: string; total: string; vatRate: string };
  items: PageItem[];
  totalRows: PageRow[];
  paymentRows: PageRow[];
  vat: { headings: [string, string, string, string]; rows: [string, string, string, string][] } | null;
  messages: string[];
  notes: string;
  signature: string | null;
  footerLines: string[];
  pageWord: string;
};

export type PayeeAccount = { id: string; label?: string; bankName?: string; account: string; currency?: string; extra?: string };
export type Payee = { name: string; accounts: PayeeAccount[] };

export type PageInput = {
  order: OrderView; variant: Variant; copy: boolean; settings: ReceiptSettings; ctx: DocContext; layout: PageLayout; sheet: Sheet;
  format: (minor: number) => string; stamp: string | null; banner?: string | null; payee?: Payee | null; billTo?: string[];
  logo?: string | null;
  /** One check of a split order: its lines, its share and its payments instead of the whole order's. */
  check?: { check: CheckView; n: number; of: number } | null;
  /** A member's loyalty rows, printed on a receipt only. */
  loyalty?: readonly LoyaltyReceiptBlock[];
};

const percent = (bp: number) => `${(bp / 100).toFixed(2).replace(/\.?0+$/, '')}%`;

/** The receipt or bill of an order, as a page: the roll document's facts in the page's blocks. */
export function pageDocOf(input: PageInput): PageDoc {
  const { order, variant, ctx, layout, format } = input;
  const t = ctx.t;
  const split = input.check ?? null;
  const roll = split
    ? checkDoc(order, split.check, { n: split.n, of: split.of }, input.settings, variant, input.stamp ?? new Date().toISOString(), ctx, input.loyalty)
    : receiptDoc(order, input.settings, variant, input.stamp, input.copy, ctx, null, input.loyalty);
  const invoice = layout.invoiceTitle === true && variant === 'bill';
  const title = invoice ? (input.copy ? `INVOICE — ${t('receipt.copy')}` : 'INVOICE') : roll.title ?? '';
  const unpaid = t('receipt.unpaid');
  const vatColumn = layout.vatRateColumn === true;
  const billToHeading = t('receipt.customer');
  const billTo = layout.billTo !== false && input.billTo?.length ? { heading: billToHeading, lines: input.billTo } : null;
  const guest = order.customerDisplayName;
  const guestRows = (layout.guestBlock !== false && guest && guest !== ERASED_GUEST ? [{ label: t('receipt.customer'), value: guest }] : [])
    .filter((row) => !(billTo && row.label === billTo.heading));
  const chosen = layout.paymentAccountIds;
  const accounts = (input.payee?.accounts ?? []).filter((a) => !chosen || chosen.includes(a.id));
  const due = typeof layout.dueDays === 'number' && layout.dueDays > 0 ? new Date(Date.parse(input.stamp ?? order.openedAt) + layout.dueDays * 86_400_000).toISOString().slice(0, 10) : null;
  const payment = layout.paymentBlock !== false && variant === 'bill' && input.payee ? {
    heading: t('receipt.page_payment'),
    rows: [{ label: t('receipt.page_pay_to'), value: input.payee.name }, { label: t('receipt.page_reference'), value: orderLabel(order) }, ...(due ? [{ label: t('receipt.page_due'), value: due }] : [])],
    accounts: accounts.map((a) => ({
      heading: a.label?.trim() || a.bankName?.trim() || a.account,
      lines: [...(a.label?.trim() && a.bankName?.trim() ? [a.bankName.trim()] : []), [a.account, a.currency].filter(Boolean).join(' · '), ...(a.extra?.trim() ? a.extra.split('\n') : [])],
    })),
  } : null;
  const rates = new Map(order.items.map((l) => [l.name, l.vatBp ?? ctx.vatRateBp]));
  // A check's VAT is its own share at the venue's rate, as its roll prints it.
  const checkVat = split ? Math.round((split.check.amountMinor * ctx.vatRateBp) / (10000 + ctx.vatRateBp)) : 0;
  const breakdown = (split
    ? [{ bp: ctx.vatRateBp, gross: split.check.amountMinor, vat: checkVat, net: split.check.amountMinor - checkVat }]
    : vatBreakdown(order, ctx.vatRateBp)).filter((r) => r.bp > 0);
  return {
    sheet: input.sheet,
    layout,
    banner: input.banner ?? null,
    logo: input.logo ?? null,
    headerLines: roll.headerLines,
    title,
    billTo,
    payment,
    metaRows: roll.metaRows,
    guestRows,
    columns: { item: t('receipt.page_item'), qty: t('receipt.page_qty'), unitPrice: t('receipt.page_unit_price'), total: t('receipt.page_amount'), vatRate: t('receipt.page_vat_rate') },
    items: roll.items.map((item) => ({
      title: item.title, qty: String(item.qty), unitPrice: format(item.unitPrice), total: format(item.total ?? item.qty * item.unitPrice),
      vatRate: vatColumn ? percent(rates.get(item.title) ?? ctx.vatRateBp) : null,
      sublines: (item.sublines ?? []).map((s) => ({ text: s.text.trim(), amount: s.amount === undefined ? null : format(s.amount) })),
    })),
    totalRows: roll.totalRows.map((r) => ({ label: r.label, value: format(r.amount) })),
    paymentRows: (roll.paymentRows ?? []).map((r) => ({ label: r.label, value: 'amount' in r ? format(r.amount) : r.value })),
    vat: layout.vatBreakdown !== false && breakdown.length > 0
      ? { headings: [t('receipt.page_vat_rate'), t('receipt.page_net'), t('receipt.vat'), t('receipt.page_gross')], rows: breakdown.map((r) => [percent(r.bp), format(r.net), format(r.vat), format(r.gross)]) }
      : null,
    messages: (roll.messages ?? []).filter((m) => !(invoice && m === unpaid)),
    notes: layout.notes ?? '',
    signature: layout.signatureLine ? t('receipt.page_signature') : null,
    footerLines: roll.footerLines ?? [],
    pageWord: t('receipt.page_word'),
  };
}

// ---- rendering ------------------------------------------------------------------------------

const LOGO_HEIGHT_MM = 22;
const MM_PER_PIXEL = 25.4 / 96;

/** Where a logo goes: its size in millimetres at 96 pixels per inch, shrunk to fit `maxWidth` × 22 mm
 *  and never enlarged; none when the picture cannot be read (a logo never stops a page). */
export function logoBox(pdf: Pick<JsPdf, 'getImageProperties'>, data: string, maxWidth: number): { width: number; height: number; format: string } | null {
  let properties: { width: number; height: number; fileType: string };
  try {
    properties = pdf.getImageProperties(data);
  } catch {
    return null;
  }
  const { width, height } = properties;
  if (!(width > 0 && height > 0)) return null;
  const scale = Math.min(1, maxWidth / (width * MM_PER_PIXEL), LOGO_HEIGHT_MM / (height * MM_PER_PIXEL));
  return { width: width * MM_PER_PIXEL * scale, height: height * MM_PER_PIXEL * scale, format: properties.fileType };
}

export type PageFonts = { regular: Uint8Array; bold: Uint8Array };
let fontBytes: Promise<PageFonts> | null = null;

function fetched(url: string): Promise<Uint8Array> {
  return fetch(url).then(async (answer) => {
    if (!answer.ok) throw new Error(`font ${url}: HTTP ${answer.status}`);
    return new Uint8Array(await answer.arrayBuffer());
  });
}

/** The proportional faces from the program's own files, fetched once; a failed fetch is tried again next time. */
function pageFonts(): Promise<PageFonts> {
  fontBytes ??= Promise.all([fetched(regularUrl), fetched(boldUrl)]).then(([regular, bold]) => ({ regular, bold }));
  fontBytes.catch(() => {
    fontBytes = null;
  });
  return fontBytes;
}

const MARGIN = 16;
const PT = 0.352778;

/** A page being filled from the top: the cursor, new pages when a block does not fit, and the words. */
class Sheets {
  y = MARGIN;
  readonly width: number;
  readonly height: number;
  constructor(readonly pdf: JsPdf, sheet: Sheet, readonly compact: boolean) {
    this.width = SHEETS[sheet].width;
    this.height = SHEETS[sheet].height;
  }
  get right() {
    return this.width - MARGIN;
  }
  get inner() {
    return this.width - 2 * MARGIN;
  }
  line(size: number) {
    return size * PT * (this.compact ? 1.3 : 1.4);
  }
  font(size: number, bold = false, colour: [number, number, number] = TEXT) {
    this.pdf.setFont('DejaVuSans', bold ? 'bold' : 'normal');
    this.pdf.setFontSize(size);
    this.pdf.setTextColor(...colour);
  }
  wrap(text: string, width: number): string[] {
    return this.pdf.splitTextToSize(text, width);
  }
  /** Room for `height` more millimetres, else a new page (and what the page repeats at its top). */
  room(height: number, repeat?: () => void): void {
    if (this.y + height <= this.height - MARGIN - 6) return;
    this.pdf.addPage([this.width, this.height], 'portrait');
    this.y = MARGIN;
    repeat?.();
  }
  rule(colour: [number, number, number], thickness: number, from = MARGIN, to = this.right) {
    this.pdf.setDrawColor(...colour);
    this.pdf.setLineWidth(thickness);
    this.pdf.line(from, this.y, to, this.y);
  }
  numbered(word: string) {
    const pages = this.pdf.getNumberOfPages();
    for (let n = 1; n <= pages; n += 1) {
      this.pdf.setPage(n);
      this.font(8.5, false, MUTED);
      this.pdf.text(`${word} ${n} / ${pages}`, this.right, this.height - MARGIN / 2, { align: 'right' });
    }
  }
}

async function newPdf(sheet: Sheet, fonts?: PageFonts): Promise<JsPdf> {
  const [{ jsPDF }, faces] = await Promise.all([import('jspdf'), fonts ? Promise.resolve(fonts) : pageFonts()]);
  const { width, height } = SHEETS[sheet];
  const pdf = new jsPDF({ unit: 'mm', format: [width, height], orientation: 'portrait', compress: true });
  pdf.addFileToVFS('DejaVuSans.ttf', toBase64(faces.regular));
  pdf.addFont('DejaVuSans.ttf', 'DejaVuSans', 'normal');
  pdf.addFileToVFS('DejaVuSans-Bold.ttf', toBase64(faces.bold));
  pdf.addFont('DejaVuSans-Bold.ttf', 'DejaVuSans', 'bold');
  return pdf;
}

export async function renderPageDoc(doc: PageDoc, fonts?: PageFonts): Promise<Uint8Array> {
  const pdf = await newPdf(doc.sheet, fonts);
  const compact = doc.layout.density === 'compact';
  const s = new Sheets(pdf, doc.sheet, compact);
  const body = compact ? 9 : 10;
  const small = compact ? 8 : 8.5;
  const accent = PAGE_ACCENTS[doc.layout.accent ?? 'none'] ?? PAGE_ACCENTS.none!;

  // Header: the logo (centred above, or at the left of a letterhead), the venue line bold in the
  // accent colour, the others small and muted.
  const letterhead = doc.layout.header === 'letterhead';
  const headerTop = s.y;
  let logo = doc.logo ? logoBox(pdf, doc.logo, letterhead ? 50 : 60) : null;
  try {
    if (logo) pdf.addImage(doc.logo!, logo.format, letterhead ? MARGIN : (s.width - logo.width) / 2, headerTop, logo.width, logo.height);
  } catch {
    logo = null;
  }
  if (logo && !letterhead) s.y += logo.height + 2;
  const textWidth = letterhead && logo ? s.inner - logo.width - 6 : s.inner;
  doc.headerLines.forEach((text, i) => {
    const size = i === 0 ? 15 : small;
    s.font(size, i === 0, i === 0 ? accent : MUTED);
    for (const part of s.wrap(text, textWidth)) {
      s.y += s.line(size);
      pdf.text(part, letterhead ? s.right : s.width / 2, s.y, { align: letterhead ? 'right' : 'center' });
    }
  });
  if (letterhead && logo) s.y = Math.max(s.y, headerTop + logo.height);
  s.y += 3;
  s.rule(accent, 0.6);
  s.y += 3;

  s.font(13, true);
  s.y += s.line(13);
  pdf.text(doc.title, MARGIN, s.y);
  if (doc.banner) {
    s.font(30, true, accent);
    pdf.text(doc.banner, s.right, s.y, { align: 'right' });
  }
  s.y += 3;

  // Two columns: what the document is on the left, who it is for on the right.
  const half = s.inner / 2;
  const columnRows = (rows: PageRow[], x: number, top: number) => {
    let y = top;
    for (const row of rows) {
      s.font(small, false, MUTED);
      y += s.line(body);
      pdf.text(row.label, x, y);
      s.font(body);
      const lines = s.wrap(row.value, half - 32);
      pdf.text(lines, x + 30, y);
      y += (lines.length - 1) * s.line(body);
    }
    return y;
  };
  const top = s.y;
  const left = columnRows(doc.metaRows, MARGIN, top);
  const rightRows = [...doc.guestRows, ...(doc.billTo ? [{ label: doc.billTo.heading, value: doc.billTo.lines.join('\n') }] : [])];
  const right = columnRows(rightRows, MARGIN + half, top);
  s.y = Math.max(left, right) + 5;

  // The item table; its header band repeats on every page it runs onto.
  const amountX = s.right;
  const unitX = amountX - 26;
  const vatX = doc.items.some((i) => i.vatRate !== null) ? unitX - 26 : null;
  const qtyX = (vatX ?? unitX) - (vatX !== null ? 14 : 26);
  const titleWidth = qtyX - 12 - (MARGIN + 2);
  const band = () => {
    pdf.setFillColor(...BAND);
    pdf.rect(MARGIN, s.y, s.inner, s.line(small) + 2, 'F');
    s.font(small, true, MUTED);
    const y = s.y + s.line(small);
    pdf.text(doc.columns.item, MARGIN + 2, y);
    pdf.text(doc.columns.qty, qtyX, y, { align: 'right' });
    if (vatX !== null) pdf.text(doc.columns.vatRate, vatX, y, { align: 'right' });
    pdf.text(doc.columns.unitPrice, unitX, y, { align: 'right' });
    pdf.text(doc.columns.total, amountX - 1, y, { align: 'right' });
    s.y += s.line(small) + 3;
  };
  band();
  for (const item of doc.items) {
    s.font(body);
    const lines = s.wrap(item.title, titleWidth);
    const height = lines.length * s.line(body) + item.sublines.length * s.line(small) + 1.5;
    s.room(height, band);
    s.font(body);
    s.y += s.line(body) - 1;
    pdf.text(lines, MARGIN + 2, s.y);
    pdf.text(item.qty, qtyX, s.y, { align: 'right' });
    if (vatX !== null && item.vatRate) pdf.text(item.vatRate, vatX, s.y, { align: 'right' });
    pdf.text(item.unitPrice, unitX, s.y, { align: 'right' });
    pdf.text(item.total, amountX - 1, s.y, { align: 'right' });
    s.y += (lines.length - 1) * s.line(body);
    for (const sub of item.sublines) {
      s.font(small, false, MUTED);
      s.y += s.line(small);
      pdf.text(sub.text, MARGIN + 6, s.y);
      if (sub.amount) pdf.text(sub.amount, amountX - 1, s.y, { align: 'right' });
    }
    s.y += 1.5;
    s.rule(RULE, 0.2);
  }
  s.y += 4;

  // Totals at the right, the VAT table beside them on the left.
  const rowsHeight = (doc.totalRows.length + doc.paymentRows.length + 1) * s.line(12) + 6;
  s.room(Math.max(rowsHeight, doc.vat ? (doc.vat.rows.length + 1) * s.line(small) + 4 : 0));
  const boxX = s.right - 70;
  const boxTop = s.y;
  pdf.setFillColor(...BAND);
  pdf.rect(boxX, boxTop, 70, rowsHeight, 'F');
  let y = boxTop + 2;
  doc.totalRows.forEach((row, i) => {
    const last = i === doc.totalRows.length - 1;
    if (last) {
      pdf.setDrawColor(...accent);
      pdf.setLineWidth(0.4);
      pdf.line(boxX + 30, y + 1, s.right - 3, y + 1);
    }
    s.font(last ? 12 : body, last, last ? accent : TEXT);
    y += s.line(last ? 12 : body);
    pdf.text(row.label, boxX + 3, y);
    pdf.text(row.value, s.right - 3, y, { align: 'right' });
  });
  y += 2;
  for (const row of doc.paymentRows) {
    s.font(small, false, MUTED);
    y += s.line(body);
    pdf.text(row.label, boxX + 3, y);
    s.font(body);
    pdf.text(row.value, s.right - 3, y, { align: 'right' });
  }
  if (doc.vat) {
    const width = Math.min(90, boxX - MARGIN - 6);
    const step = width / 4;
    let vy = boxTop;
    s.font(small, true, MUTED);
    vy += s.line(small);
    doc.vat.headings.forEach((h, i) => pdf.text(h, MARGIN + step * (i + 1), vy, { align: 'right' }));
    s.font(small);
    for (const row of doc.vat.rows) {
      vy += s.line(small);
      row.forEach((cell, i) => pdf.text(cell, MARGIN + step * (i + 1), vy, { align: 'right' }));
    }
  }
  s.y = boxTop + rowsHeight + 6;

  if (doc.payment) {
    const lines = doc.payment.rows.length + doc.payment.accounts.reduce((n, a) => n + 1 + a.lines.length, 0);
    const height = (lines + 1) * s.line(body) + 6;
    s.room(height);
    pdf.setDrawColor(...accent);
    pdf.setLineWidth(0.4);
    pdf.rect(MARGIN, s.y, s.inner, height);
    let py = s.y + 2;
    s.font(body, true, accent);
    py += s.line(body);
    pdf.text(doc.payment.heading.toUpperCase(), MARGIN + 4, py);
    for (const row of doc.payment.rows) {
      py += s.line(body);
      s.font(small, false, MUTED);
      pdf.text(row.label, MARGIN + 4, py);
      s.font(body);
      pdf.text(row.value, MARGIN + 34, py);
    }
    for (const account of doc.payment.accounts) {
      py += s.line(body);
      s.font(body, true);
      pdf.text(account.heading, MARGIN + 4, py);
      s.font(body);
      for (const line of account.lines) {
        py += s.line(body);
        pdf.text(line, MARGIN + 34, py);
      }
    }
    s.y += height + 6;
  }

  for (const message of doc.messages) {
    s.room(s.line(11) + 6);
    const width = s.inner / 2;
    pdf.setDrawColor(...accent);
    pdf.rect(s.width / 2 - width / 2, s.y, width, s.line(11) + 4);
    s.font(11, true, accent);
    pdf.text(message, s.width / 2, s.y + s.line(11) + 1, { align: 'center' });
    s.y += s.line(11) + 8;
  }
  if (doc.notes.trim()) {
    s.font(small, false, MUTED);
    const lines = s.wrap(doc.notes, s.inner);
    s.room(lines.length * s.line(small) + 4);
    s.y += s.line(small);
    pdf.text(lines, MARGIN, s.y);
    s.y += lines.length * s.line(small) + 4;
  }
  if (doc.signature) {
    s.room(20);
    s.y += 12;
    s.rule(TEXT, 0.3, MARGIN, 86);
    s.font(small, false, MUTED);
    s.y += s.line(small);
    pdf.text(doc.signature, MARGIN, s.y);
    s.y += 4;
  }
  for (const line of doc.footerLines) {
    s.room(s.line(body));
    s.font(body);
    s.y += s.line(body);
    pdf.text(line, s.width / 2, s.y, { align: 'center' });
  }
  if (doc.layout.pageNumbers !== false) s.numbered(doc.pageWord);
  return new Uint8Array(pdf.output('arraybuffer'));
}

export type TableColumn = { label: string; widthMm?: number; align?: 'right' | 'left'; blank?: boolean };
export type TablePage = {
  sheet: Sheet; headerLines: string[]; title: string; metaRows: PageRow[]; columns: TableColumn[]; rows: string[][];
  notes?: string; signatures?: string[]; pageWord: string;
};

/** A page of rows under a header band that repeats on each page; every page numbered. */
export async function renderTablePage(page: TablePage, fonts?: PageFonts): Promise<Uint8Array> {
  const pdf = await newPdf(page.sheet, fonts);
  const s = new Sheets(pdf, page.sheet, false);
  page.headerLines.forEach((text, i) => {
    s.font(i === 0 ? 13 : 8.5, i === 0, i === 0 ? TEXT : MUTED);
    s.y += s.line(i === 0 ? 13 : 8.5);
    pdf.text(text, MARGIN, s.y);
  });
  s.y += 2;
  s.rule(RULE, 0.3);
  s.font(15, true);
  s.y += s.line(15) + 1;
  pdf.text(page.title, MARGIN, s.y);
  s.y += 2;
  for (const row of page.metaRows) {
    s.y += s.line(10);
    s.font(8.5, false, MUTED);
    pdf.text(row.label, MARGIN, s.y);
    s.font(10);
    pdf.text(row.value, MARGIN + 40, s.y);
  }
  s.y += 5;
  const fixed = page.columns.reduce((n, c) => n + (c.widthMm ?? 0), 0);
  const free = page.columns.filter((c) => c.widthMm === undefined).length;
  const share = free ? Math.max(20, (s.inner - fixed) / free) : 0;
  const widths = page.columns.map((c) => c.widthMm ?? share);
  const starts = widths.map((_, i) => MARGIN + widths.slice(0, i).reduce((a, b) => a + b, 0));
  const cell = (text: string, i: number, y: number) => {
    const column = page.columns[i]!;
    const first = s.wrap(text, widths[i]! - 3)[0] ?? '';
    if (column.align === 'right') pdf.text(first, starts[i]! + widths[i]! - 1.5, y, { align: 'right' });
    else pdf.text(first, starts[i]! + 1.5, y);
  };
  const band = () => {
    pdf.setFillColor(...BAND);
    pdf.rect(MARGIN, s.y, s.inner, s.line(8.5) + 2, 'F');
    s.font(8.5, true, MUTED);
    page.columns.forEach((c, i) => cell(c.label, i, s.y + s.line(8.5)));
    s.y += s.line(8.5) + 3;
  };
  band();
  for (const row of page.rows) {
    s.room(s.line(10) + 2, band);
    s.font(10);
    s.y += s.line(10);
    row.forEach((text, i) => {
      if (page.columns[i]?.blank) {
        pdf.setDrawColor(...RULE);
        pdf.rect(starts[i]! + 1, s.y - s.line(10) + 1, widths[i]! - 2, s.line(10));
      } else cell(text, i, s.y);
    });
    s.y += 1;
    s.rule(RULE, 0.2);
  }
  if (page.notes?.trim()) {
    s.font(8.5, false, MUTED);
    const lines = s.wrap(page.notes, s.inner);
    s.room(lines.length * s.line(8.5) + 6);
    s.y += s.line(8.5) + 4;
    pdf.text(lines, MARGIN, s.y);
    s.y += lines.length * s.line(8.5);
  }
  if (page.signatures?.length) {
    s.room(22);
    s.y += 14;
    page.signatures.forEach((label, i) => {
      const x = MARGIN + i * 80;
      pdf.setDrawColor(...TEXT);
      pdf.line(x, s.y, x + 70, s.y);
      s.font(8.5, false, MUTED);
      pdf.text(label, x, s.y + s.line(8.5));
    });
  }
  s.numbered(page.pageWord);
  return new Uint8Array(pdf.output('arraybuffer'));
}
