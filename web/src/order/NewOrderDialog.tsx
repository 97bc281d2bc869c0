// Opening an order when the venue wants to be asked: the type, a name for the tab, the number
// of guests and, for a delivery, where it goes. A tap on a guest count opens the order at once.
import { useId, useState } from 'react';

import { TablePickerDialog } from './TablePickerDialog';
import { useT } from '../i18n/react';
import { useVenueSettings } from '../platform/venue-settings';
import { currentOrderStore } from '../platform/current-order';
import type { Submit } from '../staff/commands';
import { TillDialog } from '../ui/Dialog';
import { CHANNEL_OF, type FrameSettings, type OrderType } from './frame-settings';
import { NumericKeypad } from '../ui/NumericKeypad';
import type { AfterOpen, OpenPayload } from './open';
import { DeliveryAddressForm } from './delivery/DeliveryAddressForm';
import { EMPTY_ADDRESS_FORM, setDeliveryOf, type AddressForm } from './delivery/form';
import { firstTable, loadFloorPlanLenient, readFloorPlan, tableChoices, type TableGroup } from '../tables/floor-plan';

const TYPE_KEYS: Record<OrderType, string> = {
  dine_in: 'corvanto.order.type_dine_in',
  take_away: 'corvanto.order.type_take_away',
  delivery: 'corvanto.order.type_delivery',
};
const GUEST_BUTTONS = [1, 2, 3, 4, 5, 6, 7, 8];

const NO_PLAN = readFloorPlan({});

/** The floor's active tables a dine-in order may be opened at, under their zones; none without table service. */
export function useTableChoices(settings: FrameSettings): TableGroup[] {
  return tableChoices(useVenueSettings(loadFloorPlanLenient, NO_PLAN), settings.orderTypes);
}

/** Whether "New order" asks before opening. */
export function asksBeforeOpening(settings: FrameSettings, tablesOffered = false): boolean {
  const dineIn = settings.orderTypes.includes('dine_in');
  return settings.orderTypes.length > 1 || (dineIn && (settings.askGuestCount || tablesOffered)) || settings.askCustomerName;
}

export function openPayload(type: OrderType, brand: string, tableId: string, name: string, guests: number): OpenPayload {
  const payload: OpenPayload = { orderType: type, channel: CHANNEL_OF[type], brand };
  if (type === 'dine_in' && tableId.trim() !== '') payload.tableId = tableId.trim();
  else if (name.trim() !== '') payload.tabName = name.trim();
  if (type === 'dine_in' && guests > 0) payload.guestCount = Math.floor(guests);
  return payload;
}

export function NewOrderDialog({ settings, brand, busy, onOpen, onClose, table }: {
  settings: FrameSettings;
  brand: string;
  busy: boolean;
  onOpen: (payload: OpenPayload, afterOpen?: AfterOpen) => Promise<boolean>;
  onClose: () => void;
  table?: { id: string; name: string };
}) {
  const { t } = useT();
  const [type, setType] = useState<OrderType>(table ? 'dine_in' : settings.defaultType);
  const [name, setName] = useState('');
  const [moreGuests, setMoreGuests] = useState(false);
  const [guests, setGuests] = useState('');
  const groups = useTableChoices(settings);
  const [picked, setPicked] = useState<string | null>(null);
  const [mapOpen, setMapOpen] = useState(false);
  const selectId = useId();
  const tableId = table?.id ?? (type === 'dine_in' ? picked ?? firstTable(groups) : '');
  const asksGuests = (type === 'dine_in' || table !== undefined) && settings.askGuestCount;
  const [address, setAddress] = useState<AddressForm>(EMPTY_ADDRESS_FORM);
  const takesAddress = !table && type === 'delivery';
  const open = async (guestCount = 0) => {
    // A delivery with somewhere to go gets its address at once; without one the panel asks later.
    const delivery = (orderId: string, submit: Submit) => {
      const payload = setDeliveryOf(orderId, address, name);
      return payload ? submit('order.set_delivery', payload) : Promise.resolve(null);
    };
    if (await onOpen(openPayload(type, brand, tableId, name, guestCount), takesAddress ? delivery : undefined)) onClose();
  };

  const footer = asksGuests ? null : (
    <button type="button" className="till-button till-button--primary" disabled={busy} onClick={() => void open()}>
      {busy ? t('corvanto.order.working') : t('corvanto.order.open_order')}
    </button>
  );
  return (
    <TillDialog title={table ? t('corvanto.order.new_order_at', { table: table.name || table.id }) : t('corvanto.order.new_order')} onClose={onClose} cancel={asksGuests ? false : 'till'} footer={footer} steady>
      {settings.orderTypes.length > 1 ? (
        <div className="new-order__types" role="group" aria-label={t('corvanto.order.type_label')}>
          {settings.orderTypes.map((option) => (
            <button key={option} type="button" className="till-button till-button--outline" aria-pressed={type === option} onClick={() => setType(option)}>
              {t(TYPE_KEYS[option])}
            </button>
          ))}
        </div>
      ) : null}
      {!table && type === 'dine_in' && groups.length > 0 ? (
        <div className="new-order__table">
          <label htmlFor={selectId}>{t('corvanto.floor.table_label')}</label>
          <select id={selectId} value={tableId} onChange={(event) => setPicked(event.target.value)}>
              <option value="">{t('corvanto.floor.no_table')}</option>
              {groups.map((group) => {
                const options = group.tables.map((choice) => (
                  <option key={choice.id} value={choice.id}>
                    {choice.name || choice.id}
                  </option>
                ));
                return group.zone ? <optgroup key={group.zone.id} label={group.zone.name || group.zone.id}>{options}</optgroup> : options;
              })}
          </select>
          <button type="button" className="till-button till-button--outline" onClick={() => setMapOpen(true)}>
            {t('corvanto.floor.map')}
          </button>
          <TablePickerDialog
            open={mapOpen}
            onPick={setPicked}
            onResume={(orderId) => {
              currentOrderStore.setOrderId(orderId);
              onClose();
            }}
            onClose={() => setMapOpen(false)}
          />
        </div>
      ) : null}
      {settings.askCustomerName && tableId === '' ? (
        <label className="new-order__name">
          {t('corvanto.order.customer_name_label')}
          <input
            type="text"
            value={name}
            onChange={(event) => setName(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && type === 'take_away' && !busy) void open();
            }}
          />
        </label>
      ) : null}
      {takesAddress ? <DeliveryAddressForm form={address} onChange={setAddress} /> : null}
      {asksGuests ? (
        <div className="new-order__guests">
          <p>{t('corvanto.order.guests_question')}</p>
          {moreGuests ? (
            <NumericKeypad
              value={guests}
              onChange={setGuests}
              maxLength={3}
              doneDisabled={busy || !(Number(guests) > 0)}
              onDone={() => void open(Number(guests))}
              onCancel={() => {
                setMoreGuests(false);
                setGuests('');
              }}
            />
          ) : (
            <div className="new-order__guest-buttons">
              {GUEST_BUTTONS.map((count) => (
                <button key={count} type="button" className="till-button" disabled={busy} onClick={() => void open(count)}>
                  {count}
                </button>
              ))}
              <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setMoreGuests(true)}>
                {t('corvanto.order.guests_more')}
              </button>
            </div>
          )}
          {moreGuests ? <output className="new-order__guest-count">{guests || '—'}</output> : null}
        </div>
      ) : null}
    </TillDialog>
  );
}
