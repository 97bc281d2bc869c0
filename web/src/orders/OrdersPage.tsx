// The orders page: the period's orders, filtered and searched on the spot, with one order's detail
// beside them, or instead of them on a page narrower than 60 rem.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router-dom';

import { formatBusinessDate, formatBusinessDateWithWeekday } from '../format/dates';
import { useT } from '../i18n/react';
import { member } from '../platform/guards';
import { readSettingOrNull } from '../platform/client';
import { HandoverDialog } from '../order/HandoverDialog';
import { useStaffState } from '../staff/state';
import { useDeviceId } from '../platform/device';
import { useCommandSubmit } from '../staff/commands';
import { showToast } from '../platform/toasts';
import { useVenueSettings } from '../platform/venue-settings';
import { useHandover, useScanner } from '../scanner/hooks';
import { parcelOrderId } from '../scanner/parcel';
import { loadScanSettings, type ScanSettings } from '../scanner/settings';
import { Toasts } from '../ui/Toasts';
import { filterRows, outsidePeriod, PERIODS, searchNeedle, type Period } from './list';
import { CustomerFilterDialog } from './CustomerFilterDialog';
import { OrderDetail } from './OrderDetail';
import { OrderRow } from './OrderRow';
import { useOrderList } from './useOrderList';
import '../ui/till.css';
import './orders.css';
import { rootRem } from '../ui/rem';

const TICK_MS = 10_000;
const NARROW_REM = 60;

// Narrow by the page's own width, not the window's: the rail beside it takes its share.
function useNarrowPage(): [(element: HTMLElement | null) => void, boolean] {
  const [narrow, setNarrow] = useState(false);
  const observer = useRef<ResizeObserver | null>(null);
  const measure = useCallback((element: HTMLElement | null) => {
    observer.current?.disconnect();
    if (!element || typeof ResizeObserver === 'undefined') return;
    const rem = rootRem();
    observer.current = new ResizeObserver(([entry]) => setNarrow((entry?.contentRect.width ?? Infinity) < NARROW_REM * rem));
    observer.current.observe(element);
  }, []);
  return [measure, narrow];
}

function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function Toggle({ on, onChange, children }: { on: boolean; onChange: (on: boolean) => void; children: string }) {
  return (
    <button type="button" className="till-button till-button--outline" aria-pressed={on} onClick={() => onChange(!on)}>
      {children}
    </button>
  );
}

type CustomerFilter = { id: string; name: string };

/** The customer another screen opened the page for, by the route's state. */
function customerAsked(state: unknown): CustomerFilter | null {
  const id = member(state, 'customerId');
  const name = member(state, 'customerName');
  return typeof id === 'string' && id !== '' ? { id, name: typeof name === 'string' ? name : id } : null;
}

