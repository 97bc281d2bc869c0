// One order seen from the office side: who and when, its lines, kitchen tickets, money and
// payments, the history of its events, and what can still be done with it. Every act goes through
// the till's command submission, with its approval question, and reads the order and list again.
import { guestName } from '../format/guest-name';
import { useCallback, useEffect, useId, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatBusinessDate, formatTimeOnly } from '../format/dates';
import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { ExternalOrderView, OrderEventView, OrderTicketView, OrderView, TenderView } from '../generated/records';
import { useCatalogNames } from '../platform/catalog-names';
import { platformLabel, tabNameShown } from '../platform/platforms';
import { staffNoticeText } from '../platform/staff-notice';
import { translate } from '../i18n/i18n';
import { useT } from '../i18n/react';
import { useVenueSettings } from '../platform/venue-settings';
import { useBusyRunner } from '../ui/busy';
import { TillContext, type TillContextValue } from '../order/context';
import { currentOrderStore } from '../platform/current-order';
import { DEFAULT_FRAME_SETTINGS } from '../order/frame-settings';
import { kitchenStatus } from '../format/kitchen-status';
import { useDeviceId } from '../platform/device';
import { TabNameDialog } from '../order/panel-dialogs';
import { ReferenceDialog, RefundDialog } from '../order/pay-dialogs';
import { DEFAULT_PAY_SETTINGS, readPaySettings, type PaySettings } from '../order/pay-settings';
import { ReceiptDialog } from '../order/receipts/ReceiptDialog';
import { OrderDocuments, useOrderDocuments } from '../b2b';
import { BagSlipDialog } from '../order/delivery/BagSlipDialog';
import { DeliveryPanel } from '../order/delivery/DeliveryPanel';
import { refundableOf } from '../documents/return-math';
import { ReturnDialog } from '../order/receipts/ReturnDialog';
import { useCommandSubmit, type Submit } from '../staff/commands';
import { showToast } from '../platform/toasts';
import { boardLink } from '../intake/board-link';
import { errorText } from '../logger';
import { formatDuration, kitchenTimeMs, orderActs, wasReopened } from './detail';
import { eventLine, type EventWords } from '../format/event-line';
import { channelName, orderNumberText, statusBadge, typeName, type Translate } from './list';
import { TipDialog } from './TipDialog';
import { OrderEmails } from './OrderEmails';
import { OrderParts } from './OrderParts';
import { onAnyEvent } from '../platform/client';

export type DetailProps = {
  orderId: string;
  narrow: boolean;
  onBack: () => void;
  staffName: (staffId: string) => string;
  /** Reads the list again after an act. */
  onReadList: () => void;
  /** Shows another order's detail (a part of the same split). */
  onOpen: (orderId: string) => void;
};

type Read = { order: OrderView; events: OrderEventView[]; tickets: OrderTicketView[] };

/** A payment's method by the label of its configured option, else by the method's own text. */
export const methodName = (tender: Pick<TenderView, 'method' | 'methodId'>, pay: PaySettings, t: Translate) => {
  const option = pay.options.find((o) => o.id === tender.methodId);
  const key = `corvanto.method.${tender.method}`;
  return option?.label ?? (t(key) === key ? tender.method : t(key));
};

function useOrderRead(orderId: string) {
  const [read, setRead] = useState<Read | null>(null);
  const reload = useCallback(async () => {
    const order = await commands.getOrder({ orderId }).catch(() => null);
    if (!order || order.status !== 'ok' || order.data === null) {
      // The previous detail stays.
      showToast({ id: `order-detail:${orderId}`, tone: 'error', title: translate('corvanto.orders.detail_failed'), detail: null });
      return;
    }
    // Events and tickets that cannot be read leave the detail without them.
    const [events, tickets] = await Promise.all([commands.getOrderEvents({ orderId }).catch(() => null), commands.getOrderTickets({ orderId }).catch(() => null)]);
    setRead({
      order: order.data,
      events: events?.status === 'ok' ? events.data : [],
      tickets: tickets?.status === 'ok' ? tickets.data : [],
    });
  }, [orderId]);

  useEffect(() => {
    void reload();
    return onAnyEvent((event) => {
      if (event === null || event.orderId === orderId || event.type === 'customer.erased') void reload();
    });
  }, [orderId, reload]);
  return { read, reload };
}

