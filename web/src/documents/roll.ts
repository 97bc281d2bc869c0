// Roll documents as fixed-width text: the column widths of the two papers, the folding of text into
// what a printer's character set carries, the two-column, centring and wrapping rules, the standard
// receipt-like layout and the shared formats of amounts, dates, times and document numbers.
//
// Exports: PAPER, PaperWidth, Charset, ThermalDoc, ThermalItem, ThermalRow, LayoutOptions,
//   foldText, textLength, twoColumns, centred, wrapWords, layoutThermal, plainAmount,
//   ReceiptAmountStyle, amountFormatter, rollDate, rollTime, receiptNumberText, rule,
//   thermalOps, buzzerOps, testPageOps, charsetSample, pictureDots.
import { currencySymbol, defaultSymbolPosition } from '../format/money';
import type { PrintOp } from '../generated/records';

export type PaperWidth = '80mm' | '57mm';
export type Charset = 'ascii' | 'utf8' | 'cp852' | 'translit' | 'translit-ka';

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

// Romanisation of the scripts a head without them meets most, lower-case forms.
const GEORGIAN = 'ა a ბ b გ g დ d ე e ვ v ზ z თ t ი i კ k ლ l მ m ნ n ო o პ p ჟ zh რ r ს s ტ t უ u ფ p ქ k ღ gh ყ q შ sh ჩ ch ც ts ძ dz წ ts ჭ ch ხ kh ჯ j ჰ h';
const CYRILLIC = 'а a б b в v г g ґ g д d е e є ye ё yo ж zh з z и i і i ї yi й y к k л l м m н n о o п p р r с s т t у u ў u ф f х kh ц ts ч ch ш sh щ shch ъ - ы y ь - э e ю yu я ya ђ dj ј j љ lj њ nj ћ c џ dz ѕ dz';
const GREEK = 'α a β v γ g δ d ε e ζ z η i θ th ι i κ k λ l μ m ν n ξ x ο o π p ρ r σ s ς s τ t υ y φ f χ ch ψ ps ω o ά a έ e ή i ί i ό o ύ y ώ o ϊ i ϋ y ΐ i ΰ y';
const ARMENIAN = 'ա a բ b գ g դ d ե e զ z է e ը y թ t ժ zh ի i լ l խ kh ծ ts կ k հ h ձ dz ղ gh ճ ch մ m յ y ն n շ sh ո o չ ch պ p ջ j ռ r ս s վ v տ t ր r ց ts ւ w փ p ք k օ o ֆ f և ev';
const HEBREW = 'א - ב b ג g ד d ה h ו v ז z ח ch ט t י y כ k ך k ל l מ m ם m נ n ן n ס s ע - פ p ף f צ ts ץ ts ק k ר r ש sh ת t';

function table(...lists: string[]): Map<string, string> {
  const out = new Map<string, string>();
  for (const list of lists) {
    const words = list.split(' ');
    for (let i = 0; i + 1 < words.length; i += 2) out.set(words[i]!, words[i + 1] === '-' ? '' : words[i + 1]!);
  }
  return out;
}
const ROMAN = table(GEORGIAN, CYRILLIC, GREEK, ARMENIAN, HEBREW);
const capital = (text: string) => (text ? text[0]!.toUpperCase() + text.slice(1) : text);
const GREEK_DIGRAPHS: [RegExp, string][] = [
  [/ΟΥ|ΟΎ/g, 'OU'], [/Ου|Ού/g, 'Ou'], [/ου|ού/g, 'ou'],
  [/ΑΥ|ΑΎ/g, 'AV'], [/Αυ|Αύ/g, 'Av'], [/αυ|αύ/g, 'av'],
  [/ΕΥ|ΕΎ/g, 'EV'], [/Ευ|Εύ/g, 'Ev'], [/ευ|εύ/g, 'ev'],
];