/** Whether the customers module is on; off until read. */
function useCustomersOn(): boolean {
  const [on, setOn] = useState(false);
  useEffect(() => {
    let live = true;
    void readSettingOrNull('customers.enabled').then((value) => live && setOn(value === true), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  return on;
}

export function OrdersPage({ initialOrderId = null }: { initialOrderId?: string | null }) {
  const location = useLocation();
  const [customer, setCustomer] = useState<CustomerFilter | null>(() => customerAsked(location.state));
  const { t, language } = useT();
  const { staff: me } = useStaffState();
  const [measure, narrow] = useNarrowPage();
  const now = useNow();
  const [period, setPeriod] = useState<Period>(() => (customer ? 'all' : 'today'));
  const [search, setSearch] = useState('');
  const [openOnly, setOpenOnly] = useState(false);
  const [toSendOn, setToSendOn] = useState(false);
  const [onTheRoadOn, setOnTheRoadOn] = useState(false);
  const [server, setServer] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(initialOrderId);
  const list = useOrderList(period, search, customer?.id ?? null);
  const [handingOver, setHandingOver] = useState(false);
  const customersOn = useCustomersOn();
  const [pickingCustomer, setPickingCustomer] = useState(false);
  const { submit, approvalUi } = useCommandSubmit(useDeviceId(), async () => list.reload());
  const rowRefs = useRef(new Map<string, HTMLButtonElement>());

  // A parcel label's code opens its order; any finished burst counts, the scan test is not applied.
  const scanSettings = useVenueSettings<ScanSettings | null>(loadScanSettings, null);
  const openParcel = (text: string) => {
    const orderId = parcelOrderId(text);
    if (orderId) setSelected(orderId);
    else showToast({ tone: 'error', title: t('corvanto.scan.not_parcel') });
  };
  const scannerError = useScanner(scanSettings, (text) => openParcel(text));
  useHandover(openParcel);
  useEffect(() => {
    if (scannerError) showToast({ id: 'scanner-error', tone: 'error', title: scannerError });
  }, [scannerError]);

  const shown = useMemo(
    () =>
      filterRows(list.rows, {
        openOnly,
        toSend: toSendOn ? new Set(list.toSend) : null,
        onTheRoad: onTheRoadOn ? new Set(list.onTheRoad) : null,
        server,
        search,
        searchedByBackend: list.searchedByBackend,
      }),
    [list.rows, list.toSend, list.onTheRoad, list.searchedByBackend, openOnly, toSendOn, onTheRoadOn, server, search],
  );

  const staffName = (id: string) => (id === me?.id ? t('corvanto.orders.yours') : (list.staff.find((s) => s.id === id)?.name ?? id));
  const mineCount = me ? list.openRows.filter((r) => r.status === 'open' && r.servedByStaffId === me.id).length : 0;
  const active = list.staff.filter((s) => s.active);
  const searching = searchNeedle(search) !== '';
  const filtered = openOnly || toSendOn || onTheRoadOn || server !== null;
  const outside = outsidePeriod(list.rows, { toSendOn, onTheRoadOn, toSend: list.toSend, onTheRoad: list.onTheRoad, searching, period });

  const backToList = () => {
    const row = selected;
    setSelected(null);
    if (row) queueMicrotask(() => rowRefs.current.get(row)?.focus());
  };

  const listPane = (
    <section className="orders-page__list" aria-label={t('corvanto.orders.list')}>
      {customer ? (
        <p className="orders-page__customer" role="status">
          {t('corvanto.orders.one_customer')} <strong>{customer.name}</strong>
        </p>
      ) : null}
      {list.state === 'error' ? (
        <div className="orders-page__notice" role="alert">
          <p>{t('corvanto.orders.load_failed')}</p>
          <button type="button" className="till-button till-button--outline" onClick={list.reload}>
            {t('common.retry')}
          </button>
        </div>
      ) : null}
      {list.truncated ? <p className="orders-page__note">{t('corvanto.orders.truncated', { count: list.rows.length })}</p> : null}
      {searching && period !== 'all' && shown.length > 0 && list.state === 'ok' ? (
        <p className="orders-page__note">
          {t('corvanto.orders.scoped_matches', { count: shown.length, period: t(`corvanto.orders.period_${period}`) })}{' '}
          <button type="button" className="till-button till-button--outline" onClick={() => setPeriod('all')}>
            {t('corvanto.orders.search_all')}
          </button>
        </p>
      ) : null}
      {outside && list.state === 'ok' ? (
        <p className="orders-page__note">
          {t(`corvanto.orders.more_${outside.kind}`, { count: outside.count })}{' '}
          {period !== 'all' ? (
            <button type="button" className="till-button till-button--outline" onClick={() => setPeriod('all')}>
              {t('corvanto.orders.period_all')}
            </button>
          ) : null}
        </p>
      ) : null}
      {shown.length === 0 && list.state !== 'loading' ? (
        <EmptyList period={period} searching={searching} filtered={filtered} hidden={list.rows.length} onSearchAll={() => setPeriod('all')} />
      ) : (
        <ul className="orders-page__rows">
          {shown.map((row, index) => (
            <li key={row.id}>
              {period !== 'today' && row.businessDate !== shown[index - 1]?.businessDate ? (
                <DayHeading date={row.businessDate} count={shown.filter((r) => r.businessDate === row.businessDate).length} language={language} />
              ) : null}
              <OrderRow
                row={row}
                now={now}
                selected={row.id === selected}
                server={staffName}
                onOpen={() => setSelected(row.id)}
                buttonRef={(el) => (el ? rowRefs.current.set(row.id, el) : rowRefs.current.delete(row.id))}
              />
            </li>
          ))}
        </ul>
      )}
    </section>
  );

  const detail = selected ? (
    <OrderDetail key={selected} orderId={selected} narrow={narrow} onBack={backToList} staffName={staffName} onReadList={list.reload} onOpen={setSelected} />
  ) : (
    <p className="orders-page__pick">{t('corvanto.orders.pick_one')}</p>
  );

  return (
    <div ref={measure} className={narrow ? 'orders-page orders-page--narrow' : 'orders-page'}>
      <header className="orders-page__header">
        <h1>{t('corvanto.orders.title')}</h1>
        {list.businessDate !== null ? (
          <select aria-label={t('corvanto.orders.period')} value={period} onChange={(event) => setPeriod(PERIODS.find((p) => p === event.target.value) ?? 'today')}>
            {PERIODS.map((p) => (
              <option key={p} value={p}>
                {t(`corvanto.orders.period_${p}`)}
              </option>
            ))}
          </select>
        ) : null}
        <input type="search" aria-label={t('corvanto.orders.search')} placeholder={t('corvanto.orders.search')} value={search} onChange={(event) => setSearch(event.target.value)} />
        {customer ? (
          // A filter a screen opened the page with stays clearable even with the module since off.
          <span className="orders-page__customer-chip">
            {customer.name}
            <button type="button" className="till-button till-button--outline" aria-label={t('corvanto.orders.clear_customer')} title={t('corvanto.orders.clear_customer')} onClick={() => setCustomer(null)}>
              ✕
            </button>
          </span>
        ) : customersOn ? (
          <button type="button" className="till-button till-button--outline" onClick={() => setPickingCustomer(true)}>{t('corvanto.orders.filter_customer')}</button>
        ) : null}
        <Toggle on={openOnly} onChange={setOpenOnly}>{t('corvanto.orders.open_only')}</Toggle>
        {list.toSend.length > 0 || toSendOn ? (
          <Toggle on={toSendOn} onChange={(on) => { setToSendOn(on); if (on) setOnTheRoadOn(false); }}>{t('corvanto.orders.to_send', { count: list.toSend.length })}</Toggle>
        ) : null}
        {list.onTheRoad.length > 0 || onTheRoadOn ? (
          <Toggle on={onTheRoadOn} onChange={(on) => { setOnTheRoadOn(on); if (on) setToSendOn(false); }}>{t('corvanto.orders.on_the_road', { count: list.onTheRoad.length })}</Toggle>
        ) : null}
        {me ? (
          <Toggle on={server === me.id} onChange={(on) => setServer(on ? me.id : null)}>
            {mineCount > 0 ? t('corvanto.orders.mine_count', { count: mineCount }) : t('corvanto.orders.mine')}
          </Toggle>
        ) : null}
        {active.length > 1 ? (
          <select aria-label={t('corvanto.orders.server_filter')} value={server ?? ''} onChange={(event) => setServer(event.target.value || null)}>
            <option value="">{t('corvanto.orders.all_servers')}</option>
            {active.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        ) : null}
        {me ? (
          <button type="button" className="till-button till-button--outline" onClick={() => setHandingOver(true)}>
            {t('corvanto.handover.title')}
          </button>
        ) : null}
      </header>
      <div className="orders-page__body">
        {/* The detail keeps its place in the tree whatever the width, so that a dialog opened from
            it outlives the page turning narrow or wide. */}
        {narrow && selected ? null : listPane}
        {narrow && !selected ? null : <div className="orders-page__detail">{detail}</div>}
      </div>
      {handingOver && me ? (
        <HandoverDialog
          from={me}
          submit={submit}
          onDone={() => {
            setHandingOver(false);
            list.reload();
          }}
          onClose={() => setHandingOver(false)}
        />
      ) : null}
      {pickingCustomer ? (
        <CustomerFilterDialog
          onChoose={(chosen) => {
            setCustomer(chosen);
            setPickingCustomer(false);
          }}
          onClose={() => setPickingCustomer(false)}
        />
      ) : null}
      {approvalUi}
      <Toasts />
    </div>
  );
}

function DayHeading({ date, count, language }: { date: string; count: number; language: string }) {
  const { t } = useT();
  const weekday = formatBusinessDateWithWeekday(date, language).replace(formatBusinessDate(date), '').trim();
  return (
    <h2 className="orders-page__day">
      {formatBusinessDate(date)}
      {weekday ? ` · ${weekday}` : ''} <span className="orders-page__muted">{t('corvanto.orders.day_orders', { count })}</span>
    </h2>
  );
}

function EmptyList({ period, searching, filtered, hidden, onSearchAll }: { period: Period; searching: boolean; filtered: boolean; hidden: number; onSearchAll: () => void }) {
  const { t } = useT();
  let title: string;
  let hint: string;
  if (searching && !filtered) [title, hint] = [t('corvanto.orders.empty_search'), t('corvanto.orders.empty_search_hint')];
  else if (hidden > 0) [title, hint] = [t('corvanto.orders.empty_filters'), t('corvanto.orders.hidden_by_filters', { count: hidden })];
  else if (period === 'today') [title, hint] = [t('corvanto.orders.empty_today'), t('corvanto.orders.empty_today_hint')];
  else [title, hint] = [t('corvanto.orders.empty_period'), t('corvanto.orders.empty_period_hint')];
  return (
    <div className="orders-page__empty">
      <h2>{title}</h2>
      <p>{hint}</p>
      {searching && period !== 'all' ? (
        <button type="button" className="till-button till-button--outline" onClick={onSearchAll}>
          {t('corvanto.orders.search_all')}
        </button>
      ) : null}
    </div>
  );
}
