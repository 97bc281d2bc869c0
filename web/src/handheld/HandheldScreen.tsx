// The handheld layout: a phone's one screen of job cards, the tables and own orders, the order
// view, and on a master the desk pages. It holds the till's order state, so an order open on the
// till is the order shown here and the other way round.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { commands } from '../generated/bindings';
import type { OrderListRow } from '../generated/records';
import { formatMoney } from '../format/money';
import { useT } from '../i18n/react';
import { TillContext } from '../order/context';
import type { OpenPayload } from '../order/open';
import { CHANNEL_OF, type OrderType } from '../order/frame-settings';
import { onAnyEvent, readSettings } from '../platform/client';
import { currentOrderStore } from '../platform/current-order';
import { useDeviceId, useShellDevice } from '../platform/device';
import type { Role } from '../platform/surface';
import { useVenueSettings } from '../platform/venue-settings';
import { DeskRouter, type DeskPage } from '../root/backoffice';
import { SignOutButton, TimeClockButton } from '../shell/SignOut';
import { useTimeClock } from '../shell/data';
import { FRONT_END_VERSION, product } from '../skin/product';
import { DevicePage } from '../settings/DevicePage';
import type { Submit } from '../staff/commands';
import { Popover } from '../ui/Popover';
import { useStaffState } from '../staff/state';
import { loadFloorPlanLenient, tableChoices, type FloorPlan, type FloorTable } from '../tables/floor-plan';
import { FloorCanvas, ZoomControl } from '../tables/FloorCanvas';
import { clampZoom, FLOOR_WIDTH, readDecor } from '../tables/plan';
import { store } from '../store';
import { useOrderState, type TillState } from '../till/order-state';
import { OrderView } from './OrderView';
import { NEW_ORDER_KEYS, NewOrderSheet } from './NewOrderSheet';
import { PriceView } from './PriceView';
import { CountView } from './CountView';
import { ReceiveView } from './ReceiveView';
import { LabelsView } from './LabelsView';
import { InboxView, useInboxRows } from './InboxView';
import { openRequests, useOpenRequests } from '../notify/taps';
import { jobCards, ownOrders, soleJob, startingZoom, takesInboxTap, type Card, type Job, type OwnOrder } from './rules';
import './handheld.css';
import { isolateLtr } from '../i18n/i18n';

type View = { kind: 'device' } | { kind: 'home' } | { kind: 'intake' } | { kind: 'where' } | { kind: 'order' } | { kind: 'price' } | { kind: 'count' } | { kind: 'receive' } | { kind: 'labels' } | { kind: 'desk'; page: DeskPage };

const CARD_TEXT: Record<Card, [string, string]> = {
  orders: ['corvanto.phone.card_orders', 'corvanto.handheld.card_orders_line'],
  price: ['corvanto.phone.price_check', 'corvanto.handheld.card_price_line'],
  count: ['corvanto.phone.stock_count', 'corvanto.handheld.card_count_line'],
  receive: ['corvanto.handheld.card_receive', 'corvanto.handheld.card_receive_line'],
  labels: ['corvanto.phone.card_labels', 'corvanto.handheld.card_labels_line'],
  intake: ['corvanto.phone.card_intake', 'corvanto.handheld.card_intake_line'],
  register: ['corvanto.handheld.card_register', 'corvanto.handheld.card_register_line'],
  reports: ['corvanto.handheld.card_reports', 'corvanto.handheld.card_reports_line'],
  settings: ['corvanto.handheld.card_settings', 'corvanto.handheld.card_settings_line'],
};

type Modules = { inventoryOn: boolean; intakeOn: boolean; labelsOn: boolean };
const NO_MODULES: Modules = { inventoryOn: false, intakeOn: false, labelsOn: false };
async function readModules(): Promise<Modules> {
  const read = await readSettings(['inventory.enabled', 'intake.enabled', 'shelfLabels.enabled']).catch(() => null);
  return { inventoryOn: read?.['inventory.enabled'] === true, intakeOn: read?.['intake.enabled'] === true, labelsOn: read?.['shelfLabels.enabled'] === true };
}

const NO_PLAN: FloorPlan = { enabled: false, tableService: false, zones: [], tables: [], decor: [], cameras: [] };

type OpenOrders = { rows: OrderListRow[]; read: boolean; failed: boolean; retry: () => void };

