// How a charge says what it is worked out on, in the same words on the till and on the guest's
// display: "10% of subtotal", "2.00 × 3 guests" or "per order".
import type { OrderChargeView } from '../generated/records';
import { formatMoney } from './money';

type Translate = (key: string, values?: Record<string, unknown>) => string;

/** The charge's basis in words, or null for a basis that has none to show (a payment's fee). */
export function chargeDetail(charge: OrderChargeView, guestCount: number | null, t: Translate): string | null {
  if (charge.basis === 'percent' && charge.percentBp !== null) return t('corvanto.order.charge_percent_detail', { rate: charge.percentBp / 100 });
  if (charge.basis === 'fixed_per_guest' && charge.unitAmountMinor !== null)
    return `${formatMoney(charge.unitAmountMinor)} × ${t('corvanto.order.guests_n', { count: Math.max(1, guestCount ?? 1) })}`;
  if (charge.basis === 'fixed_per_order') return t('corvanto.order.charge_per_order_detail');
  return null;
}
