// Label-printer jobs: each picture encoded in the printer's language and sent as its own job,
// the test label, and the question that tells which language a printer speaks.
import { drawItemLabel, type ItemLabelSpec } from '../documents/labels/item-labels';
import { askLabelLanguage, encodeLabels, pictureToDots, labelFailureText, testLabelBytes, type DotRaster, type LabelLanguage, type LabelSettings } from '../documents/labels/labels';
import { commands } from '../generated/bindings';
import type { PrinterTarget } from '../generated/records';
import { logger } from '../logger';
import { isObject } from '../platform/guards';
import { printTarget } from './choice';
import type { PrinterRecord } from './config';

/** The printer's label settings, when it is a label printer whose settings read. */
export function labelSettingsOf(printer: PrinterRecord): LabelSettings | null {
  const l = printer.label;
  if (!isObject(l)) return null;
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  const language: LabelLanguage = l.language === 'zpl' ? 'zpl' : 'tspl';
  const widthMm = num(l.widthMm), heightMm = num(l.heightMm), gapMm = num(l.gapMm), dpi = num(l.dpi);
  if (widthMm === null || heightMm === null || dpi === null) return null;
  return { language, widthMm, heightMm, gapMm: gapMm ?? 0, dpi };
}

/** Sends to a saved printer (the back end takes its id). */
export type LabelSender = (printer: PrinterRecord, bytes: number[]) => Promise<string | null>;

const failureText = (error: unknown) => (isObject(error) && typeof error.message === 'string' ? error.message : String(error));

export const sendLabelJob: LabelSender = async (printer, bytes) => {
  const sent = await commands.printLabelJob({ printerId: printer.id, bytes });
  return sent.status === 'ok' ? null : failureText(sent.error);
};

/** Prints each label as its own job, one after another; every label is checked before any is sent. */
export async function printLabelRasters(printer: PrinterRecord, labels: { raster: DotRaster; copies?: number }[], send: LabelSender = sendLabelJob): Promise<void> {
  const settings = labelSettingsOf(printer);
  if (!settings) throw new Error(`${printer.name} is not a label printer`);
  const target = printTarget(printer);
  if (!target) throw new Error(`${printer.name} has no address`);
  const jobs = labels.map((label) => encodeLabels([label], settings));
  for (const bytes of jobs) {
    const failure = await send(printer, bytes);
    if (failure !== null) {
      logger.warn(`label printer ${printer.name}: ${failure}`).catch(() => undefined);
      throw new Error(labelFailureText(printer.name, failure));
    }
  }
}

/** Pictures (PNG) drawn elsewhere, a price or shelf label, printed one job each. */
export async function printLabelPictures(printer: PrinterRecord, pictures: { png: Uint8Array; copies?: number }[], send: LabelSender = sendLabelJob): Promise<void> {
  if (!labelSettingsOf(printer)) throw new Error(`${printer.name} is not a label printer`);
  const labels = await Promise.all(pictures.map(async (p) => ({ raster: await pictureToDots(p.png), ...(p.copies === undefined ? {} : { copies: p.copies }) })));
  await printLabelRasters(printer, labels, send);
}

export async function printTestLabel(printer: PrinterRecord, send: LabelSender = sendLabelJob): Promise<void> {
  const settings = labelSettingsOf(printer);
  if (!settings) throw new Error(`${printer.name} is not a label printer`);
  const target = printTarget(printer);
  if (!target) throw new Error(`${printer.name} has no address`);
  const failure = await send(printer, testLabelBytes(settings));
  if (failure !== null) {
    logger.warn(`label printer ${printer.name}: ${failure}`).catch(() => undefined);
    throw new Error(labelFailureText(printer.name, failure));
  }
}

/**
 * Which language the printer answers; none for either it does not answer. A saved printer is
 * named by its id; a printer not saved yet by its target, which only someone who may change the
 * hardware settings may try.
 */
export async function askPrinterLanguage(which: { printerId: string } | { target: PrinterTarget }) {
  // A question the back end refused (a printer on this computer not saved yet, nobody who may
  // change the hardware) is said as it is, not as silence.
  const refusal: { text: string | null } = { text: null };
  const answer = await askLabelLanguage(async (payload, timeoutMs) => {
    const read = await commands.queryPrinter({ ...which, payload, timeoutMs });
    if (read.status === 'ok') return read.data;
    const failure: unknown = read.error;
    const rejection = isObject(failure) ? failure.rejection : null;
    if (isObject(rejection) && typeof rejection.message === 'string') refusal.text = rejection.message;
    return null;
  });
  if (refusal.text !== null) throw new Error(refusal.text);
  return answer;
}

/** Draws and prints item labels on a label printer; null when it took them, else why not. */
export async function printItemLabels(printer: PrinterRecord, specs: ItemLabelSpec[]): Promise<string | null> {
  try {
    const settings = labelSettingsOf(printer);
    if (!settings) return `${printer.name} is not a label printer`;
    await printLabelRasters(printer, specs.map((spec) => ({ raster: drawItemLabel(spec, settings) })));
    return null;
  } catch (failure) {
    return failure instanceof Error ? failure.message : String(failure);
  }
}
