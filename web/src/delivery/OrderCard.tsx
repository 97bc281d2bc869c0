// One order on the board with the answers its state allows. Every command goes as the person
// signed in on this device; what reaches the platform itself runs on the master, and elsewhere
// the card only says where to do it.
import { memo, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatTimeOnly } from '../format/dates';
import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { ExternalOrderView, KdsTicketView } from '../generated/records';
import { useT } from '../i18n/react';
import { measureSymbol } from '../inventory';
import { formatMeasure } from '../order/catalog/pricing';
import { boardLink } from '../intake/board-link';
import { isUnknownOrder } from '../intake/errors';
import { platformCapabilities } from '../platform/capabilities';
import type { Submit } from '../staff/commands';
import { currentOrderStore } from '../platform/current-order';
import { staffState } from '../staff/state';
import { staffNoticeText } from '../platform/staff-notice';
import { platformLabel } from '../platform/platforms';
import { BagSlipDialog } from '../order/delivery/BagSlipDialog';
import { TillDialog } from '../ui/Dialog';
import {
  CANCEL_REASONS, DISCARD_REASON, cancellable, decisionOpen, discardCommandId, notCollectedDue, paysAtCounter, prepChoice, readyCommandId, readyPlan,
} from './actions';
import { PrepDialog, ReasonDialog, RejectDialog } from './Dialogs';
import { addressLine, cardFacts, kitchenProgress, priceDifferences, timeline } from './facts';
import { stateReasonText } from './history';
import { cardState, fulfillmentOf } from './lanes';
import { PackingSection, packingHolder } from './Packing';
import { sendAsStaff } from './send';

export type CardContext = {
  master: boolean;
  deviceId: string | null;
  notCollectedMinutes: number;
  now: number;
  reload: () => void;
  /** Whether the order's listing lets the venue cancel after accepting, as the bridge last said. */
  canCancel: (row: ExternalOrderView) => boolean;
  /** A command through the shared approval flow: a manager's PIN when the master asks for one. */
  submit: Submit;
  /** The accept deadline of a pending order, when there is one. */
  deadline: (row: ExternalOrderView) => number | null;
  /** The platform leaves reporting a pickup's handover to the venue, as its listing last said. */
  handoverIsOurs: (row: ExternalOrderView) => boolean;
  /** A store listing's order, packed at the counter rather than cooked. */
  isStore: (row: ExternalOrderView) => boolean;
  /** The venue has store and restaurant listings both, so a store order is said to be one. */
  mixedVenue: boolean;
  /** The kitchen's open tickets of a local order; null when the kitchen could not be read. */
  kitchen: (localOrderId: string) => KdsTicketView[] | null;
  /** A kitchen station's name as the venue set it, else its id. */
  stationName: (stationId: string) => string;
  staffName: (staffId: string) => string;
  deviceName: (deviceId: string) => string;
};

const BUSY = '⏳';

type CardProps = { row: ExternalOrderView; context: CardContext };

// Every read of the board parses its rows afresh, so a row is compared by its text: one order's
// change redraws its own card, not the board's forty.
const sameCard = (before: CardProps, after: CardProps) =>
  before.context === after.context && (before.row === after.row || JSON.stringify(before.row) === JSON.stringify(after.row));

