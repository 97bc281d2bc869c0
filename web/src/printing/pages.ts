// Page documents on this device's document printer: a PDF sent to its print queue (the system's
// default one when it names none) on the sheet it is set to.
import { renderTablePage, SHEETS, sheetOf, type Sheet, type TablePage } from '../documents/page';
import { toBase64 } from '../format/dates';
import { commands } from '../generated/bindings';
import { settingsFailureLine } from '../platform/failure-text';
import { readSettingTextOrNull } from '../platform/settings';
import { drivesPrinter, type PrintDevice } from './choice';
import { loadPrintConfig, type PrintConfig, type PrinterRecord } from './config';
import { PrintError } from './errors';
import { thisPrintDevice } from './jobs';

/** The first document printer this device drives. */
export const documentPrinter = (config: PrintConfig, device: PrintDevice): PrinterRecord | null =>
  config.printers.find((p) => p.transport === 'document' && drivesPrinter(p.ownerDeviceId, device)) ?? null;

export type DocumentSender = typeof commands.printDocument;

export async function printPdf(printer: PrinterRecord, bytes: Uint8Array, sheet: Sheet, title: string, send: DocumentSender = commands.printDocument): Promise<void> {
  if (printer.transport !== 'document') throw new PrintError('not_document_printer', printer.name);
  const queue = printer.address?.trim();
  const sent = await send({ ...(queue ? { queue } : {}), base64: toBase64(bytes), title, media: SHEETS[sheet].media });
  if (sent.status !== 'ok') throw new PrintError('document', printer.name, settingsFailureLine(sent.error));
}

/** Prints a table page on this device's document printer; false when it drives none. */
export async function printTablePage(page: Omit<TablePage, 'sheet'>, title: string): Promise<boolean> {
  const [config, device, country] = await Promise.all([loadPrintConfig(), thisPrintDevice(), readSettingTextOrNull('venue.country')]);
  const printer = documentPrinter(config, device);
  if (!printer) return false;
  const sheet = sheetOf(printer.sheet, country);
  await printPdf(printer, await renderTablePage({ ...page, sheet }), sheet, title);
  return true;
}
