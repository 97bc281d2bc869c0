// How tickets and lines are written on the kitchen's screens and the till's kitchen alerts.
import type { OrderItemModifierView } from '../generated/records';
import { tabNameShown } from '../platform/platforms';
import type { Line, Ticket } from './lanes';

export type T = (key: string, values?: Record<string, unknown>) => string;

/** A translation, or the word itself when there is none. */
export function orWord(t: T, key: string, word: string, values?: Record<string, unknown>): string {
  const text = t(key, values);
  return text === key ? word : text;
}

export const orderTypeLabel = (t: T, type: string) => orWord(t, `corvanto.kds.order_type.${type}`, type);

/** "Table 4", else the tab name, else the order type's label. */
export function placeOf(t: T, ticket: Pick<Ticket, 'tableId' | 'tabName' | 'orderType' | 'platform'>): string {
  if (ticket.tableId) return t('corvanto.table', { id: ticket.tableId });
  return ticket.tabName ? tabNameShown(ticket.tabName, ticket.platform) : orderTypeLabel(t, ticket.orderType);
}

export const reasonText = (t: T, reason: string, station: string) =>
  orWord(t, `corvanto.kds.flag_reason_${reason}`, reason, { station });

/** A course's name: the venue's names, else "Starters", "Mains", "Dessert", else "Course n". */
export function courseName(t: T, names: readonly string[] | null, course: number): string {
  const own = names?.[course - 1];
  if (own) return own;
  if (names === null && course >= 1 && course <= 3) return t(`corvanto.kds.course_names.${course}`);
  return t('corvanto.kds.course', { n: course });
}

/** "2×", or the measured amount with its unit. */
export function amountText(line: Pick<Line, 'qty' | 'qtyMilli' | 'measure'>): string {
  if (!line.measure) return `${line.qty}×`;
  return `${(line.qtyMilli / 1000).toLocaleString(undefined, { maximumFractionDigits: 3 })} ${line.measure}`;
}

export function modifierText(t: T, modifier: Pick<OrderItemModifierView, 'kind' | 'name'>): string {
  return modifier.kind === 'remove' ? `${t('corvanto.kds.no')} ${modifier.name.toUpperCase()}` : `+ ${modifier.name}`;
}