export const OrderCard = memo(function OrderCard({ row, context }: CardProps) {
  const { t } = useT();
  const navigate = useNavigate();
  const [running, setRunning] = useState<string | null>(null);
  // The gate is a ref, so two taps in the same frame cannot both send.
  const gate = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [unknown, setUnknown] = useState(false);
  const [dialog, setDialog] = useState<'prep' | 'reject' | 'not_collected' | 'cancel' | 'bag_slip' | null>(null);
  const { master, deviceId } = context;
  const state = cardState(row);
  const label = platformLabel(row.platform, row.platformBrand);
  const name = `${label} ${row.displayCode ? `#${row.displayCode}` : ''}`.trim();
  const order = row.displayCode ? `#${row.displayCode}` : row.id;
  const reasonText = stateReasonText(row, t);
  const decisionError = row.decisionRequest?.error ?? null;
  const rowRef = useRef(row);
  rowRef.current = row;

  // An accept or reject the bridge refused may have failed because it no longer knows the order:
  // the master asks it once per failure, and offers the removal when it says so.
  useEffect(() => {
    if (!master || !decisionError) return undefined;
    let live = true;
    void boardLink()?.knowsOrder(rowRef.current).then((knows) => { if (live && !knows) setUnknown(true); }, () => undefined);
    return () => { live = false; };
  }, [master, decisionError]);

  const perform = async (key: string, task: () => Promise<string | null>) => {
    if (gate.current) return;
    gate.current = true;
    setRunning(key);
    setError(null);
    setInfo(null);
    try {
      const failed = await task();
      if (failed) setError(failed);
    } catch (failure) {
      setUnknown(isUnknownOrder(failure));
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      gate.current = false;
      setRunning(null);
      context.reload();
    }
  };

  const decide = (action: 'accept' | 'reject', extra: { prepTimeMinutes?: number; reason?: string }) => perform(action, async () => {
    const failed = await sendAsStaff(deviceId, `extord-decision-${crypto.randomUUID()}`, 'external_order.request_decision',
      { externalOrderId: row.id, action, decisionPoint: 'front', ...extra }, t);
    if (!failed) setDialog(null);
    return failed;
  });

  const accept = () => {
    if (decisionOpen(row) || running) return;
    if (prepChoice(row)) setDialog('prep');
    else void decide('accept', {});
  };

  const markReady = () => perform('ready', async () => {
    if (!master) return t('corvanto.delivery_page.ready_on_master');
    const holder = context.isStore(row) ? packingHolder(row, deviceId, context) : null;
    if (holder) return t('corvanto.delivery_page.packing_other', holder);
    const tickets = row.localOrderId
      ? await commands.getOrderTickets({ orderId: row.localOrderId }).then((a) => (a.status === 'ok' ? a.data : null), () => null)
      : [];
    if (tickets === null) return t('corvanto.delivery_page.tickets_unread');
    let plan = readyPlan(row.localOrderId, tickets, []);
    if (plan.kind === 'bump') {
      const kitchen = await commands.getKdsTickets({ station: null, includeServed: false }).then((a) => (a.status === 'ok' ? a.data : null), () => null);
      if (kitchen === null) return t('corvanto.delivery_page.tickets_unread');
      plan = readyPlan(row.localOrderId, tickets, kitchen);
    }
    switch (plan.kind) {
      case 'no_local': return t('corvanto.delivery_page.no_local');
      case 'no_tickets':
        // A shop order is packed, and a counter-paid pickup is closed by its payment: each says so.
        return t(context.isStore(row) ? 'corvanto.delivery_page.nothing_to_kitchen_store'
          : paysAtCounter(row) ? 'corvanto.delivery_page.nothing_to_kitchen_counter' : 'corvanto.delivery_page.nothing_to_kitchen');
      case 'all_ready': {
        const link = boardLink();
        if (!link) return t('corvanto.intake.not_connected');
        await link.markReady(row);
        return null;
      }
      case 'bump':
        // The intake host tells the platform once the last ticket is ready.
        for (const ticketId of plan.ticketIds) {
          const failed = await sendAsStaff(deviceId, readyCommandId(row.id, ticketId), 'ticket.bump', { ticketId, to: 'ready' }, t);
          if (failed) return failed;
        }
        return null;
    }
  });

  const collected = () => {
    if (paysAtCounter(row) && row.localOrderId) {
      currentOrderStore.setOrderId(row.localOrderId);
      currentOrderStore.setPayOnOpen(row.localOrderId);
      navigate('/');
      return;
    }
    void perform('collected', async () => {
      const link = master ? boardLink() : null;
      if (!link) return t(master ? 'corvanto.intake.not_connected' : 'corvanto.delivery_page.handover_on_master');
      await link.markPickedUp(row);
      setInfo(t('corvanto.delivery_page.collected_done', { order }));
      return null;
    });
  };

  // The venue's own courier: out of the door, then handed over, each told to the platform by the master.
  const ownDelivery = (step: 'out' | 'delivered') => perform(step, async () => {
    const link = boardLink();
    if (!link) return t('corvanto.intake.not_connected');
    if (step === 'out') await link.markOutForDelivery(row);
    else {
      await link.markDelivered(row);
      setInfo(t('corvanto.delivery_page.delivered_done', { order }));
    }
    return null;
  });

  const cancel = (reason: string) => perform('cancel', async () => {
    const done = await context.submit('external_order.request_cancel', { externalOrderId: row.id, reason }, t('corvanto.delivery_page.cancel_order'));
    if (done) {
      setDialog(null);
      setInfo(t('corvanto.delivery_page.cancelling', { platform: label }));
    }
    return null;
  });

  const almostReady = () => perform('ready_soon', () =>
    sendAsStaff(deviceId, crypto.randomUUID(), 'external_order.request_ready_soon', { externalOrderId: row.id }, t));

  const notCollected = () => perform('not_collected', async () => {
    const failed = await sendAsStaff(deviceId, crypto.randomUUID(), 'external_order.not_collect', { externalOrderId: row.id }, t);
    if (!failed) setDialog(null);
    return failed;
  });

  const discard = () => perform('discard', () =>
    sendAsStaff(deviceId, discardCommandId(row.id), 'external_order.cancel', { externalOrderId: row.id, reason: DISCARD_REASON }, t));

  // A decision on its way matters only while the order waits for one.
  const waiting = state === 'pending' && decisionOpen(row);
  const readySoon = row.readySoon ?? null;
  const readySoonOpen = readySoon !== null && !readySoon.sentAt && !readySoon.error;
  const offersReadySoon = state === 'in_preparation' && row.status === 'accepted' && platformCapabilities(row.platform).supportsReadySoon && !readySoon?.sentAt;
  const pickup = fulfillmentOf(row) === 'customer_pickup';
  const dueNotCollected = master && notCollectedDue(row, context.notCollectedMinutes, context.now);
  const counter = state === 'ready' && paysAtCounter(row);
  return (
    <article className="delivery-card" role="group" aria-label={name}>
      <strong>{name}</strong>
      {row.customerName ? <span>{row.customerName}</span> : null}
      {row.customerPhone?.trim() ? <span>📞 {row.customerPhone.trim()}</span> : null}
      {row.customerNote?.trim() ? <span className="delivery-card__note">📝 {row.customerNote.trim()}</span> : null}
      {row.scheduledFor ? <span>{t('corvanto.kds.pre_order', { time: formatTimeOnly(row.scheduledFor) })}</span> : null}
      {cardFacts(row, context.now, state === 'pending' ? context.deadline(row) : null, context.mixedVenue && context.isStore(row)).map((f) => (
        <span key={f.key} className={f.late ? 'delivery-card__error' : undefined}>{t(f.key, f.values)}</span>
      ))}
      <Timeline row={row} />
      <OrderLines row={row} />
      <PriceDifferences row={row} />
      {fulfillmentOf(row) === 'merchant_delivery' && addressLine(row.deliveryAddress) ? <span>{addressLine(row.deliveryAddress)}</span> : null}
      {row.isTest ? <span className="delivery-card__error">{t('corvanto.kds.incoming.test')}</span> : null}
      {row.staffNotice ? <span className="delivery-card__error" role="note">{staffNoticeText(row.staffNotice, row.platform, row.platformBrand)}</span> : null}
      {reasonText ? <span className="delivery-card__info">{reasonText}</span> : null}
      {row.paymentType === 'cash_on_delivery' && !counter ? <span>{t('corvanto.kds.incoming.collect_cash')}</span> : null}
      {waiting ? <span className="delivery-card__info">{t('corvanto.kds.incoming.waiting')}</span> : null}
      {row.decisionRequest?.error ? <span className="delivery-card__error">{row.decisionRequest.error}</span> : null}
      {row.cancelRequest?.error ? <span className="delivery-card__error">{t('corvanto.delivery_page.cancel_not_taken', { reason: row.cancelRequest.error })}</span> : null}
      {row.cancelRequest && !row.cancelRequest.error ? <span className="delivery-card__info">{t('corvanto.delivery_page.cancelling', { platform: label })}</span> : null}
      {readySoon?.sentAt ? <span className="delivery-card__info">{t('corvanto.kds.ready_soon_told', { time: formatTimeOnly(readySoon.sentAt) })}</span> : null}
      {readySoon?.error ? <span className="delivery-card__error">{readySoon.error}</span> : null}
      {counter ? <span className="delivery-card__info">{t('corvanto.delivery_page.counter_hint')}</span> : null}
      {dueNotCollected ? <span className="delivery-card__info">{t('corvanto.delivery_page.not_collected_hint', { minutes: context.notCollectedMinutes })}</span> : null}
      {info ? <span className="delivery-card__info" role="status">{info}</span> : null}
      {error ? <span className="delivery-card__error" role="alert">{error}</span> : null}
      {unknown ? <span className="delivery-card__info">{t('corvanto.delivery_page.unknown_hint')}</span> : null}
      {context.isStore(row) && (state === 'in_preparation' || state === 'ready') ? <PackingSection row={row} context={context} /> : null}
      {!context.isStore(row) && state === 'in_preparation' && row.localOrderId ? <KitchenLine tickets={context.kitchen(row.localOrderId)} stationName={context.stationName} /> : null}
      <div className="delivery-card__actions">
        {state === 'pending' ? (
          <>
            <button type="button" className="till-button" disabled={waiting || running !== null} aria-busy={waiting || running === 'accept'} onClick={accept}>
              {waiting || running === 'accept' ? BUSY : null}
              {row.scheduledFor ? `✓ ${t('corvanto.kds.incoming.accept_for', { time: formatTimeOnly(row.scheduledFor) })}` : t('corvanto.delivery_page.accept')}
            </button>
            {platformCapabilities(row.platform).canReject ? (
              <button type="button" className="till-button till-button--outline" disabled={waiting || running !== null} onClick={() => setDialog('reject')}>
                {running === 'reject' ? BUSY : null}{t('corvanto.kds.incoming.reject')}
              </button>
            ) : null}
          </>
        ) : null}
        {state === 'in_preparation' ? (
          <button type="button" className="till-button" disabled={running !== null} onClick={() => void markReady()}>
            {running === 'ready' ? BUSY : null}{t('corvanto.delivery_page.mark_ready')}
          </button>
        ) : null}
        {offersReadySoon ? (
          <button type="button" className="till-button till-button--outline" disabled={readySoonOpen || running !== null} onClick={() => void almostReady()}>
            {readySoonOpen || running === 'ready_soon' ? BUSY : null}{t('corvanto.kds.almost_ready')}
          </button>
        ) : null}
        {/* The till takes a counter-paid pickup's payment whoever reports the handover. */}
        {state === 'ready' && pickup && (counter || context.handoverIsOurs(row)) ? (
          <button type="button" className="till-button" disabled={running !== null} onClick={collected}>
            {running === 'collected' ? BUSY : null}{t(counter ? 'corvanto.delivery_page.hand_over' : 'corvanto.preorders.status_collected')}
          </button>
        ) : null}
        {master && fulfillmentOf(row) === 'merchant_delivery' && (state === 'ready' || state === 'picked_up') ? (
          <button type="button" className="till-button" disabled={running !== null} onClick={() => void ownDelivery(state === 'ready' ? 'out' : 'delivered')}>
            {running === 'out' || running === 'delivered' ? BUSY : null}{t(state === 'ready' ? 'corvanto.delivery.send_out' : 'corvanto.delivery.mark_delivered')}
          </button>
        ) : null}
        {dueNotCollected ? (
          <button type="button" className="till-button till-button--outline" disabled={running !== null} onClick={() => setDialog('not_collected')}>
            {t('corvanto.preorders.status_not_collected')}
          </button>
        ) : null}
        {cancellable(row, context.canCancel(row)) && state !== 'picked_up' ? (
          <button type="button" className="till-button till-button--outline" disabled={running !== null} onClick={() => setDialog('cancel')}>
            {running === 'cancel' ? BUSY : null}{t('corvanto.delivery_page.cancel_order')}
          </button>
        ) : null}
        {row.localOrderId ? (
          <>
            <button type="button" className="till-button till-button--outline" onClick={() => navigate('/orders', { state: { orderId: row.localOrderId } })}>
              {t('corvanto.delivery_page.pos_order')}
            </button>
            <button type="button" className="till-button till-button--outline" onClick={() => setDialog('bag_slip')}>{t('corvanto.delivery.slip_title')}</button>
          </>
        ) : null}
        {unknown ? (
          <button type="button" className="till-button till-button--outline" disabled={running !== null} onClick={() => void discard()}>
            {running === 'discard' ? BUSY : null}{t('corvanto.delivery_page.remove')}
          </button>
        ) : null}
      </div>
      {dialog === 'prep' ? (
        <PrepDialog choice={prepChoice(row)!} busy={running !== null || waiting} onClose={() => setDialog(null)}
          onAccept={(minutes) => void decide('accept', minutes === null ? {} : { prepTimeMinutes: minutes })} />
      ) : null}
      {dialog === 'reject' ? (
        <RejectDialog row={row} busy={running !== null} onClose={() => setDialog(null)} onReject={(reason) => void decide('reject', { reason })} />
      ) : null}
      {dialog === 'cancel' ? (
        <ReasonDialog title={t('corvanto.delivery_page.cancel_title', { order })} reasons={CANCEL_REASONS} typedLabel={t('corvanto.delivery_page.cancel_typed')}
          busy={running !== null} onClose={() => setDialog(null)} onChoose={(reason) => void cancel(reason)}>
          {staffState.get().permissions?.includes('order.void') ? null : <p>{t('corvanto.delivery_page.manager_pin')}</p>}
        </ReasonDialog>
      ) : null}
      {dialog === 'bag_slip' && row.localOrderId ? <BagSlipDialog orderId={row.localOrderId} onClose={() => setDialog(null)} /> : null}
      {dialog === 'not_collected' ? (
        <TillDialog title={name} onClose={() => setDialog(null)} cancel
          footer={<button type="button" className="till-button" disabled={running !== null} onClick={() => void notCollected()}>
            {t(row.paymentType === 'cash_on_delivery' ? 'corvanto.delivery_page.void_cash' : 'corvanto.delivery_page.close_prepaid')}
          </button>}>
          <p>{t('corvanto.delivery_page.not_collected_hint', { minutes: context.notCollectedMinutes })}</p>
        </TillDialog>
      ) : null}
    </article>
  );
}, sameCard);

