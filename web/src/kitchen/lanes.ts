// Which cards the board shows: one card per ticket and kitchen state, held tickets apart, rushed
// orders first, and a ticket's voided lines on exactly one of its cards.
import type { KdsTicketItemView, KdsTicketView } from '../generated/records';

export type Ticket = KdsTicketView;
export type Line = KdsTicketItemView;
export type Lane = 'scheduled' | 'new' | 'in_progress' | 'ready';
export const LANES: readonly Lane[] = ['scheduled', 'new', 'in_progress', 'ready'];
export const STATE_LANES: readonly Lane[] = ['new', 'in_progress', 'ready'];

export type LaneEntry = { id: string; lane: Lane; ticket: Ticket; items: Line[]; voided: Line[]; whole: boolean };

/** The state a bump moves to; none for a state without successor and for the scheduled lane. */
export function successor(state: string): 'in_progress' | 'ready' | 'served' | null {
  if (state === 'new') return 'in_progress';
  if (state === 'in_progress') return 'ready';
  if (state === 'ready') return 'served';
  return null;
}

export const cardId = (ticketId: string, lane: Lane) => `${ticketId}:${lane}`;
/** Ticket ids hold no colon; the lane follows the last one. */
export const ticketOfCard = (id: string) => id.slice(0, id.lastIndexOf(':'));

export const isVoided = (line: Line) => line.status === 'voided';
const live = (ticket: Ticket) => ticket.items.filter((line) => !isVoided(line));
const MINUTE = 60_000;

/** The minutes before `scheduledFor` that a scheduled ticket starts: its own lead, the platform's preparation time, else 15. */
export function leadMinutes(ticket: Ticket, platformPrep: number | null): number {
  return ticket.prepLeadMinutes ?? platformPrep ?? 15;
}

/** When a scheduled ticket starts, in epoch milliseconds; null for a ticket without schedule. */
export function startsAt(ticket: Ticket, platformPrep: number | null): number | null {
  if (!ticket.scheduledFor) return null;
  return Date.parse(ticket.scheduledFor) - leadMinutes(ticket, platformPrep) * MINUTE;
}

/** When a platform order should be ready: its wanted time, else its acceptance plus its prep time. */
export function readyTarget(ticket: Pick<Ticket, 'scheduledFor' | 'acceptedAt' | 'prepTimeMinutes'>): number | null {
  if (ticket.scheduledFor) return Date.parse(ticket.scheduledFor);
  if (!ticket.acceptedAt || ticket.prepTimeMinutes === null) return null;
  return Date.parse(ticket.acceptedAt) + ticket.prepTimeMinutes * MINUTE;
}

/** The platform order's target as a card shows it: the minutes left, or over once past, counted whole upwards. */
export function readyBy(ticket: Pick<Ticket, 'platform' | 'scheduledFor' | 'acceptedAt' | 'prepTimeMinutes'>, now: number): { at: number; minutes: number; over: boolean } | null {
  const at = ticket.platform ? readyTarget(ticket) : null;
  if (at === null) return null;
  return { at, minutes: Math.ceil(Math.abs(at - now) / MINUTE), over: now > at };
}

/** The leads a held platform order may be moved to, in minutes before its wanted time. */
export const LEAD_CHOICES = [10, 15, 20, 30, 45, 60, 90, 120, 180] as const;

/** The lead choices with the current one among them, ascending. */
export function leadChoices(current: number): number[] {
  return [...new Set<number>([...LEAD_CHOICES, current])].sort((a, b) => a - b);
}

export function isHeld(ticket: Ticket, now: number, platformPrep: number | null): boolean {
  const start = startsAt(ticket, platformPrep);
  return start !== null && start > now;
}

const EARLIEST: readonly Lane[] = ['new', 'in_progress', 'ready'];

