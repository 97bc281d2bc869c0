// Booking and cancelling a courier from the delivery panel, on a master whose order bridge offers
// courier providers: a quote at once, the guest's name and a phone with its country code, then the
// booking recorded on the order ("order.courier_book") before the bridge is asked.
import { useEffect, useId, useState } from 'react';

import { formatMoneyIn } from '../../format/money';
import type { OrderDeliveryView, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { courierLink } from '../../intake/couriers';
import type { Quote } from '../../intake/records';
import { failureMessage } from '../../intake/errors';
import type { Submit } from '../../staff/commands';
import { showToast } from '../../platform/toasts';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { TillDialog } from '../../ui/Dialog';
import { providerName } from './CourierBox';
import { callablePhone, courierActive, courierOffer, courierQuoteRequest } from './form';

type Props = { order: OrderView; delivery: OrderDeliveryView | null; submit: Submit; reread: () => Promise<OrderDeliveryView | null> };

/** The bridge's providers while the intake runs here; none elsewhere. */
function useProviders(): string[] {
  const [providers, setProviders] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    void courierLink()?.providers().then((p) => live && setProviders(p), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  return providers;
}

export function CourierBooking({ order, delivery, submit, reread }: Props) {
  const { t } = useT();
  const providers = useProviders();
  const [booking, setBooking] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 60_000);
    return () => window.clearInterval(timer);
  }, []);
  const offer = courierOffer(order, delivery, providers, now);
  const courier = delivery?.courier ?? null;
  const cancellable = providers.length > 0 && courier !== null && courierActive(courier) && !!courier.providerRef;
  const cancelCourier = async () => {
    try {
      const found = await courierLink()?.cancel(order.id);
      if (!found) throw new Error(t('corvanto.delivery.courier_refused_other'));
    } catch (failure) {
      showToast({ tone: 'error', title: t('corvanto.delivery.courier_not_cancelled'), detail: failureMessage(failure) });
    }
    await reread();
  };
  return (
    <>
      {offer === 'unpaid' ? <p className="delivery-panel__state">{t('corvanto.delivery.courier_unpaid')}</p> : null}
      {offer === 'book' ? (
        <button type="button" className="till-button till-button--outline" onClick={() => setBooking(true)}>{t('corvanto.delivery.courier_book')}</button>
      ) : null}
      {cancellable ? (
        <ConfirmButton confirmLabel={t('corvanto.delivery.courier_cancel_confirm')} onConfirm={() => void cancelCourier()}>
          {t('corvanto.delivery.courier_cancel')}
        </ConfirmButton>
      ) : null}
      {booking && delivery && providers[0] ? (
        <BookDialog order={order} delivery={delivery} provider={providers[0]} submit={submit} reread={reread} onClose={() => setBooking(false)} />
      ) : null}
    </>
  );
}

function BookDialog({ order, delivery, provider, submit, reread, onClose }: Props & { delivery: OrderDeliveryView; provider: string; onClose: () => void }) {
  const { t } = useT();
  const nameId = useId();
  const phoneId = useId();
  const [quote, setQuote] = useState<Quote | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [name, setName] = useState(delivery.contactName ?? '');
  const [phone, setPhone] = useState(delivery.contactPhone ?? '');
  const [working, setWorking] = useState(false);
  const request = courierQuoteRequest(order.orderNumber, delivery);

  useEffect(() => {
    if (!request) return;
    void courierLink()?.quote(provider, request).then(setQuote, (failure: unknown) => setRefusal(failureMessage(failure)));
    // The quote is asked once, when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [provider]);

  const refused = (reason: string) => showToast({ tone: 'error', title: t('corvanto.delivery.courier_not_booked'), detail: reason });
  const book = async () => {
    if (!request || !quote) return;
    setWorking(true);
    try {
      let record = delivery;
      if (name.trim() !== (delivery.contactName ?? '') || phone.trim() !== (delivery.contactPhone ?? '')) {
        const saved = await submit('order.set_delivery', {
          orderId: order.id, address: delivery.address, ...(name.trim() ? { contactName: name.trim() } : {}), ...(phone.trim() ? { contactPhone: phone.trim() } : {}),
        });
        if (saved === null) return;
        record = (await reread()) ?? delivery;
      }
      if (!callablePhone(record.contactPhone ?? '')) return refused(t('corvanto.delivery.courier_phone_needs_code'));
      if ((await submit('order.courier_book', { orderId: order.id, provider })) === null) return;
      const outcome = await courierLink()?.book(provider, {
        ...request, posRef: order.id, ...(order.orderNumber !== null ? { orderNumber: String(order.orderNumber) } : {}),
        recipient: { ...(record.contactName ? { name: record.contactName } : {}), ...(record.contactPhone ? { phone: record.contactPhone } : {}) },
        ...(quote.quoteRef ? { quote: { ref: quote.quoteRef, ...(quote.dropoffPin ? { dropoffPin: quote.dropoffPin } : {}) } } : {}),
      });
      if (!outcome) return refused(t('corvanto.delivery.courier_refused_not_configured'));
      if (outcome.kind === 'refused') return refused(outcome.message || outcome.reason);
      showToast({ tone: outcome.kind === 'booked' ? 'success' : 'info', title: t(outcome.kind === 'booked' ? 'corvanto.delivery.courier_booked' : 'corvanto.delivery.courier_pending') });
      onClose();
    } finally {
      setWorking(false);
      await reread();
    }
  };

  const ready = quote !== null && name.trim() !== '' && callablePhone(phone) && !working;
  return (
    <TillDialog title={t('corvanto.delivery.courier_book_title', { provider: providerName(provider) })} onClose={onClose} cancel
      footer={<button type="button" className="till-button till-button--primary" disabled={!ready} onClick={() => void book()}>{working ? t('common.working') : t('corvanto.delivery.courier_book')}</button>}>
      {refusal ? <p role="alert">{refusal}</p> : quote === null ? <p>{t('corvanto.delivery.courier_asking')}</p> : (
        <div className="courier-quote">
          <p>{quote.fee ? t('corvanto.delivery.courier_quote_fee', { fee: formatMoneyIn(quote.fee.amountMinor, quote.fee.currency) }) : t('corvanto.delivery.courier_no_fee')}</p>
          {quote.dropoffEtaMinutes ?? quote.pickupEtaMinutes ? <p>{t('corvanto.delivery.courier_eta', { minutes: quote.dropoffEtaMinutes ?? quote.pickupEtaMinutes })}</p> : null}
          {quote.dropoffFormatted ? <p>{quote.dropoffFormatted}</p> : null}
          <p>{t('corvanto.delivery.courier_charged')}</p>
        </div>
      )}
      <label htmlFor={nameId}>{t('corvanto.delivery.courier_name')}</label>
      <input id={nameId} className="till-input" value={name} onChange={(e) => setName(e.target.value)} />
      <label htmlFor={phoneId}>{t('corvanto.delivery.courier_phone')}</label>
      <input id={phoneId} className="till-input" type="tel" value={phone} aria-describedby={`${phoneId}-hint`} onChange={(e) => setPhone(e.target.value)} />
      <p id={`${phoneId}-hint`} className="delivery-panel__hint">{t('corvanto.delivery.courier_phone_hint')}</p>
    </TillDialog>
  );
}
