// The printers tab's rules: new records, unique names, what the typed fields accept, and what a
// printer's answers to the identity and status questions mean.
import { DEFAULT_LABEL, type LabelSettings } from '../documents/labels/labels';
import type { PrinterRecord } from '../printing/config';
import { translate } from '../i18n/i18n';

export const newPrinterId = (uuid: string = crypto.randomUUID()) => uuid.split('-')[0]!.toLowerCase();

export function newPrinter(id: string = newPrinterId()): PrinterRecord {
  return { id, name: '', transport: 'network', port: 9100, roles: ['receipt'], paperWidth: '80mm', encoding: 'ascii' };
}

/** The entry's label, or "Printer"; then " 2" … " 99" until no printer has it (trimmed, any case). */
export function uniqueName(label: string, printers: readonly Pick<PrinterRecord, 'name'>[]): string {
  const base = label.trim() || translate('corvanto.printer_rules.default_name');
  const taken = new Set(printers.map((p) => p.name.trim().toLowerCase()));
  if (!taken.has(base.toLowerCase())) return base;
  for (let n = 2; n <= 99; n += 1) if (!taken.has(`${base} ${n}`.toLowerCase())) return `${base} ${n}`;
  return base;
}

/** A typed port: a whole number 1 to 65535, else the port stays as it was. */
export function typedPort(text: string, was: number | undefined): number | undefined {
  if (!/^\d+$/.test(text.trim())) return was;
  const n = Number(text.trim());
  return n >= 1 && n <= 65535 ? n : was;
}

/** A typed USB id in hexadecimal; anything that is not a non-zero hexadecimal number removes it. */
export function typedUsbId(text: string): number | undefined {
  const t = text.trim().replace(/^0x/i, '');
  if (!/^[0-9a-f]{1,4}$/i.test(t)) return undefined;
  const n = parseInt(t, 16);
  return n > 0 ? n : undefined;
}

/** A typed label length in millimetres ("," or "."), 0 to 300, one decimal; a gap may be 0. */
export function typedMm(text: string, was: number, gap = false): number {
  const n = Number(text.trim().replace(',', '.'));
  if (text.trim() === '' || !Number.isFinite(n) || n < 0 || n > 300 || (!gap && n === 0)) return was;
  return Math.round(n * 10) / 10;
}

export const hex4 = (n: number | undefined) => (typeof n === 'number' ? n.toString(16).padStart(4, '0') : '');

export const isLabelPrinter = (p: PrinterRecord) => p.label !== undefined && p.label !== null;

/** Receipt or label: a label printer carries its label settings and no roles. */
export function withKind(p: PrinterRecord, kind: 'receipt' | 'label'): PrinterRecord {
  if (kind === 'label') return { ...p, roles: [], label: isLabelPrinter(p) ? p.label : { ...DEFAULT_LABEL } };
  const { label: _label, ...rest } = p;
  return rest;
}

export const labelOf = (p: PrinterRecord): LabelSettings => ({ ...DEFAULT_LABEL, ...(typeof p.label === 'object' && p.label !== null ? p.label : {}) });

/** An identity answer as text: a leading "_" dropped, printable bytes kept, trimmed. */
export function identityText(bytes: readonly number[]): string {
  const rest = bytes[0] === 0x5f ? bytes.slice(1) : bytes;
  return String.fromCharCode(...rest.filter((b) => b >= 0x20 && b <= 0x7e)).trim();
}

export type PrinterStatus = { online: boolean; paperOut: boolean; paperNearEnd: boolean; coverOpen: boolean; error: boolean; drawerHigh: boolean };

/** DLE EOT 1 and 4 answers (null when unanswered) read as a status; none when neither answered. */
export function statusOf(first: readonly number[] | null, second: readonly number[] | null): PrinterStatus | null {
  if (!first?.length && !second?.length) return null;
  const a = first?.[0] ?? 0;
  const b = second?.[0] ?? 0;
  return {
    online: !!first?.length && (a & 0x08) === 0,
    paperOut: (b & 0x60) === 0x60,
    paperNearEnd: (b & 0x0c) === 0x0c,
    coverOpen: (a & 0x20) !== 0,
    error: (a & 0x40) !== 0,
    drawerHigh: (a & 0x04) !== 0,
  };
}

export function badgeOf(status: PrinterStatus | null): string {
  if (!status) return translate('corvanto.printer_rules.no_status');
  if (!status.online) return translate('corvanto.printer_rules.offline');
  if (status.paperOut) return translate('corvanto.printer_rules.out_of_paper');
  if (status.coverOpen) return translate('corvanto.printer_rules.cover_open');
  if (status.paperNearEnd) return translate('corvanto.printer_rules.paper_low');
  if (status.error) return translate('corvanto.printer_rules.error_reported');
  return translate('corvanto.printer_rules.ready');
}

export type Identity = { firmware?: string; manufacturer?: string; model?: string; serial?: string; fontLanguage?: string };
export const IDENTITY_QUESTIONS: readonly [keyof Identity, number][] = [['firmware', 0x41], ['manufacturer', 0x42], ['model', 0x43], ['serial', 0x44], ['fontLanguage', 0x45]];

const NARROW_FONTS = ['CHINA', 'GB', 'BIG5', 'JAPAN', 'KANJI', 'SHIFT', 'KOREA', 'HANGUL', 'THAI'];

export function identityLines(identity: Identity): string[] {
  const parts = [[identity.manufacturer, identity.model].filter(Boolean).join(' '), identity.firmware ? translate('corvanto.printer_rules.firmware', { firmware: identity.firmware }) : '',
    identity.serial ? translate('corvanto.printer_rules.serial', { serial: identity.serial }) : '', identity.fontLanguage ? translate('corvanto.printer_rules.font_set', { font: identity.fontLanguage }) : ''].filter(Boolean);
  const lines = [parts.length ? parts.join(' · ') : translate('corvanto.printer_rules.no_identity')];
  const font = identity.fontLanguage?.toUpperCase() ?? '';
  if (NARROW_FONTS.some((f) => font.includes(f))) {
    lines.push(translate('corvanto.printer_rules.narrow_font', { font: identity.fontLanguage }));
  }
  return lines;
}

/** What the row says of the connection. */
export function connectionSummary(p: PrinterRecord): string {
  const address = p.address?.trim() ?? '';
  switch (p.transport) {
    case 'document':
      return address ? translate('corvanto.printer_rules.office', { address }) : translate('corvanto.printer_rules.system_default');
    case 'usb':
      return typeof p.vendorId === 'number' && typeof p.productId === 'number' ? `USB ${hex4(p.vendorId)}:${hex4(p.productId)}` : translate('corvanto.printer_rules.no_usb');
    case 'local':
      return address ? translate('corvanto.printer_rules.queue', { address }) : translate('corvanto.printer_rules.no_queue');
    default:
      return address ? `${address}:${p.port ?? 9100}` : translate('corvanto.printer_rules.no_address');
  }
}

export function paperSummary(p: PrinterRecord): string {
  if (isLabelPrinter(p)) {
    const l = labelOf(p);
    return translate('corvanto.printer_rules.paper_labels', { width: l.widthMm, height: l.heightMm, language: l.language.toUpperCase() });
  }
  if (p.transport === 'document') return translate('corvanto.printer_rules.paper_pages', { size: p.sheet === 'letter' ? 'Letter' : 'A4' });
  return translate('corvanto.printer_rules.paper_roll', { width: p.paperWidth ?? '80mm' });
}
