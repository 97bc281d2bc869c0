// Roll documents as fixed-width text: the column widths of the two papers, the folding of text into
// what a printer's character set carries, the two-column, centring and wrapping rules, the standard
// receipt-like layout and the shared formats of amounts, dates, times and document numbers.
//
// Exports: PAPER, PaperWidth, Charset, ThermalDoc, ThermalItem, ThermalRow, LayoutOptions,
//   foldText, textLength, twoColumns, centred, wrapWords, layoutThermal, plainAmount,
//   ReceiptAmountStyle, amountFormatter, rollDate, rollTime, receiptNumberText, rule.
import { currencySymbol, defaultSymbolPosition } from '../format/money';

export type PaperWidth = '80mm' | '57mm';
export type Charset = 'ascii' | 'utf8';

/** Columns per line and the longest item title of each paper. */
export const PAPER: Record<PaperWidth, { columns: number; title: number }> = {
  '80mm': { columns: 48, title: 30 },
  '57mm': { columns: 32, title: 18 },
};

export type ThermalRow = { label: string; amount: number } | { label: string; value: string };
export type ThermalItem = {
  title: string;
  qty: number;
  unitPrice: number;
  total?: number;
  sublines?: { text: string; amount?: number }[];
};
export type ThermalDoc = {
  headerLines: string[];
  title?: string;
  metaRows: { label: string; value: string }[];
  itemsHeading?: string;
  items: ThermalItem[];
  totalRows: { label: string; amount: number }[];
  paymentRows?: ThermalRow[];
  messages?: string[];
  footerLines?: string[];
};
export type LayoutOptions = { formatAmount: (minor: number) => string; paperWidth?: PaperWidth; encoding?: Charset };

// Widths count characters (code points), which is what a fixed-width head prints one cell for.
export const textLength = (text: string) => [...text].length;
const cut = (text: string, width: number) => [...text].slice(0, width).join('');

// Control characters a printer would act on rather than print.
const CONTROLS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F]/g;
const tidy = (text: string) => text.replace(/\s+/g, ' ').trim();

export function foldText(text: string | null | undefined, charset: Charset = 'utf8'): string {
  if (!text) return '';
  if (charset === 'utf8') return tidy(text.replace(CONTROLS, ''));
  // ASCII keeps the base letters of accented Latin letters and drops every other script.
  return tidy(text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/[^\u0020-\u007e]/g, ''));
}

export function twoColumns(left: string, right: string, width: number): string {
  const gap = Math.max(1, width - textLength(left) - textLength(right));
  return left + ' '.repeat(gap) + right;
}

export function centred(text: string, width: number): string {
  return ' '.repeat(Math.max(0, Math.floor((width - textLength(text)) / 2))) + text;
}

export function wrapWords(text: string, width: number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of text.split(/\s+/).filter(Boolean)) {
    if (textLength(word) > width) {
      if (line) lines.push(line);
      const chars = [...word];
      let at = 0;
      for (; chars.length - at > width; at += width) lines.push(chars.slice(at, at + width).join(''));
      line = chars.slice(at).join('');
    } else if (!line) {
      line = word;
    } else if (textLength(line) + 1 + textLength(word) <= width) {
      line += ` ${word}`;
    } else {
      lines.push(line);
      line = word;
    }
  }
  if (line) lines.push(line);
  return lines;
}

export const rule = (char: '=' | '-', width: number) => char.repeat(width);

export function layoutThermal(doc: ThermalDoc, options: LayoutOptions): string {
  const { columns: W, title: T } = PAPER[options.paperWidth ?? '80mm'];
  const fold = (text: string) => foldText(text, options.encoding ?? 'utf8');
  const money = options.formatAmount;
  const out: string[] = [];
  for (const line of doc.headerLines) out.push(centred(fold(line), W));
  if (doc.title) out.push('', rule('=', W), centred(fold(doc.title), W), rule('=', W));
  for (const row of doc.metaRows) out.push(twoColumns(`${fold(row.label)}:`, fold(row.value), W));
  out.push('', rule('-', W));
  if (doc.itemsHeading) out.push(`${fold(doc.itemsHeading)}:`);
  out.push(rule('-', W));
  for (const item of doc.items) {
    const total = item.total ?? item.unitPrice * item.qty;
    out.push(twoColumns(cut(fold(item.title), T), money(total), W));
    out.push(`  ${item.qty} x ${money(item.unitPrice)}`);
    for (const sub of item.sublines ?? []) {
      const text = fold(sub.text);
      out.push(sub.amount === undefined ? `  ${text}` : twoColumns(`  ${cut(text, T + 2)}`, money(sub.amount), W));
    }
  }
  out.push(rule('-', W));
  for (const row of doc.totalRows) out.push(twoColumns(`${fold(row.label)}:`, money(row.amount), W));
  if (doc.paymentRows?.length) {
    out.push('');
    for (const row of doc.paymentRows) out.push(twoColumns(`${fold(row.label)}:`, 'amount' in row ? money(row.amount) : fold(row.value), W));
  }
  for (const message of doc.messages ?? []) {
    out.push('');
    for (const line of wrapWords(fold(message), W)) out.push(centred(line, W));
  }
  if (doc.footerLines?.length) {
    out.push('');
    for (const footer of doc.footerLines) for (const line of wrapWords(fold(footer), W)) out.push(centred(line, W));
  }
  out.push('', rule('=', W), '');
  return out.join('\n');
}