export function OrderDetail({ orderId, narrow, onBack, staffName, onReadList, onOpen }: DetailProps) {
  const { t } = useT();
  const { read, reload } = useOrderRead(orderId);
  const [tab, setTab] = useState<'details' | 'history' | 'documents'>('details');
  const documents = useOrderDocuments(orderId);
  const tabsId = useId();
  const { submit, approvalUi } = useCommandSubmit(useDeviceId(), async () => {
    await reload();
    onReadList();
  });
  const { busy, run } = useBusyRunner();

  if (!read) return narrow ? <BackButton onBack={onBack} /> : null;
  const { order } = read;
  const badge = statusBadge(order.status, t);
  // The payment and receipt dialogs act through the till's context; here it holds this order,
  // which takes no items.
  const till: TillContextValue = {
    order, offlineOrder: null, orderKey: order.id, canAct: false, settings: DEFAULT_FRAME_SETTINGS, brand: order.brand ?? '',
    setBrand: () => undefined, submit, enqueueAdd: async () => undefined, ensureOrder: async () => order.id, refreshOrder: reload, busy, run,
    coursing: false, addingCourse: null, pickCourse: () => undefined,
  };
  return (
    <TillContext.Provider value={till}>
      <section className="order-detail" role="region" aria-label={t('corvanto.orders.detail')}>
        {narrow ? <BackButton onBack={onBack} /> : null}
        <header className="order-detail__header">
          <h2>
            {orderNumberText(order)} <span className={`badge badge--${badge.tone === 'positive' ? 'success' : badge.tone}`}>{badge.text}</span>
            {wasReopened(read.events) ? <span className="badge badge--information">{t('corvanto.orders.reopened_badge')}</span> : null}
          </h2>
          <p className="orders-page__muted">{[formatBusinessDate(order.businessDate), typeName(order.orderType, t), order.brand].filter(Boolean).join(' · ')}</p>
        </header>
        <div role="tablist" className="order-detail__tabs">
          {(['details', 'history'] as const).map((name) => (
            <button key={name} type="button" role="tab" id={`${tabsId}-${name}`} aria-selected={tab === name} className="till-button till-button--outline" onClick={() => setTab(name)}>
              {t(`corvanto.orders.tab_${name}`)}
            </button>
          ))}
          {documents.setup?.settings.on ? (
            <button type="button" role="tab" id={`${tabsId}-documents`} aria-selected={tab === 'documents'} className="till-button till-button--outline" onClick={() => setTab('documents')}>
              {t('corvanto.b2b.order_tab')}
            </button>
          ) : null}
        </div>
        <div role="tabpanel" aria-labelledby={`${tabsId}-${tab}`}>
          {tab === 'details' ? <Details read={read} submit={submit} staffName={staffName} onOpen={onOpen} />
            : tab === 'documents' && documents.setup?.settings.on ? <OrderDocuments order={order} setup={documents.setup} reload={documents.reload} />
            : <History read={read} staffName={staffName} />}
        </div>
        {approvalUi}
      </section>
    </TillContext.Provider>
  );
}

function BackButton({ onBack }: { onBack: () => void }) {
  const { t } = useT();
  return (
    <button type="button" className="till-button till-button--outline order-detail__back" onClick={onBack}>
      ← {t('corvanto.orders.back_to_orders')}
    </button>
  );
}

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <>
      <dt>{label}</dt>
      <dd>{children}</dd>
    </>
  );
}