/** The open orders, read again on every order, line, ticket and payment event; a failure keeps the last answer. */
function useOpenOrders(): OpenOrders {
  const [rows, setRows] = useState<OrderListRow[]>([]);
  const [read, setRead] = useState(false);
  const [failed, setFailed] = useState(false);
  const retry = useCallback(() => {
    void commands.listOrders({ businessDate: null, openOnly: true }).then(
      (answer) => {
        if (answer.status !== 'ok') return setFailed(true);
        setRows(answer.data);
        setRead(true);
        setFailed(false);
      },
      () => setFailed(true),
    );
  }, []);
  useEffect(() => {
    retry();
    return onAnyEvent((event) => {
      if (event === null || /^(order|item|ticket|tender)\./.test(event.type)) retry();
    });
  }, [retry]);
  return { rows, read, failed, retry };
}

export function HandheldScreen({ role, jobs, fixedJob }: { role: Role; jobs: readonly string[]; fixedJob?: Job }) {
  const { t } = useT();
  const state = useOrderState(useDeviceId());
  const { context } = state;
  const staff = useStaffState();
  const modules = useVenueSettings(readModules, NO_MODULES);
  const plan = useVenueSettings(loadFloorPlanLenient, NO_PLAN);
  // A fixed job runs inside the wide layout's router, whose rail has the desk pages already.
  const cards = jobCards({ jobs, master: role === 'master' && fixedJob === undefined, permissions: staff.permissions ?? [], ...modules });
  const sole = fixedJob ?? soleJob(cards);
  const [view, setView] = useState<View>(() => (!fixedJob && currentOrderStore.get().orderId !== null ? { kind: 'order' } : { kind: 'home' }));
  const open = useOpenOrders();
  const deviceId = useDeviceId();
  // A tapped new-order notification opens the inbox card, where this device has it; during a
  // count or a receipt it waits until that view is left.
  const { inboxRequest } = useOpenRequests();
  const hasInbox = cards.includes('intake') || fixedJob === 'intake';
  const inbox = useInboxRows(hasInbox);
  const takesTap = takesInboxTap(view.kind);
  useEffect(() => {
    if (!inboxRequest || !hasInbox || !takesTap) return;
    openRequests.clearInbox();
    setView({ kind: 'intake' });
  }, [inboxRequest, hasInbox, takesTap]);

  const openCard = useCallback((card: Card) => {
    if (card === 'orders') setView({ kind: 'where' });
    else if (card === 'price') setView({ kind: 'price' });
    else if (card === 'count') setView({ kind: 'count' });
    else if (card === 'receive') setView({ kind: 'receive' });
    else if (card === 'labels') setView({ kind: 'labels' });
    else if (card === 'intake') setView({ kind: 'intake' });
    else if (card === 'register' || card === 'reports' || card === 'settings') setView({ kind: 'desk', page: card });
  }, []);
  // A job taken off the device (a new policy) leaves its view for home.
  const jobOfView: Card | null = view.kind === 'where' || view.kind === 'order' ? 'orders' : view.kind === 'price' || view.kind === 'count' || view.kind === 'receive' || view.kind === 'labels' || view.kind === 'intake' ? view.kind : null;
  const viewGone = jobOfView !== null && jobOfView !== fixedJob && !cards.includes(jobOfView);
  useEffect(() => {
    if (viewGone) setView({ kind: 'home' });
  }, [viewGone]);
  // A single job opens by itself whenever the view is home.
  useEffect(() => {
    if (view.kind === 'home' && sole !== null) openCard(sole);
  }, [view.kind, sole, openCard]);
  // An order made current elsewhere (the wide till before the window narrowed) is shown.
  useEffect(
    () => currentOrderStore.subscribe(() => {
      if (currentOrderStore.get().orderId !== null) setView((v) => (v.kind === 'where' || v.kind === 'home' ? { kind: 'order' } : v));
    }),
    [],
  );

  const toTables = useCallback(() => {
    state.clearOrder();
    setView({ kind: 'where' });
  }, [state]);
  const home: View = sole === 'orders' ? { kind: 'where' } : sole === 'price' ? { kind: 'price' } : sole === 'count' ? { kind: 'count' } : sole === 'receive' ? { kind: 'receive' } : sole === 'labels' ? { kind: 'labels' } : sole === 'intake' ? { kind: 'intake' } : { kind: 'home' };
  const atSole = (view.kind === 'where' && sole === 'orders') || (view.kind === 'price' && sole === 'price') || (view.kind === 'count' && sole === 'count') || (view.kind === 'receive' && sole === 'receive') || (view.kind === 'labels' && sole === 'labels') || (view.kind === 'intake' && sole === 'intake');

  if (view.kind === 'desk') return <DeskRouter role={role} page={view.page} onLeave={() => setView({ kind: 'home' })} />;

  const back = view.kind === 'order' ? { label: t('corvanto.handheld.back_tables'), go: toTables } : view.kind !== 'home' && !atSole ? { label: t('corvanto.handheld.back_home'), go: () => setView(home) } : null;
  const title = view.kind === 'home' ? (staff.staff?.name ?? '') : view.kind === 'where' ? t('corvanto.phone.card_orders') : view.kind === 'price' ? t('corvanto.phone.price_check') : view.kind === 'count' ? t('corvanto.phone.stock_count') : view.kind === 'receive' ? t('corvanto.handheld.card_receive') : view.kind === 'labels' ? t('corvanto.phone.card_labels') : view.kind === 'intake' ? t('corvanto.phone.card_intake') : view.kind === 'device' ? '' : orderTitle(state, plan, t);

  return (
    <TillContext.Provider value={context}>
      <div className="handheld">
        <header className="handheld__header">
          {back ? (
            <button type="button" className="handheld__back" aria-label={back.label} onClick={back.go}>
              ←
            </button>
          ) : null}
          <h1 className="handheld__title">{title}</h1>
          <MoreMenu fixed={fixedJob !== undefined} onDevice={() => setView({ kind: 'device' })} submit={context.submit} />
        </header>
        <main className="handheld__body">
          {view.kind === 'home' ? <Home submit={context.submit} cards={cards} waiting={inbox.pending.length} jobs={jobs} inventoryOn={modules.inventoryOn} own={ownOrders(state.offlineRows, open.rows, staff.staff?.id ?? null)} onCard={openCard} onOrder={(o) => showOwn(o, setView)} /> : null}
          {view.kind === 'where' ? <Where state={state} open={open} onShown={() => setView({ kind: 'order' })} /> : null}
          {view.kind === 'device' ? <DevicePage /> : null}
          {view.kind === 'price' ? <PriceView /> : null}
          {view.kind === 'count' ? <CountView /> : null}
          {view.kind === 'receive' ? <ReceiveView /> : null}
          {view.kind === 'labels' ? <LabelsView role={role} /> : null}
          {view.kind === 'intake' ? <InboxView deviceId={deviceId} inbox={inbox} /> : null}
          {view.kind === 'order' ? <OrderView state={state} master={role === 'master'} onTables={toTables} /> : null}
        </main>
        {state.approvalUi}
      </div>
    </TillContext.Provider>
  );
}

