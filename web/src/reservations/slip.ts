// A booking's slip: on this device's receipt printer, else an 80 mm PDF in Downloads.
import { plainAmount } from '../documents/roll';
import { reservationSlipText, slipFileBase, type SlipSetup } from '../documents/slips';
import type { ReservationView } from '../generated/records';
import { readDocumentSetup } from '../order/pay-settings';
import { printOrSaveSlip, type SlipOutcome } from '../printing/slips';

async function slipSetup(): Promise<SlipSetup> {
  const { settings, ctx } = await readDocumentSetup();
  const setup: SlipSetup = { headerLines: settings.headerLines ?? [], venueName: ctx.venueName, footerLines: settings.footerLines ?? [], amount: (minor) => plainAmount(minor, ctx.digits) };
  if (settings.dateFormat) setup.dateFormat = settings.dateFormat;
  if (settings.timeFormat) setup.timeFormat = settings.timeFormat;
  return setup;
}

/**
 * Prints the slip; `names` gives a claim's display name. The stored start is a wall-clock time
 * without a zone, so it is printed as it stands, in the device's own clock.
 */
export async function printBookingSlip(booking: ReservationView, names: (kind: string, id: string) => string): Promise<SlipOutcome> {
  const setup = await slipSetup();
  const slip = { fields: booking.fields, resourceNames: (booking.fields.resources ?? []).map((c) => names(c.resourceKind, c.resourceId)) };
  const printedAt = new Date().toISOString();
  return printOrSaveSlip('reservation_slip', (paperWidth) => reservationSlipText(slip, printedAt, { ...setup, paperWidth }), slipFileBase.reservation(slip));
}