function Details({ read, submit, staffName, onOpen }: { read: Read; submit: Submit; staffName: (id: string) => string; onOpen: (orderId: string) => void }) {
  const { t } = useT();
  const pay = useVenueSettings(readPaySettings, DEFAULT_PAY_SETTINGS);
  const { order, tickets } = read;
  const names = useCatalogNames(order.platform !== null ? order.items.map((l) => l.brand) : []);
  const now = Date.now();
  const comps = order.items.filter((l) => l.status === 'comped').reduce((sum, l) => sum + l.lineTotalMinor, 0);
  return (
    <>
      <dl className="order-detail__facts">
        {order.tableId ? <Fact label={t('corvanto.orders.fact_table')}>{order.tableId}</Fact> : null}
        {order.tabName ? <Fact label={t('corvanto.orders.fact_tab')}>{tabNameShown(order.tabName, order.platform)}</Fact> : null}
        {order.guestCount !== null ? <Fact label={t('corvanto.orders.fact_guests')}>{order.guestCount}</Fact> : null}
        <Fact label={t('corvanto.orders.fact_channel')}>{channelName(order.channel, t)}</Fact>
        {order.source !== 'pos' ? <Fact label={t('corvanto.orders.fact_source')}>{[order.source, order.externalRef].filter(Boolean).join(' · ')}</Fact> : null}
        {order.customerDisplayName ? <Fact label={t('corvanto.orders.fact_customer')}>{guestName(order.customerDisplayName)}</Fact> : null}
        <Fact label={t('corvanto.orders.fact_opened')}>{`${formatTimeOnly(order.openedAt)} · ${staffName(order.openedByStaffId)}`}</Fact>
        {order.closedAt ? <Fact label={t('corvanto.orders.fact_closed')}>{[formatTimeOnly(order.closedAt), order.closedByStaffId ? staffName(order.closedByStaffId) : null].filter(Boolean).join(' · ')}</Fact> : null}
        {order.status === 'open' ? <Fact label={t('corvanto.orders.fact_server')}>{staffName(order.servedByStaffId)}</Fact> : null}
        {order.ageVerifiedMin !== null ? <Fact label={t('corvanto.orders.fact_age')}>{[`${order.ageVerifiedMin}+`, order.ageVerifiedMethod].filter(Boolean).join(' · ')}</Fact> : null}
        {order.customerNote ? <Fact label={t('corvanto.orders.fact_customer_note')}><span className="order-detail__pre">{order.customerNote}</span></Fact> : null}
        {order.note ? <Fact label={t('corvanto.orders.fact_note')}>{order.note}</Fact> : null}
      </dl>
      {order.orderType === 'delivery' && order.source === 'pos' ? <DeliveryPanel order={order} submit={submit} /> : null}

      <h3>{t('corvanto.orders.lines')}</h3>
      <ul className="order-detail__lines">
        {order.items.map((line) => {
          const kitchen = order.status === 'open' ? kitchenStatus(line, now) : null;
          const returned = line.returnedMilli > 0 ? line.returnedMilli / 1000 : 0;
          return (
            <li key={line.id} className={line.status === 'voided' ? 'order-detail__line order-detail__line--voided' : 'order-detail__line'}>
              <span>
                {line.qty}× {line.name}
                {line.status === 'comped' ? <span className="badge badge--neutral">{t('corvanto.orders.line_comped')}</span> : null}
                {line.toGo ? <span className="badge badge--information">{t('corvanto.orders.line_to_go')}</span> : null}
                {returned > 0 ? <span className="badge badge--warning">{t('corvanto.orders.line_returned', { qty: returned })}</span> : null}
              </span>
              <span className={line.status === 'comped' ? 'order-detail__struck' : undefined}>{formatMoney(line.lineTotalMinor)}</span>
              {line.modifiers.map((m) => (
                <span key={m.id} className="order-detail__modifier">
                  {m.kind === 'remove' ? `${t('corvanto.order.no_prefix')} ${m.name}` : `+ ${m.name}`}
                  {m.priceDeltaMinor !== 0 ? ` · ${formatMoney(m.priceDeltaMinor)}` : ''}
                </span>
              ))}
              {line.note ? <em className="order-detail__modifier">{line.note}</em> : null}
              {order.platform !== null ? <span className="order-detail__modifier">{catalogMatch(line.catalogItemId, names, t)}</span> : null}
              {kitchen ? <span className={`order-line__status--${kitchen.tone} order-detail__modifier`}>{t(kitchen.key, kitchen.values)}</span> : null}
            </li>
          );
        })}
      </ul>

      {tickets.length > 0 ? (
        <>
          <h3>{t('corvanto.orders.tickets')}</h3>
          <ul className="order-detail__plain">
            {tickets.map((ticket, index) => (
              <li key={`${ticket.station}-${ticket.firedAt}-${index}`}>
                {ticket.station} · {t('corvanto.orders.ticket_sent', { time: formatTimeOnly(ticket.firedAt) })}
                {' · '}
                {ticket.readyAt
                  ? t('corvanto.orders.ticket_ready_in', { duration: formatDuration(Date.parse(ticket.readyAt) - Date.parse(ticket.firedAt)) })
                  : t(`corvanto.orders.ticket_${ticket.status}`)}
              </li>
            ))}
          </ul>
        </>
      ) : null}

      <h3>{t('corvanto.orders.money')}</h3>
      <dl className="order-detail__money">
        {comps > 0 ? <Fact label={t('corvanto.orders.money_comped')}>−{formatMoney(comps)}</Fact> : null}
        {order.discounts
          .filter((d) => d.orderItemId === null)
          .map((d) => (
            <Fact key={d.id} label={[t('corvanto.orders.money_discount'), d.reason].filter(Boolean).join(' · ')}>
              −{formatMoney(d.amountMinor)}
            </Fact>
          ))}
        {order.charges
          .filter((c) => !c.removed && c.amountMinor > 0)
          .map((c) => (
            <Fact key={c.chargeId} label={c.kind === 'discount' ? `− ${c.label}` : c.label}>
              {formatMoney(c.amountMinor)}
            </Fact>
          ))}
        <Fact label={t('corvanto.orders.money_total')}>
          <strong>{formatMoney(order.totalMinor)}</strong>
        </Fact>
        <Fact label={t('corvanto.orders.money_paid')}>{formatMoney(order.paidMinor)}</Fact>
      </dl>

      {order.tenders.length > 0 ? <Payments order={order} pay={pay} submit={submit} /> : null}
      {order.platform !== null ? <PlatformNotice order={order} /> : null}
      {order.platform !== null ? <PlatformCheck order={order} /> : null}
      {order.platform !== null && order.status === 'open' ? <PlatformActs order={order} submit={submit} /> : null}
      <Actions order={order} pay={pay} submit={submit} onOpen={onOpen} />
    </>
  );
}