// A table is titled by the name the plan gives it, once; only a table the plan does not name is
// "Table" and its id.
function tableTitle(id: string, plan: FloorPlan, t: (key: string, values?: Record<string, unknown>) => string): string {
  return plan.tables.find((table) => table.id === id)?.name || t('corvanto.table', { id });
}

function orderTitle(state: TillState, plan: FloorPlan, t: (key: string, values?: Record<string, unknown>) => string): string {
  const { order, offlineOrder } = state.context;
  const table = order?.tableId ?? offlineOrder?.tableId ?? null;
  const tab = order?.tabName ?? offlineOrder?.tabName ?? null;
  const name = table ? tableTitle(table, plan, t) : tab ?? (order?.orderNumber != null ? t('corvanto.handheld.order_n', { n: order.orderNumber }) : '');
  const guests = order?.guestCount ?? null;
  return guests ? `${name} · ${t('corvanto.handheld.guests', { count: guests })}` : name;
}

function showOwn(own: OwnOrder, setView: (v: View) => void): void {
  if (own.kind === 'queued') currentOrderStore.setQueuedOnOpen(own.view.localOrderId);
  else currentOrderStore.setOrderId(own.row.id);
  setView({ kind: 'order' });
}

function Home({ cards, waiting, jobs, inventoryOn, own, onCard, onOrder, submit }: {
  submit: Submit;
  waiting: number;
  cards: Card[];
  jobs: readonly string[];
  inventoryOn: boolean;
  own: OwnOrder[];
  onCard: (card: Card) => void;
  onOrder: (own: OwnOrder) => void;
}) {
  const { t } = useT();
  if (cards.length === 0) {
    const stock = !inventoryOn && (jobs.includes('count') || jobs.includes('receive'));
    return (
      <div className="handheld__empty">
        <h2>{t('corvanto.phone.home_empty_title')}</h2>
        <p>{t(stock ? 'corvanto.phone.home_empty_module_body' : 'corvanto.phone.home_empty_body')}</p>
        <SignOutButton shift={undefined} submit={submit} />
      </div>
    );
  }
  const ownCount = own.length;
  return (
    <>
      <div className="handheld__cards">
        {cards.map((card) => {
          const [title, line] = CARD_TEXT[card];
          return (
            <button key={card} type="button" className="handheld__card" aria-label={t(title)} onClick={() => onCard(card)}>
              <strong>{t(title)}</strong>
              <small>{card === 'orders' && ownCount > 0 ? t('corvanto.handheld.own_count', { count: ownCount })
                : card === 'intake' && waiting > 0 ? t('corvanto.handheld.inbox_waiting', { count: waiting }) : t(line)}</small>
            </button>
          );
        })}
      </div>
      <OwnList own={own} onOrder={onOrder} />
    </>
  );
}

