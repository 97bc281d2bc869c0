// A courier booked for the order, on every device: who, where it stands, its fee and a refusal's
// reason. Booking and cancelling are the master's, beside it in the delivery panel.
import { useEffect, useState } from 'react';

import { formatMoneyIn } from '../../format/money';
import type { OrderCourierView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { courierUnanswered } from './form';

const REASONS = new Set(['outside_delivery_area', 'provider_closed', 'invalid_address', 'quote_not_binding', 'quote_expired', 'recipient_phone_invalid', 'already_booked', 'not_configured']);
const TICK_MS = 60_000;

const PROVIDER_NAMES: ReadonlyMap<string, string> = new Map([['wolt-drive', 'Wolt Drive']]);

/** A provider by its name where it is known, else by its id. */
export const providerName = (id: string, names: ReadonlyMap<string, string> = PROVIDER_NAMES): string => names.get(id) ?? id;

function tone(c: OrderCourierView, unanswered: boolean): string {
  if (unanswered) return 'warning';
  if (c.status === 'refused' || c.status === 'not_delivered') return 'danger';
  if (c.status === 'delivered') return 'success';
  return 'info';
}

export function CourierBox({ courier }: { courier: OrderCourierView | null }) {
  const { t } = useT();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), TICK_MS);
    return () => window.clearInterval(timer);
  }, []);
  if (!courier) return null;
  const unanswered = courierUnanswered(courier, now);
  const ended = courier.status === 'cancelled' || courier.status === 'refused';
  const status = unanswered ? t('corvanto.delivery.courier_unanswered') : t(`corvanto.delivery.courier_status_${courier.status}`, { defaultValue: courier.status });
  return (
    <div className="courier-box" aria-label={t('corvanto.delivery.courier')}>
      <strong>{providerName(courier.provider)}</strong>
      <span className={`badge badge--${tone(courier, unanswered)}`}>{status}</span>
      {courier.feeMinor !== null && courier.feeCurrency && !ended ? (
        <span>{t('corvanto.delivery.courier_fee', { fee: formatMoneyIn(courier.feeMinor, courier.feeCurrency) })}</span>
      ) : null}
      {courier.status === 'refused' ? (
        <p className="courier-box__reason">
          {courier.reason && REASONS.has(courier.reason) ? t(`corvanto.delivery.courier_refused_${courier.reason}`) : t('corvanto.delivery.courier_refused_other')}
        </p>
      ) : null}
    </div>
  );
}