type PaymentDialog = { kind: 'tip' | 'refund' | 'terminal'; tender: TenderView };

function Payments({ order, pay, submit }: { order: OrderView; pay: PaySettings; submit: Submit }) {
  const { t } = useT();
  const [open, setOpen] = useState<PaymentDialog | null>(null);
  const settled = order.status !== 'open';
  const close = () => setOpen(null);
  return (
    <>
      <h3>{t('corvanto.orders.payments')}</h3>
      <ul className="order-detail__plain">
        {order.tenders.map((tender) => (
          <li key={tender.id} className="order-detail__payment">
            <span>
              {methodName(tender, pay, t)}{tender.platform ? ` (${platformLabel(tender.platform)})` : ''} · {formatMoney(tender.amountMinor - tender.changeMinor)}
              {tender.tipMinor > 0 ? ` ${t('corvanto.orders.tip_plus', { amount: formatMoney(tender.tipMinor) })}` : ''}
              {tender.refundedMinor > 0 ? ` ${t('corvanto.orders.payment_refunded', { amount: formatMoney(tender.refundedMinor) })}` : ''}
              {tender.fiscalReceiptRef ? ` · ${t('corvanto.orders.fiscal_receipt', { ref: tender.fiscalReceiptRef })}` : ''}
              {tender.terminalReceiptRef ? ` · ${t('corvanto.orders.terminal_no', { ref: tender.terminalReceiptRef })}` : ''}
              {tender.fiscalPath && !tender.fiscalReceiptRef ? ` · ${t('corvanto.orders.no_fiscal_number')}` : ''}
            </span>
            {settled && tender.method === 'card' && !tender.terminalReceiptRef ? (
              <button type="button" className="till-button till-button--outline" onClick={() => setOpen({ kind: 'terminal', tender })}>
                {t('corvanto.orders.terminal_no_button')}
              </button>
            ) : null}
            {settled && pay.tipsOn && tender.method !== 'deposit' ? (
              <button type="button" className="till-button till-button--outline" onClick={() => setOpen({ kind: 'tip', tender })}>
                {tender.tipMinor > 0 ? t('corvanto.orders.tip') : t('corvanto.orders.add_tip')}
              </button>
            ) : null}
            {settled && refundableOf(tender) > 0 ? (
              <button type="button" className="till-button till-button--outline" onClick={() => setOpen({ kind: 'refund', tender })}>
                {t(tender.method === 'platform' ? 'corvanto.order.record_platform_refund' : 'corvanto.orders.refund')}
              </button>
            ) : null}
          </li>
        ))}
      </ul>
      {open?.kind === 'tip' ? <TipDialog tender={open.tender} submit={submit} onClose={close} /> : null}
      {open?.kind === 'refund' ? <RefundDialog tender={open.tender} label={methodName(open.tender, pay, t)} chips={pay.refundChips} options={pay.options} onClose={close} /> : null}
      {open?.kind === 'terminal' ? <ReferenceDialog tender={open.tender} kind="terminal" onClose={close} /> : null}
    </>
  );
}