function romanise(text: string): string {
  let out = text;
  for (const [pattern, latin] of GREEK_DIGRAPHS) out = out.replace(pattern, latin);
  return [...out]
    .map((c) => {
      const own = ROMAN.get(c);
      if (own !== undefined) return own;
      const lower = c.toLowerCase();
      const mapped = lower !== c ? ROMAN.get(lower) : undefined;
      return mapped !== undefined ? capital(mapped) : c;
    })
    .join('');
}

// The Latin letters a cp852 head is sent as their base letters (the head's own table is never selected).
const CP852_PAIRS = 'ą a ć c ę e ł l ń n ó o ś s ź z ż z á a à a â a ä a ã a å a é e è e ê e ë e í i ì i î i ï i ú u ù u û u ü u ö o ô o ò o õ o ø o ñ n ý y ÿ y č c š s ž z ř r ď d ť t ľ l ĺ l ŕ r ě e ů u ő o ű u ā a ē e ī i ū u ģ g ķ k ļ l ņ n';
const CP852 = (() => {
  const out = table(CP852_PAIRS);
  for (const [from, to] of [...out]) {
    const upper = from.toUpperCase();
    if (upper !== from && upper.length === 1 && from !== 'ÿ') out.set(upper, to.toUpperCase());
  }
  out.set('ß', 'ss');
  return out;
})();

// The Latin letters without a base letter under them, as ASCII spells them.
const LATIN_SPELLED = table('Æ AE æ ae Ø O ø o Œ OE œ oe ß ss ẞ SS Ł L ł l Đ D đ d Ð D ð d Þ TH þ th ı i Ħ H ħ h ŧ t Ŧ T');

export function foldText(text: string | null | undefined, charset: Charset = 'utf8', unmapped?: (character: string) => void): string {
  if (!text) return '';
  if (charset === 'utf8') return tidy(text.replace(CONTROLS, ''));
  if (charset === 'cp852') {
    const mapped = [...text]
      .map((c) => {
        const own = CP852.get(c);
        if (own !== undefined) return own;
        if (c.codePointAt(0)! <= 0x7f) return c;
        unmapped?.(c);
        return '?';
      })
      .join('');
    return tidy(mapped.replace(CONTROLS, ''));
  }
  const source = charset === 'translit' || charset === 'translit-ka' ? romanise(text) : text;
  // ASCII keeps the base letters of accented Latin letters, spells out the Latin letters that have
  // none (Æ, Ø, ß, Ł, ...: dropped, "ÆNDRING" printed as "NDRING") and drops every other script.
  const latin = [...source].map((c) => LATIN_SPELLED.get(c) ?? c).join('');
  return tidy(latin.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/[^\u0020-\u007e]/g, ''));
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

/** Laid-out roll text folded for a head with its spacing kept: only the words are folded. */
export function foldLaidOut(text: string, charset: Charset): string {
  if (charset === 'utf8') return text;
  return text
    .split('\n')
    .map((line) => line.split(/( +)/).map((part) => (part.trim() === '' ? part : foldText(part, charset))).join(''))
    .join('\n');
}

/** One plain text operation per line, then the feed (4 lines unless said) and the cut. */
export function thermalOps(text: string, feedLines = 4): PrintOp[] {
  const ops: PrintOp[] = text.split('\n').map((line) => ({ op: 'text', text: line }));
  ops.push({ op: 'feed', lines: feedLines }, { op: 'cut' });
  return ops;
}

/** A member's link as a QR code just before the final feed and cut (module 6 on 80 mm paper, 4 on
 *  57 mm), after a line of space; the operations unchanged without a link. */
export function withLinkQr(ops: readonly PrintOp[], link: string | null, paper: PaperWidth = '80mm'): PrintOp[] {
  if (!link) return [...ops];
  const last = ops[ops.length - 1];
  const before = ops[ops.length - 2];
  const end = last?.op === 'cut' && before?.op === 'feed' ? ops.length - 2 : ops.length;
  return [...ops.slice(0, end), { op: 'feed', lines: 1 }, { op: 'qrCode', data: link, size: paper === '57mm' ? 4 : 6 }, ...ops.slice(end)];
}

