// The print service's ties to this device: the print commands, the order reads, the records of what
// printed, and the manual jobs of the screens (a receipt copy, a bill, the drawer without a sale,
// a register report) on the printer of their kind.
import { logoOps } from '../documents/kitchen';
import { receiptDoc, refundDoc, returnDoc, type RefundFacts, type ReturnFacts } from '../documents/receipt';
import { thermalOps, withLinkQr, type Charset, type PaperWidth } from '../documents/roll';
import { commands } from '../generated/bindings';
import type { CommandPayloads, OrderView, PrintOp } from '../generated/records';
import { logger } from '../logger';
import { readLoyaltyRows, receiptLink } from '../documents/loyalty-rows';
import { layoutOnRoll, readDocumentSetup } from '../documents/document-setup';
import { submit } from '../platform/client';
import { isObject } from '../platform/guards';
import { staffState } from '../staff/state';
import { documentPrinter, printTarget, receiptPrinter, reportPrinter, drivesPrinter, type PrintDevice } from './choice';
import { loadPrintConfig, type PrinterRecord } from './config';
import { PrintError, type PrintJobName } from './errors';

export const failureMessage = (error: unknown): string => {
  if (isObject(error) && typeof error.message === 'string') return error.message;
  if (isObject(error) && isObject(error.rejection) && typeof error.rejection.message === 'string') return error.rejection.message;
  return typeof error === 'string' ? error : 'print failed';
};

/** Prints on a saved printer, named by its id: the back end sends bytes to saved printers only. */
export async function sendOps(printer: PrinterRecord, ops: PrintOp[]): Promise<string | null> {
  const result = await commands.printOps({ printerId: printer.id, ops });
  return result.status === 'ok' ? null : failureMessage(result.error);
}

export async function fireDrawer(printer: PrinterRecord, staffId: string): Promise<string | null> {
  const result = await commands.openCashDrawer({ printerId: printer.id, actorStaffId: staffId });
  return result.status === 'ok' ? null : failureMessage(result.error);
}

export const signedInStaffId = () => staffState.get().staff?.id ?? 'kds';

type RecordKind = 'receipt.record_print' | 'drawer.record_open' | 'ticket.report_print';

export function recorder(device: PrintDevice) {
  return async <K extends RecordKind>(kind: K, payload: CommandPayloads[K]): Promise<void> => {
    const words: Record<RecordKind, string> = {
      'receipt.record_print': 'receipt print not recorded',
      'drawer.record_open': 'drawer opening not recorded',
      'ticket.report_print': 'kitchen print report not recorded',
    };
    try {
      const done = await submit(kind, payload, { deviceId: device.deviceId, staffId: signedInStaffId() });
      if (done.status !== 'ok') logger.warn(`${words[kind]}: ${failureMessage(done.error)}`).catch(() => undefined);
    } catch (failure) {
      logger.warn(`${words[kind]}: ${String(failure)}`).catch(() => undefined);
    }
  };
}

/** Roll text laid out for one printer: its paper width and its character set. */
export async function rollText(compose: (paper: PaperWidth, charset: Charset) => Promise<string> | string, printer: PrinterRecord): Promise<PrintOp[]> {
  const text = await compose(printer.paperWidth ?? '80mm', printer.encoding ?? 'ascii');
  return thermalOps(text, printer.cutFeedLines ?? 4);
}

/** The image-cache address of a template's logo, or none. */
export const logoUrlOf = (template: unknown): string | null =>
  (isObject(template) && typeof template.logo === 'string' && template.logo.trim() !== '' ? template.logo : null);

/** A logo on the roll: the picture exported into the print spool, centred at the paper's picture
 *  width; none when there is no logo or it cannot be exported (a missing picture never stops a receipt). */
export async function rollLogoOps(url: string | null, printer: PrinterRecord): Promise<PrintOp[]> {
  if (!url) return [];
  const exported = await commands.imagesExport({ url }).catch(() => null);
  return exported?.status === 'ok' && exported.data ? logoOps(exported.data, printer.paperWidth ?? '80mm') : [];
}

/** A logo for a page, as the data address the page draws; none when the picture is not held. */
export async function pageLogo(url: string | null): Promise<string | null> {
  if (!url) return null;
  const read = await commands.imagesGetFull({ url }).catch(() => null);
  return read?.status === 'ok' && read.data ? read.data : null;
}

export async function composeReceipt(order: OrderView, printer: PrinterRecord, variant: 'receipt' | 'bill', copy = false): Promise<PrintOp[]> {
  const [setup, loyalty] = await Promise.all([readDocumentSetup(order), variant === 'receipt' ? readLoyaltyRows(order.id, order.customerId) : []]);
  const logo = await rollLogoOps(logoUrlOf(setup.template), printer);
  const text = await rollText((paper, charset) => {
    const doc = receiptDoc(order, setup.settings, variant, variant === 'bill' ? new Date().toISOString() : null, copy, setup.ctx, null, loyalty);
    return layoutOnRoll(setup, doc, paper, charset);
  }, printer);
  return [...logo, ...withLinkQr(text, receiptLink(loyalty), printer.paperWidth ?? '80mm')];
}