/** An act that needs a reason. A `folded` one shows only its button until tapped: writing an
 *  order off is rare and final, and an open order the guest is about to pay for (a kiosk order
 *  waiting at the counter) should not greet staff with a form for it. */
function ReasonAct({ label, reasonLabel, note, folded = false, onAct }: { label: string; reasonLabel: string; note?: string; folded?: boolean; onAct: (reason: string) => Promise<unknown> }) {
  const { t } = useT();
  const { busy, run } = useBusyRunner();
  const [reason, setReason] = useState('');
  const [open, setOpen] = useState(!folded);
  const fieldId = useId();
  if (!open) {
    return (
      <button type="button" className="till-button till-button--outline" aria-expanded={false} onClick={() => setOpen(true)}>
        {label}
      </button>
    );
  }
  return (
    <div className="order-detail__act">
      {note ? <p>{note}</p> : null}
      <label htmlFor={fieldId}>{reasonLabel}</label>
      <input id={fieldId} type="text" value={reason} onChange={(event) => setReason(event.target.value)} />
      <button type="button" className="till-button till-button--primary" disabled={reason.trim() === '' || busy !== null} onClick={() => void run('act', () => onAct(reason.trim()))}>
        {label}
      </button>
      {folded ? (
        <button type="button" className="till-button till-button--outline" onClick={() => { setOpen(false); setReason(''); }}>
          {t('common.cancel')}
        </button>
      ) : null}
    </div>
  );
}

/** "Matched to … on the catalog" for a platform line; a line without an id, or a verbatim one ("ext:"), is not matched. */
function catalogMatch(catalogItemId: string, names: ReadonlyMap<string, string>, t: Translate): string {
  if (catalogItemId === '' || catalogItemId.startsWith('ext:')) return t('corvanto.orders.platform_unmatched');
  const name = names.get(catalogItemId);
  return name ? t('corvanto.orders.platform_matched', { name }) : t('corvanto.orders.platform_matched_gone', { id: catalogItemId });
}

/** The platform's own record of a platform order, read once for the detail. */
function useExternalOrder(externalRef: string | null): ExternalOrderView | null {
  const [external, setExternal] = useState<ExternalOrderView | null>(null);
  useEffect(() => {
    if (!externalRef) return;
    void commands.getExternalOrder({ externalOrderId: externalRef }).then((a) => a.status === 'ok' && setExternal(a.data), () => undefined);
  }, [externalRef]);
  return external;
}

/** What staff must still do about a platform order (a refund before a void, a basket to check). */
function PlatformNotice({ order }: { order: OrderView }) {
  const external = useExternalOrder(order.externalRef);
  return external?.staffNotice ? <p className="badge badge--warning" role="note">{staffNoticeText(external.staffNotice, external.platform, external.platformBrand)}</p> : null;
}

/**
 * A platform order's state asked of the platform itself, through the bridge this master runs; what
 * it says is only shown, the order changes through the bridge's own stream.
 */
