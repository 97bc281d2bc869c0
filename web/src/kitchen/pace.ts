// How the last quarter or half hour went against the warning times. A ticket ready before it was
// due (its lines were held) counts as cleared and on time, with no lateness.
import type { Thresholds } from './age';
import { startDelay } from './age';
import { isVoided, type Ticket } from './lanes';

export type Pace = { cleared: number; onTime: number; slow: number; late: number; medianMin: number | null; lateNow: number };
const MINUTE = 60_000;

export function median(values: readonly number[]): number | null {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
}

export function pace(tickets: readonly Ticket[], now: number, windowMin: number, { amberMin, redMin }: Thresholds): Pace {
  const result: Pace = { cleared: 0, onTime: 0, slow: 0, late: 0, medianMin: null, lateNow: 0 };
  const lateness: number[] = [];
  for (const ticket of tickets) {
    if (ticket.scheduledFor) continue;
    const due = Date.parse(ticket.firedAt) + startDelay(ticket.items.filter((l) => !isVoided(l))) * MINUTE;
    if (ticket.readyAt) {
      const ready = Date.parse(ticket.readyAt);
      if (ready < now - windowMin * MINUTE || ready > now) continue;
      const late = Math.max(0, (ready - due) / MINUTE);
      lateness.push(late);
      result.cleared += 1;
      if (late >= redMin) result.late += 1;
      else if (late >= amberMin) result.slow += 1;
      else result.onTime += 1;
    } else if (ticket.status !== 'served' && now - due >= redMin * MINUTE) {
      result.lateNow += 1;
    }
  }
  const middle = median(lateness);
  result.medianMin = middle === null ? null : Math.round(middle);
  return result;
}
