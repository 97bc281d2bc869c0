// A new dine-in tab, take-away or delivery from the phone: a bottom sheet titled with the button's
// text that takes the customer's name and, for a delivery, where it goes.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { DeliveryAddressForm } from '../order/delivery/DeliveryAddressForm';
import { EMPTY_ADDRESS_FORM, setDeliveryOf, type AddressForm } from '../order/delivery/form';
import type { OrderType } from '../order/frame-settings';
import { openPayload } from '../order/NewOrderDialog';
import type { AfterOpen, OpenPayload } from '../order/open';
import type { Submit } from '../staff/commands';

export const NEW_ORDER_KEYS: Record<OrderType, string> = {
  dine_in: 'corvanto.handheld.new_dine_in',
  take_away: 'corvanto.handheld.new_take_away',
  delivery: 'corvanto.handheld.new_delivery',
};

export function NewOrderSheet({ type, brand, askName, busy, onOpen, onClose }: {
  type: OrderType;
  brand: string;
  askName: boolean;
  busy: boolean;
  onOpen: (payload: OpenPayload, afterOpen?: AfterOpen) => Promise<boolean>;
  onClose: () => void;
}) {
  const { t } = useT();
  const [name, setName] = useState('');
  const [address, setAddress] = useState<AddressForm>(EMPTY_ADDRESS_FORM);
  const delivery = type === 'delivery';
  // A delivery names its customer only when the venue asks for names; a tab always may.
  const takesName = !delivery || askName;
  const start = async () => {
    // An address with somewhere to go is set at once; without one the till's panel asks later.
    const withAddress: AfterOpen = (orderId: string, submit: Submit) => {
      const payload = setDeliveryOf(orderId, address, name);
      return payload ? submit('order.set_delivery', payload) : Promise.resolve(null);
    };
    if (await onOpen(openPayload(type, brand, '', takesName ? name : '', 0), delivery ? withAddress : undefined)) onClose();
  };
  const title = t(NEW_ORDER_KEYS[type]);
  return (
    <div className="handheld__sheet" role="dialog" aria-label={title}>
      <h2>{title}</h2>
      {takesName ? (
        <label className="handheld__field">
          {t('corvanto.order.customer_name_label')}
          <input
            type="text"
            value={name}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !delivery && !busy) void start();
            }}
          />
        </label>
      ) : null}
      {delivery ? <DeliveryAddressForm form={address} onChange={setAddress} /> : null}
      <div className="handheld__sheet-acts">
        <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={busy} onClick={() => void start()}>
          {busy ? t('corvanto.order.working') : t('corvanto.handheld.start_order')}
        </button>
      </div>
    </div>
  );
}