export function PlatformCheck({ order }: { order: OrderView }) {
  const { t } = useT();
  const external = useExternalOrder(order.externalRef);
  const [said, setSaid] = useState<{ state: string; at: string } | null>(null);
  const [asking, setAsking] = useState(false);
  if (!external) return null;
  const link = boardLink();
  if (!link || !external.bridgeVenueId) return <p className="orders-page__muted">{t('corvanto.orders.platform_no_read')}</p>;
  const ask = async () => {
    setAsking(true);
    try {
      setSaid(await link.checkOrder(external));
    } catch (failure) {
      showToast({ id: `platform-check:${order.id}`, tone: 'error', title: t('corvanto.orders.platform_check_failed'), detail: errorText(failure) });
    } finally {
      setAsking(false);
    }
  };
  return (
    <div className="order-detail__actions">
      <button type="button" className="till-button till-button--outline" disabled={asking} onClick={() => void ask()}>
        {asking ? t('corvanto.order.working') : t('corvanto.orders.platform_check')}
      </button>
      {said ? (
        <p role="status">
          {t('corvanto.orders.platform_says', { state: t(`corvanto.listing_orders.state_${said.state}`, { defaultValue: said.state }), time: formatTimeOnly(said.at) })}
        </p>
      ) : null}
    </div>
  );
}

/** An open platform order: its note is the one thing to edit, and a completion that never came is settled by hand. */
function PlatformActs({ order, submit }: { order: OrderView; submit: Submit }) {
  const { t } = useT();
  const [editing, setEditing] = useState(false);
  const [note, setNote] = useState(order.note ?? '');
  const [confirming, setConfirming] = useState(false);
  const external = useExternalOrder(order.externalRef);
  const due = (external?.totalMinor ?? order.totalMinor) - order.paidMinor;
  const settle = async () => {
    if (due > 0) {
      const paid = await submit('tender.apply', external?.paymentType === 'cash_on_delivery'
        ? { orderId: order.id, method: 'cash', amountMinor: due }
        : { orderId: order.id, method: 'platform', platform: order.platform, amountMinor: due }, t('corvanto.orders.platform_settle'));
      if (!paid) return;
    }
    await submit('order.close', { orderId: order.id }, t('corvanto.orders.platform_settle'));
  };
  return (
    <div className="order-detail__actions" role="group" aria-label={t('corvanto.orders.platform_acts')}>
      <p>{t('corvanto.orders.platform_owned')}</p>
      {editing ? (
        <label>
          {t('corvanto.orders.platform_note')}
          <input className="till-input" value={note} onChange={(e) => setNote(e.target.value)} />
          <button type="button" className="till-button till-button--primary" onClick={() => void submit('order.update', { orderId: order.id, note: note.trim() }, t('corvanto.orders.platform_note')).then(() => setEditing(false))}>
            {t('common.save')}
          </button>
        </label>
      ) : (
        <button type="button" className="till-button till-button--outline" onClick={() => setEditing(true)}>
          {order.note ? t('corvanto.orders.platform_edit_note') : t('corvanto.orders.platform_add_note')}
        </button>
      )}
      <p>{t('corvanto.orders.platform_settle')} · {t('corvanto.orders.settle_hint', { amount: formatMoney(Math.max(0, due)) })}</p>
      {confirming ? (
        <button type="button" className="till-button till-button--primary" onClick={() => void settle().finally(() => setConfirming(false))}>
          {t('corvanto.orders.platform_settle_confirm')}
        </button>
      ) : (
        <button type="button" className="till-button till-button--primary" onClick={() => setConfirming(true)}>{t('corvanto.orders.platform_settle_close')}</button>
      )}
    </div>
  );
}

