// Page documents on this device's document printer: a PDF sent to its print queue (the system's
// default one when it names none) on the sheet it is set to.
import { pageDocOf, pageLayoutOf, renderPageDoc, renderTablePage, SHEETS, sheetOf, type PageDoc, type PayeeAccount, type Sheet, type TablePage } from '../documents/page';
import { orderLabel } from '../format/order-label';
import type { CheckView, LegalEntityDoc, OrderView } from '../generated/records';
import { readSetting, readSettingOrNull } from '../platform/client';
import { readDocumentSetup, setupAmounts } from '../documents/document-setup';
import { toBase64 } from '../base64';
import { commands } from '../generated/bindings';
import { settingsFailureLine } from '../platform/failure-text';
import { documentPrinter } from './choice';
import { loadPrintConfig, type PrinterRecord } from './config';
import { PrintError } from './errors';
import { readLoyaltyRows } from '../documents/loyalty-rows';
import { logoUrlOf, pageLogo, thisPrintDevice } from './jobs';

export type DocumentSender = typeof commands.printDocument;

export async function printPdf(printer: PrinterRecord, bytes: Uint8Array, sheet: Sheet, title: string, send: DocumentSender = commands.printDocument): Promise<void> {
  if (printer.transport !== 'document') throw new PrintError('not_document_printer', printer.name);
  const queue = printer.address?.trim();
  const sent = await send({ ...(queue ? { queue } : {}), base64: toBase64(bytes), title, media: SHEETS[sheet].media });
  if (sent.status !== 'ok') throw new PrintError('document', printer.name, settingsFailureLine(sent.error));
}

/** Prints a table page on this device's document printer; false when it drives none. */
export async function printTablePage(page: Omit<TablePage, 'sheet'>, title: string): Promise<boolean> {
  const [config, device, country] = await Promise.all([loadPrintConfig(), thisPrintDevice(), readSettingOrNull('venue.country')]);
  const printer = documentPrinter(config, device);
  if (!printer) return false;
  const sheet = sheetOf(printer.sheet, country);
  await printPdf(printer, await renderTablePage({ ...page, sheet }), sheet, title);
  return true;
}

/** The legal entity's bank accounts as a bill's payment block prints them; those without an account number left out. */
export function payeeAccountsOf(entity: LegalEntityDoc | null | undefined): PayeeAccount[] {
  return (entity?.paymentAccounts ?? []).flatMap((a) => {
    if (!a.account) return [];
    const out: PayeeAccount = { id: a.id, account: a.account };
    for (const key of ['label', 'bankName', 'currency', 'extra'] as const) {
      const value = a[key];
      if (value) out[key] = value;
    }
    return [out];
  });
}

export type PageCheck = { check: CheckView; n: number; of: number };

/** An order's receipt or bill (or one check's) as a page of its template (or of the profile asked for), on the printer's sheet or the country's. */
export async function orderPageDoc(order: OrderView, variant: 'receipt' | 'bill', copy: boolean, check: PageCheck | null, printerSheet?: string, profileId?: string | null): Promise<PageDoc> {
  const customerId = check?.check.customerId ?? order.customerId;
  const [setup, legal, country, loyalty] = await Promise.all([
    readDocumentSetup(order, profileId), readSetting('venue.legalEntity').catch(() => null), readSettingOrNull('venue.country'),
    variant === 'receipt' ? readLoyaltyRows(order.id, customerId) : [],
  ]);
  const logo = await pageLogo(logoUrlOf(setup.template));
  const sheet = sheetOf(printerSheet, country);
  const format = setupAmounts(setup);
  const payee = { name: legal?.name || setup.ctx.venueName, accounts: payeeAccountsOf(legal) };
  return pageDocOf({
    order, variant, copy, settings: setup.settings, ctx: setup.ctx, layout: pageLayoutOf(setup.template.pageLayout), sheet, format,
    stamp: variant === 'bill' || check ? new Date().toISOString() : null, payee, logo, check, loyalty,
  });
}

/** The same page as a PDF. */
export async function orderPagePdf(order: OrderView, variant: 'receipt' | 'bill', copy: boolean, check: PageCheck | null, printerSheet?: string, profileId?: string | null): Promise<{ bytes: Uint8Array; sheet: Sheet }> {
  const doc = await orderPageDoc(order, variant, copy, check, printerSheet, profileId);
  return { bytes: await renderPageDoc(doc), sheet: doc.sheet };
}

export async function printOrderPage(order: OrderView, printer: PrinterRecord, variant: 'receipt' | 'bill', copy = false, check: PageCheck | null = null, profileId?: string | null): Promise<string | null> {
  try {
    const { bytes, sheet } = await orderPagePdf(order, variant, copy, check, printer.sheet, profileId);
    await printPdf(printer, bytes, sheet, `Corvanto ${variant} ${orderLabel(order)}`);
    return null;
  } catch (failure) {
    return failure instanceof Error ? failure.message : String(failure);
  }
}

/** Prints an order's receipt or bill as a page on this device's document printer, by hand; the printer's name, or fails with the words to show. */
export async function printOrderPageHere(order: OrderView, variant: 'receipt' | 'bill', copy: boolean, check: PageCheck | null = null, profileId?: string | null): Promise<string> {
  const [config, device] = await Promise.all([loadPrintConfig(), thisPrintDevice()]);
  const printer = documentPrinter(config, device);
  if (!printer) throw new PrintError('no_document_printer', '');
  const failure = await printOrderPage(order, printer, variant, copy, check, profileId);
  if (failure !== null) throw new PrintError(variant, printer.name, failure);
  return printer.name;
}
