// A booking's slip: on this device's receipt printer, else an 80 mm PDF in Downloads.
import { reservationSlipText, slipFileBase } from '../documents/slips';
import type { ReservationView } from '../generated/records';
import { printOrSaveSlip, readSlipSetup, type SlipOutcome } from '../printing/slips';

/**
 * Prints the slip; `names` gives a claim's display name. The stored start is a wall-clock time
 * without a zone, so it is printed as it stands, in the device's own clock.
 */
export async function printBookingSlip(booking: ReservationView, names: (kind: string, id: string) => string): Promise<SlipOutcome> {
  const setup = await readSlipSetup();
  delete setup.zone;
  const slip = { fields: booking.fields, resourceNames: (booking.fields.resources ?? []).map((c) => names(c.resourceKind, c.resourceId)) };
  const printedAt = new Date().toISOString();
  return printOrSaveSlip('reservation_slip', (paperWidth) => reservationSlipText(slip, printedAt, { ...setup, paperWidth }), slipFileBase.reservation(slip));
}