function Actions({ order, pay, submit, onOpen }: { order: OrderView; pay: PaySettings; submit: Submit; onOpen: (orderId: string) => void }) {
  const { t } = useT();
  const navigate = useNavigate();
  const acts = orderActs(order);
  const [open, setOpen] = useState<'receipt' | 'return' | 'name' | 'bag' | null>(null);
  const opens = (dialog: 'receipt' | 'return' | 'name' | 'bag', label: string) => (
    <button type="button" className="till-button till-button--outline" onClick={() => setOpen(dialog)}>
      {label}
    </button>
  );
  return (
    <div className="order-detail__actions" role="group" aria-label={t('corvanto.orders.actions')}>
      {acts.openInTill ? (
        <button
          type="button"
          className="till-button till-button--primary"
          onClick={() => {
            currentOrderStore.setOrderId(order.id);
            navigate('/');
          }}
        >
          {t('corvanto.orders.open_in_till')}
        </button>
      ) : null}
      {acts.openInTill && order.tableId === null ? opens('name', order.tabName ? t('corvanto.orders.rename_button') : t('corvanto.orders.name_button')) : null}
      {open === 'name' ? <TabNameDialog current={order.tabName ?? ''} orderId={order.id} onClose={() => setOpen(null)} /> : null}
      {acts.receipt ? opens('receipt', t('corvanto.orders.receipt')) : null}
      {acts.returnItems ? opens('return', t('corvanto.orders.return_items')) : null}
      {acts.receipt ? <OrderEmails orderId={order.id} /> : null}
      {acts.bagSlip ? opens('bag', t('corvanto.orders.print_bag_slip')) : null}
      {acts.receipt ? <OrderParts order={order} onOpen={onOpen} /> : null}
      {open === 'receipt' ? <ReceiptDialog order={order} onClose={() => setOpen(null)} /> : null}
      {open === 'bag' ? <BagSlipDialog orderId={order.id} onClose={() => setOpen(null)} /> : null}
      {open === 'return' ? <ReturnDialog order={order} windowDays={pay.returnWindowDays} options={pay.options} onClose={() => setOpen(null)} /> : null}
      {acts.writeOff ? (
        <ReasonAct
          label={t('corvanto.orders.write_off')}
          reasonLabel={t('corvanto.orders.write_off_reason')}
          note={t('corvanto.orders.write_off_note', { amount: formatMoney(order.totalMinor - order.paidMinor) })}
          folded
          onAct={(reason) => submit('order.write_off', { orderId: order.id, reason }, t('corvanto.orders.write_off'))}
        />
      ) : null}
      {acts.reopen ? (
        <ReasonAct
          label={t('corvanto.orders.reopen')}
          reasonLabel={t('corvanto.orders.reopen_reason')}
          onAct={(reason) => submit('order.reopen', { orderId: order.id, reason }, t('corvanto.orders.reopen'))}
        />
      ) : null}
    </div>
  );
}

function History({ read, staffName }: { read: Read; staffName: (id: string) => string }) {
  const { t } = useT();
  const { order, events } = read;
  const words: EventWords = {
    money: formatMoney,
    method: (tender) => methodName({ method: tender.method, methodId: null }, DEFAULT_PAY_SETTINGS, t),
    station: (s) => s,
    kitchenState: (s) => t(`corvanto.orders.ticket_${s}`),
    staffName,
  };
  const kitchen = kitchenTimeMs(events);
  const opened = Date.parse(order.openedAt);
  const lineName = (id: string | null) => (id === null ? null : (order.items.find((l) => l.id === id)?.name ?? null));
  return (
    <div className="order-detail__history">
      {kitchen !== null ? <p>{t('corvanto.orders.kitchen_time', { duration: formatDuration(kitchen) })}</p> : null}
      {order.closedAt ? <p>{t('corvanto.orders.opened_to_closed', { duration: formatDuration(Date.parse(order.closedAt) - opened) })}</p> : null}
      {events.length === 0 ? <p className="orders-page__muted">{t('corvanto.orders.history_empty')}</p> : null}
      <ol className="order-detail__events" aria-label={t('corvanto.orders.tab_history')}>
        {events.map((event) => {
          const line = eventLine(event.eventType, event.payload, t, words);
          const name = lineName(line.orderItemId);
          const detail = name && !(line.detail ?? '').includes(name) ? [name, line.detail].filter(Boolean).join(' · ') : line.detail;
          return (
            <li key={event.seq} className="order-detail__event">
              <span className="orders-page__muted">
                {formatTimeOnly(event.createdAt)} +{formatDuration(Date.parse(event.createdAt) - opened)}
              </span>
              <span className="order-detail__event-label">{line.label}</span>
              {detail ? <span> · {detail}</span> : null}
              {line.approvedByStaffId ? <span> · ✓ {staffName(line.approvedByStaffId)}</span> : null}
              <span className="orders-page__muted"> {staffName(event.actorStaffId)}</span>
            </li>
          );
        })}
      </ol>
    </div>
  );
}
