// The delivery panel at the top of the till's side panel for a delivery the venue makes itself:
// where it goes, who to call, where it stands, and the steps that move it on. It reads the order's
// delivery record again whenever the order changes and after each of its own steps.
import { useCallback, useEffect, useId, useRef, useState } from 'react';

import { addressLines, addressPartsOf, type AddressWords } from '../../documents/delivery-lines';
import { formatTimeOnly } from '../../format/dates';
import { commands } from '../../generated/bindings';
import type { OrderDeliveryView, OrderView, StaffView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { onAnyEvent } from '../../platform/client';
import type { Submit } from '../../staff/commands';
import { TillDialog } from '../../ui/Dialog';
import { BagSlipDialog } from './BagSlipDialog';
import { CourierBooking } from './CourierBooking';
import { CourierBox } from './CourierBox';
import { DeliveryAddressForm } from './DeliveryAddressForm';
import { deliveryButtons, formOf, setDeliveryOf, trackingOf, type AddressForm } from './form';
import { ParcelLabelDialog } from './ParcelLabelDialog';
import './delivery.css';
import { isolateLtr } from '../../i18n/i18n';

type Dialog = 'address' | 'send' | 'tracking' | 'slip' | 'label' | null;

/** The address words of the screen's language. */
export function useAddressWords(): AddressWords {
  const { t } = useT();
  return {
    apt: (value) => t('corvanto.delivery.line_apt', { value }),
    floor: (value) => t('corvanto.delivery.line_floor', { value }),
    entrance: (value) => t('corvanto.delivery.line_entrance', { value }),
    building: (value) => t('corvanto.delivery.line_building', { value }),
    doorCode: (value) => t('corvanto.delivery.line_door_code', { value }),
    instructions: (value) => t('corvanto.delivery.line_instructions', { value }),
    noContact: t('corvanto.delivery.line_no_contact'),
  };
}

export async function readDelivery(orderId: string): Promise<OrderDeliveryView | null> {
  const read = await commands.orderDeliveryGet({ orderId }).catch(() => null);
  return read && read.status === 'ok' ? read.data : null;
}

/** The order's delivery record, read again on every event of the order and on demand. */
export function useDelivery(order: OrderView): [OrderDeliveryView | null, () => Promise<OrderDeliveryView | null>] {
  const [delivery, setDelivery] = useState<OrderDeliveryView | null>(null);
  const asked = useRef(0);
  const reread = useCallback(async () => {
    // Reads overlap when events come close together: only the latest one's answer is shown.
    const mine = (asked.current += 1);
    const read = await readDelivery(order.id);
    if (mine === asked.current) setDelivery(read);
    return read;
  }, [order.id]);
  useEffect(() => {
    void reread();
  }, [reread]);
  // At the event itself, beside the till's read of the order rather than after it: the panel is
  // repainted with the order, not one read later.
  useEffect(() => onAnyEvent((event) => {
    if (event === null || event.orderId === order.id) void reread();
  }), [order.id, reread]);
  return [delivery, reread];
}

/** The address, the guest and where the delivery stands, as the panel and the order detail show them. */
export function DeliverySummary({ delivery }: { delivery: OrderDeliveryView | null }) {
  const { t } = useT();
  const words = useAddressWords();
  const parts = addressPartsOf(delivery?.address);
  const lines = parts ? addressLines(parts, words) : [];
  const guest = [delivery?.contactName, delivery?.contactPhone].filter((v): v is string => !!v && v.trim() !== '').join(' · ');
  let state: string | null = null;
  if (delivery?.deliveredAt) state = t('corvanto.delivery.delivered_at', { time: formatTimeOnly(delivery.deliveredAt) });
  else if (delivery?.dispatchedAt) {
    const who = delivery.driverName ?? delivery.carrierName;
    const time = formatTimeOnly(delivery.dispatchedAt);
    state = who ? t('corvanto.delivery.out_since_with', { time, who }) : t('corvanto.delivery.out_since', { time });
  }
  return (
    <>
      {lines.length > 0 ? (
        <div className="delivery-panel__address">
          <strong>{lines[0]}</strong>
          {lines.length > 1 ? <span>{lines.slice(1).join(' · ')}</span> : null}
        </div>
      ) : (
        <p className="delivery-panel__none">{t('corvanto.delivery.no_address')}</p>
      )}
      {guest ? <p className="delivery-panel__guest">{guest}</p> : null}
      {state ? <p className="delivery-panel__state">{state}</p> : null}
      {delivery?.trackingNumber ? <p className="delivery-panel__state">{t('corvanto.delivery.tracking_line', { number: isolateLtr(delivery.trackingNumber) })}</p> : null}
      <CourierBox courier={delivery?.courier ?? null} />
    </>
  );
}

export function DeliveryPanel({ order, submit }: { order: OrderView; submit: Submit }) {
  const { t } = useT();
  const [delivery, reread] = useDelivery(order);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [working, setWorking] = useState(false);
  const buttons = deliveryButtons(delivery, order.status === 'open');
  const close = useCallback(() => setDialog(null), []);

  /** One of the panel's steps; true when the master took it. */
  const step = useCallback(async (task: () => Promise<unknown>): Promise<boolean> => {
    setWorking(true);
    try {
      const done = (await task()) !== null;
      await reread();
      return done;
    } finally {
      setWorking(false);
    }
  }, [reread]);

  const button = (shown: boolean, label: string, onClick: () => void) =>
    shown ? (
      <button type="button" className="till-button till-button--outline" disabled={working} onClick={onClick}>
        {t(label)}
      </button>
    ) : null;

  return (
    <section className="delivery-panel" aria-label={t('corvanto.delivery.panel')}>
      <DeliverySummary delivery={delivery} />
      <div className="delivery-panel__buttons">
        <CourierBooking order={order} delivery={delivery} submit={submit} reread={reread} />
        {button(buttons.address, delivery?.address ? 'corvanto.delivery.edit_address' : 'corvanto.delivery.add_address', () => setDialog('address'))}
        {button(buttons.sendOut, 'corvanto.delivery.send_out', () => setDialog('send'))}
        {button(buttons.delivered, 'corvanto.delivery.mark_delivered', () => void step(() => submit('order.mark_delivered', { orderId: order.id })))}
        {button(buttons.tracking, 'corvanto.delivery.tracking', () => setDialog('tracking'))}
        {button(buttons.slip, 'corvanto.delivery.slip', () => setDialog('slip'))}
        {button(buttons.slip, 'corvanto.delivery.parcel_label', () => setDialog('label'))}
      </div>
      {dialog === 'address' ? <AddressDialog order={order} delivery={delivery} onSave={(payload) => step(() => submit('order.set_delivery', payload))} onClose={close} /> : null}
      {dialog === 'send' ? <SendOutDialog onSend={(payload) => step(() => submit('order.dispatch', { orderId: order.id, ...payload }))} onClose={close} /> : null}
      {dialog === 'tracking' ? (
        <TrackingDialog delivery={delivery} onSave={(payload) => step(() => submit('order.set_tracking', { orderId: order.id, ...payload }))} onClose={close} />
      ) : null}
      {dialog === 'slip' ? <BagSlipDialog orderId={order.id} onClose={close} /> : null}
      {dialog === 'label' && delivery ? <ParcelLabelDialog order={order} delivery={delivery} onClose={close} /> : null}
    </section>
  );
}

function SaveFooter({ onClose, busy, disabled, label, onSave }: { onClose: () => void; busy: boolean; disabled: boolean; label: string; onSave: () => void }) {
  const { t } = useT();
  return (
    <>
      <button type="button" className="till-button till-button--outline" onClick={onClose}>
        {t('common.cancel')}
      </button>
      <button type="button" className="till-button till-button--primary" disabled={busy || disabled} onClick={onSave}>
        {busy ? t('corvanto.order.working') : t(label)}
      </button>
    </>
  );
}

/** Runs a dialog's save, closing the dialog when the master took it. */
function useSave(onSave: () => Promise<boolean>, onClose: () => void): [boolean, () => void] {
  const [busy, setBusy] = useState(false);
  const save = () => {
    setBusy(true);
    void onSave().then((done) => {
      setBusy(false);
      if (done) onClose();
    });
  };
  return [busy, save];
}

function AddressDialog({ order, delivery, onSave, onClose }: {
  order: OrderView;
  delivery: OrderDeliveryView | null;
  onSave: (payload: NonNullable<ReturnType<typeof setDeliveryOf>>) => Promise<boolean>;
  onClose: () => void;
}) {
  const { t } = useT();
  const [form, setForm] = useState<AddressForm>(() => formOf(delivery?.address, delivery?.contactPhone));
  // Without an address of its own, the order starts from its customer's last delivery.
  const customerId = delivery?.customerId ?? order.customerId;
  const [started] = useState(() => !delivery?.address && customerId);
  useEffect(() => {
    if (!started || !customerId) return;
    let live = true;
    void commands.lastDeliveryAddress({ customerId }).then((read) => {
      if (live && read.status === 'ok' && read.data) setForm((shown) => ({ ...formOf(read.data, shown.phone || null), phone: shown.phone }));
    }, () => undefined);
    return () => {
      live = false;
    };
  }, [started, customerId]);
  const payload = setDeliveryOf(order.id, form, delivery?.contactName);
  const [busy, save] = useSave(() => (payload ? onSave(payload) : Promise.resolve(false)), onClose);
  return (
    <TillDialog title={t('corvanto.delivery.address_title')} onClose={onClose} footer={<SaveFooter onClose={onClose} busy={busy} disabled={payload === null} label="corvanto.delivery.save" onSave={save} />}>
      <DeliveryAddressForm form={form} onChange={setForm} />
    </TillDialog>
  );
}

function TrackingFields({ carrier, tracking, onCarrier, onTracking }: { carrier: string; tracking: string; onCarrier: (v: string) => void; onTracking: (v: string) => void }) {
  const { t } = useT();
  return (
    <>
      <label className="delivery-form__field">
        {t('corvanto.delivery.carrier')}
        <input type="text" value={carrier} onChange={(event) => onCarrier(event.target.value)} />
      </label>
      <label className="delivery-form__field">
        {t('corvanto.delivery.tracking_number')}
        <input type="text" value={tracking} onChange={(event) => onTracking(event.target.value)} />
      </label>
      <p className="till__hint">{t('corvanto.delivery.tracking_hint')}</p>
    </>
  );
}

type DispatchChoice = { driverStaffId?: string; carrierName?: string; trackingNumber?: string };

function SendOutDialog({ onSend, onClose }: { onSend: (payload: DispatchChoice) => Promise<boolean>; onClose: () => void }) {
  const { t } = useT();
  const [by, setBy] = useState<'driver' | 'carrier'>('driver');
  const [staff, setStaff] = useState<StaffView[]>([]);
  const [driver, setDriver] = useState('');
  const [carrier, setCarrier] = useState('');
  const [tracking, setTracking] = useState('');
  const driverId = useId();
  useEffect(() => {
    let live = true;
    void commands.getStaff().then((read) => {
      if (live && read.status === 'ok') setStaff(read.data.filter((member) => member.active));
    }, () => undefined);
    return () => {
      live = false;
    };
  }, []);
  const payload: DispatchChoice = by === 'driver' ? (driver ? { driverStaffId: driver } : {}) : trackingOf(carrier, tracking);
  const [busy, save] = useSave(() => onSend(payload), onClose);
  return (
    <TillDialog title={t('corvanto.delivery.send_title')} onClose={onClose} footer={<SaveFooter onClose={onClose} busy={busy} disabled={false} label="corvanto.delivery.send" onSave={save} />}>
      <div className="new-order__types" role="group" aria-label={t('corvanto.delivery.who')}>
        <button type="button" className="till-button till-button--outline" aria-pressed={by === 'driver'} onClick={() => setBy('driver')}>
          {t('corvanto.delivery.our_driver')}
        </button>
        <button type="button" className="till-button till-button--outline" aria-pressed={by === 'carrier'} onClick={() => setBy('carrier')}>
          {t('corvanto.delivery.a_carrier')}
        </button>
      </div>
      {by === 'driver' ? (
        <div className="delivery-form__field">
          <label htmlFor={driverId}>{t('corvanto.delivery.driver')}</label>
          <select id={driverId} value={driver} onChange={(event) => setDriver(event.target.value)}>
            <option value="">{t('corvanto.delivery.no_driver')}</option>
            {staff.map((member) => (
              <option key={member.id} value={member.id}>
                {member.name}
              </option>
            ))}
          </select>
        </div>
      ) : (
        <TrackingFields carrier={carrier} tracking={tracking} onCarrier={setCarrier} onTracking={setTracking} />
      )}
    </TillDialog>
  );
}

function TrackingDialog({ delivery, onSave, onClose }: {
  delivery: OrderDeliveryView | null;
  onSave: (payload: { carrierName?: string; trackingNumber?: string }) => Promise<boolean>;
  onClose: () => void;
}) {
  const { t } = useT();
  const [carrier, setCarrier] = useState(delivery?.carrierName ?? '');
  const [tracking, setTracking] = useState(delivery?.trackingNumber ?? '');
  const [busy, save] = useSave(() => onSave(trackingOf(carrier, tracking)), onClose);
  return (
    <TillDialog title={t('corvanto.delivery.tracking_title')} onClose={onClose} footer={<SaveFooter onClose={onClose} busy={busy} disabled={false} label="corvanto.delivery.save" onSave={save} />}>
      <TrackingFields carrier={carrier} tracking={tracking} onCarrier={setCarrier} onTracking={setTracking} />
    </TillDialog>
  );
}
