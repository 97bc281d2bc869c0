// The backup tab's own rules: what the destination form still lacks, where the venue says its
// passphrase is kept, and the recovery sheet's page. Nothing here holds the passphrase longer
// than the call it is handed to.
import type { TablePage } from '../../documents/page';
import type { CommandError, Envelope } from '../../generated/bindings';
import type { OffsiteDestination, SettingsRead } from '../../generated/records';
import { isObject } from '../../platform/guards';

type T = (key: string, values?: Record<string, unknown>) => string;
const B = 'corvanto.backup.';

export const messageOf = (error: CommandError) => (typeof error === 'string' ? error : error.kind === 'rejected' ? error.rejection.message : error.message);

/** A call's envelope, with a thrown failure turned into the error envelope. */
export async function settle<T>(call: Promise<Envelope<T>>): Promise<Envelope<T>> {
  try {
    return await call;
  } catch (failure) {
    return { status: 'error', error: { kind: 'internal', message: failure instanceof Error ? failure.message : String(failure) } };
  }
}

/** The secret store's key for the passphrase that opens the venue's archives. */
export const PASSPHRASE_KEY = 'backup_passphrase';

export type DestinationForm = { folder: string; encrypt: boolean; pass: string; confirm: string; sheetPrinted: boolean; elsewhere: boolean };
export const EMPTY_FORM: DestinationForm = { folder: '', encrypt: true, pass: '', confirm: '', sheetPrinted: false, elsewhere: false };

/** The missing items' keys, in the order the form names them; empty when it may be saved. */
export function stillNeeded(form: DestinationForm): string[] {
  const missing: string[] = [];
  if (form.folder.trim() === '') missing.push('off_need_folder');
  if (form.encrypt) {
    if (form.pass === '') missing.push('off_need_pass');
    else if (form.pass !== form.confirm) missing.push('off_need_match');
    if (!form.sheetPrinted && !form.elsewhere) missing.push('off_need_custody');
  }
  return missing;
}

export const localDestination = (folder: string): OffsiteDestination => ({ kind: 'localPath', path: folder.trim() });

/** The configured destination as the status answers it; null when none is set. */
export function destinationOf(value: unknown): OffsiteDestination | null {
  if (!isObject(value)) return null;
  if (value.kind === 'localPath' && typeof value.path === 'string') return { kind: 'localPath', path: value.path };
  if (value.kind === 'androidFolder' && typeof value.uri === 'string') {
    return { kind: 'androidFolder', uri: value.uri, label: typeof value.label === 'string' ? value.label : '' };
  }
  return null;
}

export const destinationText = (d: OffsiteDestination) => (d.kind === 'localPath' ? d.path ?? '' : d.label || d.uri || '');

export type Custody = { kind: 'sheet' | 'elsewhere'; at: string };

/** "backup.custody" as the engine reads it (a known kind and its instant, else nothing). */
export function custodyOf(stored: SettingsRead['backup.custody'] | undefined): Custody | null {
  if (!stored) return null;
  return stored.kind === 'sheet' || stored.kind === 'elsewhere' ? { kind: stored.kind, at: stored.at } : null;
}

export const custodySince = (kind: Custody['kind'], at: Date): Custody => ({ kind, at: at.toISOString() });

/** The recovery sheet: one page for the safe, laid out from the passphrase as typed. */
export function recoverySheet({ headerLines, venueName, printedOn, passphrase, destination, t }: {
  headerLines: string[]; venueName: string; printedOn: string; passphrase: string; destination: string; t: T;
}): Omit<TablePage, 'sheet'> {
  return {
    headerLines: headerLines.length > 0 ? headerLines : [venueName],
    title: t(`${B}sheet_title`),
    metaRows: [{ label: t(`${B}sheet_venue`), value: venueName }, { label: t(`${B}sheet_date`), value: printedOn }],
    columns: [{ label: t(`${B}sheet_col_what`), widthMm: 55 }, { label: t(`${B}sheet_col_value`) }],
    rows: [
      [t(`${B}sheet_row_pass`), passphrase],
      [t(`${B}sheet_row_destination`), destination],
      [t(`${B}sheet_row_format`), 'age v1 (scrypt) · zstd · SQLite'],
      [t(`${B}sheet_row_open`), 'age -d <file> | zstd -d > corvanto.db'],
    ],
    notes: t(`${B}sheet_note`),
    signatures: [t(`${B}sheet_kept_by`)],
    pageWord: t(`${B}sheet_page`),
  };
}