function OwnList({ own, onOrder }: { own: OwnOrder[]; onOrder: (own: OwnOrder) => void }) {
  const { t } = useT();
  if (own.length === 0) return null;
  return (
    <section className="handheld__own" aria-label={t('corvanto.handheld.own_title')}>
      <h2>{t('corvanto.handheld.own_title')}</h2>
      {own.map((o) =>
        o.kind === 'queued' ? (
          <button key={o.view.localOrderId} type="button" className="handheld__row" onClick={() => onOrder(o)}>
            <span>{o.view.tableId ? t('corvanto.table', { id: o.view.tableId }) : o.view.tabName ?? t('corvanto.order.queued_offline')}</span>
            <small>
              {t('corvanto.handheld.items_total', { count: o.count, total: formatMoney(o.totalMinor) })}
              {o.view.sentToKitchen ? ` · ${t('corvanto.handheld.sent')}` : ''}
            </small>
            <span className="handheld__badge handheld__badge--warn">{t('corvanto.order.offline_badge')}</span>
          </button>
        ) : (
          <button key={o.row.id} type="button" className="handheld__row" onClick={() => onOrder(o)}>
            <span>{o.row.tableId ? t('corvanto.table', { id: o.row.tableId }) : o.row.tabName ?? t('corvanto.handheld.order_n', { n: o.row.orderNumber ?? '' })}</span>
            <small>{t('corvanto.handheld.items_total', { count: o.row.itemCount, total: formatMoney(o.row.totalMinor) })}</small>
          </button>
        ),
      )}
    </section>
  );
}