/** The printer's buzzer: two beeps of two units each. */
export const buzzerOps = (): PrintOp[] => [{ op: 'raw', bytes: [27, 66, 2, 2] }];

/** The widest picture, in dots, each paper takes. */
export const pictureDots = (paper: PaperWidth | undefined) => (paper === '57mm' ? 384 : 512);

export type TestPagePrinter = { name: string; paperWidth?: PaperWidth; encoding?: Charset; cutFeedLines?: number };

/** The printer test page: widths, styles, what each character set makes of a sample, the buzzer. */
export function testPageOps(printer: TestPagePrinter, stamp: string, sample: string | null): PrintOp[] {
  const paper = printer.paperWidth ?? '80mm';
  const W = PAPER[paper].columns;
  const charset = printer.encoding ?? 'ascii';
  const feed = printer.cutFeedLines ?? 4;
  const section = (name: string): PrintOp[] => [
    { op: 'text', text: '' },
    { op: 'text', text: `-- ${name} `.padEnd(W, '-') },
  ];
  const ops: PrintOp[] = [
    { op: 'text', text: 'CORVANTO TEST', bold: true, align: 'center' },
    { op: 'text', text: foldText(printer.name, charset), align: 'center' },
    { op: 'text', text: `${paper} / ${charset} / cut feed ${feed}`, align: 'center' },
    { op: 'text', text: stamp, align: 'center' },
    ...section(`WIDTH ${W} COLS`),
    { op: 'text', text: '1234567890'.repeat(Math.ceil(W / 10)).slice(0, W) },
    { op: 'text', text: `|${'-'.repeat(W - 2)}|` },
    ...section('STYLE'),
    { op: 'text', text: 'normal' },
    { op: 'text', text: 'bold', bold: true },
    { op: 'text', text: 'tall', size: [1, 2] },
    { op: 'text', text: 'wide', size: [2, 1] },
    { op: 'text', text: 'big', size: [2, 2] },
    { op: 'text', text: 'centred', align: 'center' },
    { op: 'text', text: 'right', align: 'right' },
  ];
  if (sample) {
    ops.push(...section('CHARACTER SET'), { op: 'text', text: 'legible rows = what this head carries' });
    for (const set of ['ascii', 'utf8', 'cp852', 'translit'] as const) {
      const folded = foldText(sample, set);
      ops.push({ op: 'text', text: `${set.padEnd(12)}${/\p{L}/u.test(folded) ? folded : '(nothing survives)'}` });
    }
  }
  ops.push(...section('BUZZER'), ...buzzerOps(), { op: 'text', text: 'two beeps just now = buzzer supported' });
  ops.push({ op: 'feed', lines: feed }, { op: 'cut' });
  return ops;
}

/** Among the venue's names and address, the one with the most characters beyond ASCII, cut to 24. */
export function charsetSample(venueName: string | null, entity: { name?: string | null; address?: string | null; translations?: Record<string, { name?: string | null; address?: string | null }> } | null): string | null {
  const texts = [venueName, entity?.name, entity?.address, ...Object.values(entity?.translations ?? {}).flatMap((t) => [t.name, t.address])]
    .filter((x): x is string => typeof x === 'string' && x.trim() !== '');
  let best: string | null = null;
  let bestShare = -1;
  for (const text of texts) {
    const chars = [...text];
    const share = chars.filter((c) => c.codePointAt(0)! > 0x7f).length / chars.length;
    if (share > bestShare) {
      best = text;
      bestShare = share;
    }
  }
  return best === null ? null : [...best].slice(0, 24).join('');
}

/** What the roll shows of print operations: their text lines, aligned as they print. */
export function opsText(ops: readonly PrintOp[], paper: PaperWidth): string {
  const width = PAPER[paper].columns;
  return ops.flatMap((op) => (op.op === 'text' ? [op.align === 'center' ? centred(op.text, width) : op.align === 'right' ? op.text.padStart(width) : op.text] : [])).join('\n');
}