/** The lane whose card carries the ticket's voided lines; null when no card would. */
function voidedLane(ticket: Ticket, held: boolean): Lane | null {
  const remaining = live(ticket);
  if (remaining.length === 0) return null;
  const lane = EARLIEST.find((state) => remaining.some((l) => l.kitchenState === state)) ?? null;
  return held && lane === 'new' ? 'scheduled' : lane;
}

// Rushed orders lead, earliest rush first; the rest keep the list's order (a stable sort).
function rushFirst(entries: LaneEntry[]): LaneEntry[] {
  return [...entries].sort((a, b) => {
    const ra = a.ticket.rushAt;
    const rb = b.ticket.rushAt;
    if (ra && rb) return ra < rb ? -1 : ra > rb ? 1 : 0;
    return ra ? -1 : rb ? 1 : 0;
  });
}

/** Every lane's cards for the tickets given (already filtered by station), in display order. */
export function buildLanes(tickets: readonly Ticket[], held: (ticket: Ticket) => boolean): Record<Lane, LaneEntry[]> {
  const lanes: Record<Lane, LaneEntry[]> = { scheduled: [], new: [], in_progress: [], ready: [] };
  for (const ticket of tickets) {
    const isHeldNow = held(ticket);
    const remaining = live(ticket);
    const voidedHere = voidedLane(ticket, isHeldNow);
    for (const lane of LANES) {
      if (lane === 'scheduled' ? !isHeldNow : lane === 'new' && isHeldNow) continue;
      const state = lane === 'scheduled' ? 'new' : lane;
      const items = remaining.filter((l) => l.kitchenState === state);
      if (items.length === 0) continue;
      lanes[lane].push({
        id: cardId(ticket.id, lane),
        lane,
        ticket,
        items,
        voided: voidedHere === lane ? ticket.items.filter(isVoided) : [],
        whole: items.length === remaining.length,
      });
    }
  }
  for (const lane of LANES) lanes[lane] = rushFirst(lanes[lane]);
  return lanes;
}

/** A ticket whose every line is voided: it belongs to the cancelled section, not to a lane. */
export const allVoided = (ticket: Ticket) => ticket.items.length > 0 && ticket.items.every(isVoided);

/** The tickets gone from the list that still had work waiting: candidates for a cancelled copy. */
export function vanishedWithWork(before: readonly Ticket[], after: readonly Ticket[]): Ticket[] {
  const still = new Set(after.map((t) => t.id));
  return before.filter(
    (t) => !still.has(t.id) && t.items.some((l) => !isVoided(l) && (l.kitchenState === 'new' || l.kitchenState === 'in_progress')),
  );
}

/** A ticket with every line marked voided. */
export const cancelledCopy = (ticket: Ticket): Ticket => ({ ...ticket, items: ticket.items.map((l) => ({ ...l, status: 'voided' })) });

/** What the order still waits for across every ticket: pieces for piece lines, one per measured line. */
export function remainingCount(tickets: readonly Ticket[], orderId: string): number {
  let count = 0;
  for (const ticket of tickets) {
    if (ticket.orderId !== orderId) continue;
    for (const line of ticket.items) {
      if (isVoided(line) || line.kitchenState === 'ready' || line.kitchenState === 'served') continue;
      count += line.measure ? 1 : line.qty;
    }
  }
  return count;
}

/** The i18n key of a card's bump button. */
export function bumpKey(lane: Lane, lines: number, orderType: string): string | null {
  const many = lines > 1;
  if (lane === 'new') return many ? 'corvanto.kds.start_all' : 'corvanto.kds.start';
  if (lane === 'in_progress') return many ? 'corvanto.kds.ready_all' : 'corvanto.kds.ready';
  if (lane === 'ready') {
    if (orderType === 'dine_in') return many ? 'corvanto.kds.served_all' : 'corvanto.kds.served';
    return many ? 'corvanto.kds.handed_over_all' : 'corvanto.kds.handed_over';
  }
  return null;
}