// The states a platform reports, each with its label; another state shows as the platform wrote it.
const STEP_STATES = new Set(['pending', 'accepted', 'in_preparation', 'ready', 'picked_up', 'completed', 'rejected', 'cancelled', 'failed']);

/** The order's steps, each with its time. */
function Timeline({ row }: { row: ExternalOrderView }) {
  const { t } = useT();
  const steps = timeline(row).map((step) => `${STEP_STATES.has(step.state) ? t(`corvanto.listing_orders.state_${step.state}`) : step.state} ${formatTimeOnly(step.at)}`);
  return <span className="delivery-card__info delivery-card__timeline">{steps.join(' → ')}</span>;
}

/** What the customer ordered, line by line with its options and notes, and what the order comes to. */
function OrderLines({ row }: { row: ExternalOrderView }) {
  const { t } = useT();
  return (
    <div className="delivery-card__lines">
      <ul>
        {row.items.map((item) => (
          <li key={item.externalId}>
            <span>{item.qty}× {item.name}{item.measure ? ` · ${formatMeasure(item.measure.quantityMilli)} ${measureSymbol(item.measure.unit, t)}`.trimEnd() : ''}</span>
            {(item.modifiers ?? []).map((m, i) => <small key={`${m.name}-${i}`}>+ {m.name}</small>)}
            {item.note?.trim() ? <small className="delivery-card__note">— {item.note.trim()}</small> : null}
          </li>
        ))}
      </ul>
      <strong>{t('corvanto.kds.incoming.total')} {formatMoney(row.totalMinor)}</strong>
    </div>
  );
}