export function plainAmount(minor: number, digits: number): string {
  const sign = minor < 0 ? '-' : '';
  const absolute = BigInt(Math.abs(Math.trunc(minor)));
  if (digits === 0) return sign + absolute.toString();
  const scale = 10n ** BigInt(digits);
  return `${sign}${absolute / scale}.${(absolute % scale).toString().padStart(digits, '0')}`;
}

export type ReceiptAmountStyle = { currencyStyle?: string };

/** Receipt settings without a style print plain numbers; a mark the printer cannot carry prints as the code. */
export function amountFormatter(
  settings: ReceiptAmountStyle,
  currency: string,
  digits: number,
  mark: string | undefined,
  side: 'before' | 'after' | undefined,
  charset: Charset,
): (minor: number) => string {
  const where = side ?? defaultSymbolPosition(currency);
  const symbol = mark?.trim() || currencySymbol(currency);
  const code = currency.trim().toUpperCase();
  const asCode = (plain: string) => (where === 'before' ? `${code} ${plain}` : `${plain} ${code}`);
  return (minor) => {
    const plain = plainAmount(minor, digits);
    if (settings.currencyStyle === 'code') return asCode(plain);
    if (settings.currencyStyle !== 'symbol') return plain;
    if (foldText(symbol, charset) !== symbol) return asCode(plain);
    if (where === 'after') return `${plain} ${symbol}`;
    return minor < 0 ? `-${symbol}${plain.slice(1)}` : `${symbol}${plain}`;
  };
}

function venueParts(instant: string | Date, zone: string | undefined): Record<string, string> {
  const parts = new Intl.DateTimeFormat('en-GB', {
    timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
  }).formatToParts(typeof instant === 'string' ? new Date(instant) : instant);
  return Object.fromEntries(parts.map((p) => [p.type, p.value]));
}

export type RollDateFormat = 'YYYY-MM-DD' | 'DD.MM.YYYY' | 'MM/DD/YYYY';

/** A calendar date ("YYYY-MM-DD") or an instant, in the venue's zone; anything else prints as it stands. */
export function rollDate(value: string | Date, format: RollDateFormat = 'YYYY-MM-DD', zone?: string): string {
  let y = '', m = '', d = '';
  const calendar = typeof value === 'string' ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(value) : null;
  if (calendar) [, y = '', m = '', d = ''] = calendar;
  else if (typeof value === 'string' && Number.isNaN(Date.parse(value))) return value;
  else ({ year: y = '', month: m = '', day: d = '' } = venueParts(value, zone));
  if (format === 'DD.MM.YYYY') return `${d}.${m}.${y}`;
  if (format === 'MM/DD/YYYY') return `${m}/${d}/${y}`;
  return `${y}-${m}-${d}`;
}

export function rollTime(instant: string | Date, format: '24h' | '12h' = '24h', zone?: string, seconds = false): string {
  const p = venueParts(instant, zone);
  const tail = `:${p.minute}${seconds ? `:${p.second}` : ''}`;
  if (format === '24h') return `${p.hour}${tail}`;
  const hour = Number(p.hour);
  return `${hour % 12 === 0 ? 12 : hour % 12}${tail} ${hour < 12 ? 'AM' : 'PM'}`;
}

export function receiptNumberText(order: { receiptNumber: number | null; receiptSeries: string | null }): string | null {
  return order.receiptNumber === null ? null : `${order.receiptSeries ?? ''}${order.receiptNumber}`;
}