function Where({ state, open, onShown }: { state: TillState; open: OpenOrders; onShown: () => void }) {
  const { t } = useT();
  const staff = useStaffState();
  const { settings, brand, busy, run } = state.context;
  const plan = useVenueSettings(loadFloorPlanLenient, NO_PLAN);
  const groups = useMemo(() => tableChoices(plan, settings.orderTypes), [plan, settings.orderTypes]);
  const [zone, setZone] = useState(0);
  const [guestsFor, setGuestsFor] = useState<FloorTable | null>(null);
  const [asking, setAsking] = useState<OrderType | null>(null);
  const own = ownOrders(state.offlineRows, open.rows, staff.staff?.id ?? null);
  const tables = groups[Math.min(zone, groups.length - 1)]?.tables ?? [];
  const [floorView, setFloorView] = useFloorView();
  const canvasBox = useRef<HTMLDivElement>(null);
  const [zoom, setZoom] = useState(100);
  // The zoom at which the smallest table is a finger wide, again whenever the zone changes.
  useEffect(() => {
    setZoom(clampZoom(startingZoom(tables, FLOOR_WIDTH, canvasBox.current?.clientWidth ?? 0)));
  }, [zone, floorView, tables]);
  const seating = groups.length > 0 && (open.read || !open.failed);

  const openWith = async (payload: OpenPayload) => {
    const opened = await run('open', () => state.openOrder(payload));
    if (opened === true) onShown();
    return opened === true;
  };
  const tapTable = (table: FloorTable) => {
    const found = open.rows.find((r) => r.tableId === table.id && r.status === 'open');
    if (found) {
      currentOrderStore.setOrderId(found.id);
      return onShown();
    }
    const queued = state.offlineRows.find((v) => v.tableId === table.id && v.status === 'pending' && v.orderId === null);
    if (queued) {
      currentOrderStore.setQueuedOnOpen(queued.localOrderId);
      return onShown();
    }
    const payload: OpenPayload = { orderType: 'dine_in', channel: CHANNEL_OF.dine_in, brand, tableId: table.id };
    if (settings.askGuestCount) setGuestsFor(table);
    else void openWith(payload);
  };
  const tableLook = (table: FloorTable) => {
    const orders = open.rows.filter((r) => r.tableId === table.id && r.status === 'open');
    const queued = state.offlineRows.find((v) => v.tableId === table.id && v.status === 'pending' && v.orderId === null);
    const count = orders.reduce((n, r) => n + r.itemCount, 0);
    const total = orders.reduce((n, r) => n + r.totalMinor, 0);
    const line = orders.length > 0
      ? t('corvanto.handheld.items_total', { count, total: formatMoney(total) })
      : queued
        ? t('corvanto.order.queued_offline')
        : table.seats > 0
          ? t('corvanto.handheld.seats', { count: table.seats })
          : t('corvanto.handheld.free');
    return { busy: orders.length > 0 || queued !== undefined, queued: orders.length === 0 && queued !== undefined, line };
  };
  // A take-away opens at once unless names are asked; a tab and a delivery always ask first.
  const startNew = (type: OrderType) => {
    if (type === 'take_away' && !settings.askCustomerName) void openWith({ orderType: 'take_away', channel: CHANNEL_OF.take_away, brand });
    else setAsking(type);
  };

  return (
    <>
      {open.failed && !open.read ? (
        <div className="handheld__notice" role="alert">
          <p>{t('corvanto.handheld.orders_unread')}</p>
          <button type="button" className="till-button till-button--outline" onClick={open.retry}>{t('corvanto.order.catalog_retry')}</button>
        </div>
      ) : null}
      {open.failed && open.read ? (
        <p className="handheld__stale">
          {t('corvanto.handheld.orders_stale')}{' '}
          <button type="button" className="till-button till-button--outline" onClick={open.retry}>{t('corvanto.order.catalog_retry')}</button>
        </p>
      ) : null}
      <OwnList own={own} onOrder={(o) => showOwn(o, () => onShown())} />
      {seating ? (
        <section aria-label={t('corvanto.handheld.tables')}>
          <h2>{t('corvanto.handheld.tables')}</h2>
          {groups.length > 1 ? (
            <div className="handheld__chips" role="group">
              {groups.map((g, i) => (
                <button key={g.zone?.id ?? 'rest'} type="button" className="till-button till-button--outline" aria-pressed={i === zone} onClick={() => setZone(i)}>
                  {g.zone?.name ?? t('corvanto.handheld.other_tables')}
                </button>
              ))}
            </div>
          ) : null}
          <div className="handheld__chips" role="group" aria-label={t('corvanto.handheld.show_tables_as')}>
            {(['plan', 'list'] as const).map((v) => (
              <button key={v} type="button" className="till-button till-button--outline" aria-pressed={floorView === v} onClick={() => setFloorView(v)}>
                {t(`corvanto.handheld.view_${v}`)}
              </button>
            ))}
          </div>
          {floorView === 'plan' ? (
            <div className="handheld__plan" ref={canvasBox}>
              <ZoomControl zoom={zoom} onZoom={setZoom} />
              <FloorCanvas
                tables={tables}
                decor={tables.length > 0 ? readDecor(plan.decor) : []}
                zoom={zoom}
                onTableClick={busy !== null ? undefined : tapTable}
                lookOf={(table) => {
                  const look = tableLook(table);
                  return {
                    className: look.queued ? 'handheld__table--queued' : look.busy ? 'handheld__table--busy' : undefined,
                    content: (
                      <>
                        {table.name || table.id}
                        <br />
                        {look.line}
                      </>
                    ),
                  };
                }}
              />
            </div>
          ) : (
          <div className="handheld__tables">
            {tables.map((table) => {
              const look = tableLook(table);
              return (
                <button key={table.id} type="button" className={look.busy ? 'handheld__table handheld__table--busy' : 'handheld__table'} aria-label={table.name || table.id} disabled={busy !== null} onClick={() => tapTable(table)}>
                  <strong>{table.name || table.id}</strong>
                  <small>{look.line}</small>
                </button>
              );
            })}
          </div>
          )}
        </section>
      ) : null}
      <div className="handheld__new">
        {NEW_ORDER_TYPES.filter((type) => settings.orderTypes.includes(type) && (type !== 'dine_in' || !seating)).map((type) => (
          <button key={type} type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={() => startNew(type)}>{t(NEW_ORDER_KEYS[type])}</button>
        ))}
      </div>
      {guestsFor ? (
        <div className="handheld__sheet" role="dialog" aria-label={tableTitle(guestsFor.id, plan, t)}>
          <h2>{tableTitle(guestsFor.id, plan, t)}</h2>
          <p>{t('corvanto.order.guests_question')}</p>
          <div className="handheld__guests">
            {Array.from({ length: 12 }, (_, i) => i + 1).map((n) => (
              <button
                key={n}
                type="button"
                className="till-button till-button--outline"
                disabled={busy !== null}
                onClick={() => void openWith({ orderType: 'dine_in', channel: CHANNEL_OF.dine_in, brand, tableId: guestsFor.id, guestCount: n }).then((ok) => ok && setGuestsFor(null))}
              >
                {n}
              </button>
            ))}
          </div>
          <button type="button" className="till-button till-button--outline" onClick={() => setGuestsFor(null)}>{t('common.cancel')}</button>
        </div>
      ) : null}
      {asking ? (
        <NewOrderSheet
          type={asking}
          brand={brand}
          askName={settings.askCustomerName}
          busy={busy === 'open'}
          onOpen={(payload, afterOpen) =>
            run('open', () => state.openOrder(payload, afterOpen)).then((opened) => {
              if (opened === true) onShown();
              return opened === true;
            })
          }
          onClose={() => setAsking(null)}
        />
      ) : null}
    </>
  );
}

