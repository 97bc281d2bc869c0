// The served tickets a cook may bring back, newest served first.
import type { Ticket } from './lanes';

export const RECALL_LIMIT = 20;

export function recallList(tickets: readonly Ticket[], station: string | null): Ticket[] {
  return tickets
    .filter((t) => t.status === 'served' && t.servedAt && (station === null || t.station === station))
    .sort((a, b) => (a.servedAt! < b.servedAt! ? 1 : a.servedAt! > b.servedAt! ? -1 : 0))
    .slice(0, RECALL_LIMIT);
}
