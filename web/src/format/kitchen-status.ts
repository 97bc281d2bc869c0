// What the till says about a line's progress in the kitchen, and in which tone. The texts are
// translation keys with their values; the 10 s tick of the panel feeds `now`.
import type { OrderItemView } from '../generated/records';

export type Tone = 'muted' | 'warning' | 'information' | 'success';
export type KitchenStatus = { key: string; values?: Record<string, number>; tone: Tone; icon?: 'warning' };
export type KitchenLine = Pick<OrderItemView, 'status' | 'kitchenState' | 'firedAt' | 'ticketPrintFailed'>;

/** A duration's key form: minutes under an hour, hours (and minutes) under a day, then days. */
export function durationForm(base: string, minutes: number): { key: string; values: Record<string, number> } {
  if (minutes < 60) return { key: base, values: { count: minutes } };
  if (minutes < 1440) {
    const hours = Math.floor(minutes / 60);
    const mins = minutes % 60;
    return mins === 0 ? { key: `${base}_hours`, values: { hours } } : { key: `${base}_hours_minutes`, values: { hours, mins } };
  }
  return { key: `${base}_days`, values: { days: Math.floor(minutes / 1440) } };
}

function minutesSince(iso: string, now: number): number | null {
  const at = Date.parse(iso);
  return Number.isNaN(at) ? null : Math.max(0, Math.floor((now - at) / 60_000));
}

export function kitchenStatus(line: KitchenLine, now: number): KitchenStatus {
  if (line.status !== 'fired') return { key: `corvanto.status.${line.status}`, tone: 'muted' };
  const state = line.kitchenState;
  if (line.ticketPrintFailed && (state === null || state === 'new')) {
    return { key: 'corvanto.printing.kitchen_not_printed', tone: 'warning', icon: 'warning' };
  }
  const since = line.firedAt === null ? null : minutesSince(line.firedAt, now);
  if (state === 'in_progress') {
    if (since === null || since < 1) return { key: 'corvanto.order.kitchen_cooking', tone: 'information' };
    return { ...durationForm('corvanto.order.kitchen_cooking_ago', since), tone: 'information' };
  }
  if (state === 'ready') return { key: 'corvanto.order.kitchen_ready', tone: 'success' };
  if (state === 'served') return { key: 'corvanto.order.kitchen_served', tone: 'muted' };
  if (since === null) return { key: 'corvanto.status.fired', tone: 'warning' };
  if (since < 1) return { key: 'corvanto.order.fired_just_now', tone: 'warning' };
  return { ...durationForm('corvanto.order.fired_ago', since), tone: 'warning' };
}