/** What the platform charged where it differs from the venue's catalog, per unit with its options. */
function PriceDifferences({ row }: { row: ExternalOrderView }) {
  const { t } = useT();
  const differences = priceDifferences(row.items);
  if (differences.length === 0) return null;
  return (
    <div className="delivery-card__prices" role="group" aria-label={t('corvanto.listing_page.price_diffs')}>
      <span>{t('corvanto.listing_page.price_diffs')}</span>
      <ul>
        {differences.map((d, i) => (
          <li key={`${d.name}-${i}`}>{t('corvanto.listing_page.price_diff', { sku: d.name, platform: formatMoney(d.charged), pos: formatMoney(d.expected) })}</li>
        ))}
      </ul>
    </div>
  );
}

/** Where the order stands in the kitchen, station by station. */
function KitchenLine({ tickets, stationName }: { tickets: KdsTicketView[] | null; stationName: (id: string) => string }) {
  const { t } = useT();
  if (tickets === null) return <span className="delivery-card__info">{t('corvanto.delivery_page.kitchen_unread')}</span>;
  return (
    <>
      {kitchenProgress(tickets).map((p, i) => (
        <span key={`${p.station}-${i}`} className="delivery-card__info">
          {stationName(p.station)}: {p.items.map((item) => `${item.qty}× ${item.name} ${t(`corvanto.orders.ticket_${item.state}`)}`).join(', ')}
        </span>
      ))}
    </>
  );
}