export async function composeRefund(order: OrderView, refund: RefundFacts, printer: PrinterRecord): Promise<PrintOp[]> {
  const setup = await readDocumentSetup(order);
  return rollText((paper, charset) => layoutOnRoll(setup, refundDoc(order, refund, setup.settings, setup.ctx), paper, charset), printer);
}

export async function composeReturn(order: OrderView, facts: ReturnFacts, printer: PrinterRecord): Promise<PrintOp[]> {
  const setup = await readDocumentSetup(order);
  return rollText((paper, charset) => layoutOnRoll(setup, returnDoc(order, facts, setup.settings, setup.ctx), paper, charset), printer);
}

export async function thisPrintDevice(): Promise<PrintDevice> {
  const profile: unknown = await commands.getDeviceProfile().catch(() => null);
  if (!isObject(profile)) return { role: 'master', deviceId: null, training: false };
  return {
    role: typeof profile.role === 'string' ? profile.role : 'terminal',
    deviceId: typeof profile.deviceId === 'string' ? profile.deviceId : null,
    training: isObject(profile.training),
  };
}

/**
 * Prints roll text composed for the receipt printer this device drives (a reprint, a bill, a
 * slip); fails with the job's words, or "no receipt printer" when this device drives none.
 */
/** `link`: a member's link, printed as a QR code before the cut. */
export async function printOnReceiptPrinter(
  job: PrintJobName, compose: (paper: PaperWidth, charset: Charset) => Promise<string> | string, logoUrl: string | null = null, link: string | null = null,
): Promise<PrinterRecord> {
  const [config, device] = await Promise.all([loadPrintConfig(), thisPrintDevice()]);
  const printer = receiptPrinter(config, device);
  if (!printer) throw new PrintError('no_receipt_printer', '');
  const target = printTarget(printer);
  if (!target) throw new PrintError('misconfigured', printer.name);
  const text = withLinkQr(await rollText(compose, printer), link, printer.paperWidth ?? '80mm');
  const failure = await sendOps(printer, [...await rollLogoOps(logoUrl, printer), ...text]);
  if (failure !== null) throw new PrintError(job, printer.name, failure);
  return printer;
}

/** A register report on the report printer (else the receipt printer) this device drives. */
export async function printOnReportPrinter(compose: (paper: PaperWidth, charset: Charset) => Promise<string> | string): Promise<PrinterRecord> {
  const [config, device] = await Promise.all([loadPrintConfig(), thisPrintDevice()]);
  const printer = reportPrinter(config, device);
  if (!printer) throw new PrintError('no_report_printer', '');
  const target = printTarget(printer);
  if (!target) throw new PrintError('misconfigured', printer.name);
  const failure = await sendOps(printer, await rollText(compose, printer));
  if (failure !== null) throw new PrintError('report', printer.name, failure);
  return printer;
}

/** Opens the drawer for a no-sale, whatever its automatic triggers; false when no drawer is driven here. */
export async function openDrawerNoSale(): Promise<boolean> {
  const [config, device] = await Promise.all([loadPrintConfig(), thisPrintDevice()]);
  const drawer = config.drawer;
  const printer = drawer ? config.printers.find((p) => p.id === drawer.printerId) : undefined;
  const target = printer && drivesPrinter(printer.ownerDeviceId, device) ? printTarget(printer) : null;
  if (device.training || !printer || !target) return false;
  const failure = await fireDrawer(printer, signedInStaffId());
  if (failure !== null) throw new PrintError('drawer', printer.name, failure);
  await recorder(device)('drawer.record_open', { trigger: 'no_sale' });
  return true;
}

/** A receipt printed by hand, recorded as the original or a copy. */
export async function recordReceiptPrint(orderId: string, kind: 'original' | 'copy'): Promise<void> {
  await recorder(await thisPrintDevice())('receipt.record_print', { orderId, kind });
}

/** The printer of the kind this device drives, or null; reads the configuration and the profile. */
export async function printerOf(kind: 'receipt' | 'report' | 'document'): Promise<PrinterRecord | null> {
  const [config, device] = await Promise.all([loadPrintConfig(), thisPrintDevice()]);
  return kind === 'receipt' ? receiptPrinter(config, device) : kind === 'report' ? reportPrinter(config, device) : documentPrinter(config, device);
}

/** The receipt and document printers this device drives, from one reading of the configuration. */
export async function rollAndPagePrinters(): Promise<{ roll: PrinterRecord | null; page: PrinterRecord | null }> {
  const [config, device] = await Promise.all([loadPrintConfig(), thisPrintDevice()]);
  return { roll: receiptPrinter(config, device), page: documentPrinter(config, device) };
}

/** Whether this device drives a printer of the kind. */
export const drivesPrinterOf = async (kind: 'receipt' | 'report' | 'document'): Promise<boolean> => (await printerOf(kind)) !== null;