const NEW_ORDER_TYPES: readonly OrderType[] = ['dine_in', 'take_away', 'delivery'];

const FLOOR_VIEW_KEY = 'phone_floor_view';

/** Plan or list, as last chosen on this device; a desktop program starts on the plan. */
function useFloorView(): ['plan' | 'list', (view: 'plan' | 'list') => void] {
  const [view, setView] = useState<'plan' | 'list'>('plan');
  useEffect(() => {
    let live = true;
    void store.getItem(FLOOR_VIEW_KEY).then((kept) => live && (kept === 'plan' || kept === 'list') && setView(kept), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  return [view, (next) => {
    setView(next);
    void store.setItem(FLOOR_VIEW_KEY, next).catch(() => undefined);
  }];
}

/** "More": this device's page, the time clock when it is on, signing out and the program's version; a fixed job offers only signing out. */
function MoreMenu({ fixed, onDevice, submit }: { fixed: boolean; onDevice: () => void; submit: Submit }) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const staff = useStaffState();
  const device = useShellDevice();
  const shift = useTimeClock(staff.staff?.id ?? null, device.training);
  if (fixed) {
    return (
      <span className="handheld__more">
        <SignOutButton shift={shift} submit={submit} />
      </span>
    );
  }
  const label = t('corvanto.order.more');
  return (
    <>
      <button ref={anchor} type="button" className="till-button till-button--outline handheld__more-button" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {label}
      </button>
      <Popover anchor={anchor} open={open} onClose={() => setOpen(false)} label={label}>
        <div role="menu" aria-label={label} className="handheld__more">
          <button type="button" role="menuitem" className="rail__button" onClick={() => {
            setOpen(false);
            onDevice();
          }}>
            {t('corvanto.device.title')}
          </button>
          {shift !== undefined ? <TimeClockButton shift={shift} submit={submit} folded={false} /> : null}
          <SignOutButton shift={shift} submit={submit} />
          <small className="handheld__version">{t('corvanto.about.version', { name: product.name, version: isolateLtr(FRONT_END_VERSION) })}</small>
        </div>
      </Popover>
    </>
  );
}
