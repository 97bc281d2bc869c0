// Slips on this device's receipt printer; the ones a guest or the kitchen still needs without one
// (reservation, pre-order, production list) are saved as an 80 mm PDF in Downloads instead.
import { renderRollPdf, savePdf, type SavedPdf } from '../documents/pdf';
import { foldLaidOut, plainAmount, thermalOps, type PaperWidth } from '../documents/roll';
import { legalEntityLines, type SlipSetup } from '../documents/slips';
import type { PrintOp } from '../generated/records';
import { readDocumentSetup } from '../documents/document-setup';
import { readSetting } from '../platform/client';
import { printTarget, receiptPrinter } from './choice';
import { loadPrintConfig, type PrintConfig, type PrinterRecord } from './config';
import { PrintError } from './errors';
import { sendOps, thisPrintDevice } from './jobs';
import type { PrintDevice } from './choice';

export type SlipJob = 'reservation_slip' | 'preorder_slip' | 'preorder_production';
export type SlipOutcome = { printed: true; printer: string } | { printed: false; saved: SavedPdf };

export type SlipDeps = {
  config: () => Promise<PrintConfig>;
  device: () => Promise<PrintDevice>;
  /** Prints on a saved printer. */
  send: (printer: PrinterRecord, ops: PrintOp[]) => Promise<string | null>;
  save: (text: string, fileBase: string) => Promise<SavedPdf>;
};

const DEPS: SlipDeps = {
  config: () => loadPrintConfig(),
  device: thisPrintDevice,
  send: sendOps,
  save: async (text, fileBase) => savePdf(await renderRollPdf(text, { paperWidth: '80mm' }), fileBase),
};

/**
 * What a slip prints around its own lines, from the default receipt template: the header (else the
 * venue name) with the legal entity's lines unless the template says "never", the footer, the
 * date and time formats and the venue's zone; amounts as plain decimals in the venue's digits.
 */
export async function readSlipSetup(): Promise<SlipSetup> {
  const [{ settings, ctx, template }, legal] = await Promise.all([readDocumentSetup(), readSetting('venue.legalEntity').catch(() => null)]);
  const setup: SlipSetup = {
    headerLines: settings.headerLines ?? [],
    venueName: ctx.venueName,
    legalEntityLines: template.legalEntityLine === 'never' ? [] : legalEntityLines(legal),
    footerLines: settings.footerLines ?? [],
    amount: (minor) => plainAmount(minor, ctx.digits),
  };
  if (ctx.zone) setup.zone = ctx.zone;
  if (settings.dateFormat) setup.dateFormat = settings.dateFormat;
  if (settings.timeFormat) setup.timeFormat = settings.timeFormat;
  return setup;
}

async function slipPrinter(deps: SlipDeps): Promise<PrinterRecord | null> {
  const [config, device] = await Promise.all([deps.config(), deps.device()]);
  return receiptPrinter(config, device);
}

/** Prints the slip on the receipt printer, or saves it as a PDF when this device drives none. */
export async function printOrSaveSlip(job: SlipJob, compose: (paper: PaperWidth) => string, fileBase: string, deps: SlipDeps = DEPS): Promise<SlipOutcome> {
  const printer = await slipPrinter(deps);
  if (!printer) return { printed: false, saved: await deps.save(compose('80mm'), fileBase) };
  const target = printTarget(printer);
  if (!target) throw new PrintError('misconfigured', printer.name);
  const text = foldLaidOut(compose(printer.paperWidth ?? '80mm'), printer.encoding ?? 'ascii');
  const failure = await deps.send(printer, thermalOps(text, printer.cutFeedLines ?? 4));
  if (failure !== null) throw new PrintError(job, printer.name, failure);
  return { printed: true, printer: printer.name };
}

/** The kiosk slip: false when this device drives no receipt printer. */
export async function printKioskSlip(compose: (printer: PrinterRecord) => PrintOp[], deps: SlipDeps = DEPS): Promise<boolean> {
  const printer = await slipPrinter(deps);
  if (!printer) return false;
  const target = printTarget(printer);
  if (!target) throw new PrintError('misconfigured', printer.name);
  const failure = await deps.send(printer, compose(printer));
  if (failure !== null) throw new PrintError('kiosk_slip', printer.name, failure);
  return true;
}
