// The kitchen's open calls as the till shows them: every flag of every ticket, oldest first, and
// the words for the dialog and the desktop alert.
import type { KdsTicketFlagView } from '../../generated/records';
import { stationName, type Station } from '../../venue/stations';
import type { Ticket } from '../lanes';
import { placeOf, reasonText, type T } from '../text';

export type Call = { ticket: Ticket; flag: KdsTicketFlagView };

export function openCalls(tickets: readonly Ticket[]): Call[] {
  return tickets
    .flatMap((ticket) => ticket.flags.map((flag) => ({ ticket, flag })))
    .sort((a, b) => (a.flag.raisedAt < b.flag.raisedAt ? -1 : a.flag.raisedAt > b.flag.raisedAt ? 1 : 0));
}

export function callsTitle(t: T, calls: readonly Call[], stations: readonly Station[]): string {
  const names = new Set(calls.map((c) => c.ticket.station));
  const first = stationName(stations, calls[0]?.ticket.station ?? '');
  if (calls.length === 1) return t('corvanto.kds.flag_alert_title', { station: first });
  if (names.size === 1) return t('corvanto.kds.flag_alert_title_many_one_station', { count: calls.length, station: first });
  return t('corvanto.kds.flag_alert_title_many', { count: calls.length });
}

/** "#12 Table 4", or just the place without a number. */
export const callHeading = (t: T, ticket: Ticket) =>
  ticket.orderNumber !== null ? `#${ticket.orderNumber} ${placeOf(t, ticket)}` : placeOf(t, ticket);

export const callReason = (t: T, call: Call, stations: readonly Station[]) =>
  reasonText(t, call.flag.reason, stationName(stations, call.ticket.station));

/** The flagged lines of the ticket as "2× Soup, 1× Bread"; empty when the flag names none of them. */
export function callDishes(call: Call): string {
  const named = call.flag.orderItemIds ?? [];
  return call.ticket.items
    .filter((l) => named.includes(l.orderItemId))
    .map((l) => `${l.qty}× ${l.name}`)
    .join(', ');
}
