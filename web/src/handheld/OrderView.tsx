// The handheld's order view: the catalog as one virtualised list, the options sheet, the cart bar
// with course sending, the order sheet with the kitchen's states, and the pay sheet. A queued
// order shows the offline bar and sheet instead.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { commands } from '../generated/bindings';
import type { OrderItemView } from '../generated/records';
import { formatMoney, moneySettings } from '../format/money';
import { useT } from '../i18n/react';
import { localised, type CatalogItem } from '../order/catalog/catalog';
import { findList, pricedItem } from '../order/catalog/pricing';
import { openEntry, payFigures, quickAmounts, tapQuickAmount, typeEntry, pickEntry, type PayEntry, type PaymentOption } from '../order/pay-math';
import { DEFAULT_PAY_SETTINGS, readPaySettings } from '../order/pay-settings';
import { defaultOrderSettings, loadOrderSettings } from '../order/order-settings';
import { showToast } from '../platform/toasts';
import { useVenueSettings } from '../platform/venue-settings';
import { ConfirmButton } from '../ui/ConfirmButton';
import { useLink } from '../lan/LinkBanner';
import { NumericKeypad } from '../ui/NumericKeypad';
import '../till/pay/pay.css';
import { DiscountDialog, ReasonDialog } from '../till/adjust/dialogs';
import { catalogGroups } from '../order/entry/groups';
import { useCatalog } from '../till/catalog/useCatalog';
import { enqueueItem, tapItem, type AddContext, type Prompts } from '../till/entry/add';
import { ItemOptionsDialog } from '../order/entry/ItemOptionsDialog';
import { CatalogAgeCheck, type AgeAsk } from '../till/catalog/CatalogAgeCheck';
import { CatalogItemDetails } from '../till/catalog/CatalogItemDetails';
import { CategoryChips } from '../order/entry/CategoryChips';
import { measureText, useSellingState } from '../order/entry/CatalogItemCard';
import type { TillState } from '../till/order-state';
import { QueuedCartBar, QueuedOrderSheet } from './Queued';
import { payNotices, sendPlan } from './rules';

type Row = { kind: 'heading'; key: string; text: string } | { kind: 'item'; key: string; item: CatalogItem };

/** The rows drawn beyond the visible ones. */
export const OVERSCAN = 6;

export function OrderView({ state, master, onTables }: { state: TillState; master: boolean; onTables: () => void }) {
  const { t } = useT();
  const { order, offlineOrder } = state.context;
  const [sheet, setSheet] = useState<'order' | 'pay' | null>(null);
  if (offlineOrder) {
    return (
      <>
        <CatalogList state={state} />
        <QueuedCartBar state={state} onOpen={() => setSheet('order')} />
        {sheet ? <QueuedOrderSheet state={state} onClose={() => setSheet(null)} onTables={onTables} /> : null}
      </>
    );
  }
  if (!order) return <p className="handheld__hint">{t('corvanto.order.no_open_order')}</p>;
  if (order.status !== 'open') {
    return (
      <div className="handheld__closed">
        <h2>{t(order.status === 'voided' ? 'corvanto.handheld.voided' : order.status === 'written_off' ? 'corvanto.handheld.written_off' : 'corvanto.handheld.settled')}</h2>
        <p>{formatMoney(order.totalMinor)}</p>
        <button type="button" className="till-button till-button--primary" onClick={onTables}>{t('corvanto.handheld.back_tables')}</button>
        <button type="button" className="till-button till-button--outline" onClick={() => setSheet('order')}>{t('corvanto.handheld.view_order')}</button>
        {sheet === 'order' ? <OrderSheet state={state} master={master} onClose={() => setSheet(null)} onPay={() => setSheet('pay')} onTables={onTables} /> : null}
      </div>
    );
  }
  return (
    <>
      <CourseBar state={state} />
      <CatalogList state={state} />
      <CartBar state={state} onOpen={() => setSheet('order')} onTables={onTables} />
      {sheet === 'order' ? <OrderSheet state={state} master={master} onClose={() => setSheet(null)} onPay={() => setSheet('pay')} onTables={onTables} /> : null}
      {sheet === 'pay' ? <PaySheet state={state} master={master} onClose={() => setSheet(null)} onTables={onTables} /> : null}
    </>
  );
}

function CourseBar({ state }: { state: TillState }) {
  const { t } = useT();
  const { coursing, addingCourse, pickCourse, settings } = state.context;
  if (!coursing) return null;
  const names = settings.courseNames ?? ['corvanto.coursing.default_1', 'corvanto.coursing.default_2', 'corvanto.coursing.default_3'].map((k) => t(k));
  return (
    <div className="handheld__chips" role="group" aria-label={t('corvanto.order.course_adding_to')}>
      <span>{t('corvanto.order.course_adding_to')}</span>
      <button type="button" className="till-button till-button--outline" aria-pressed={addingCourse === null} onClick={() => pickCourse(null)}>{t('corvanto.order.course_none')}</button>
      {names.map((name, i) => (
        <button key={name} type="button" className="till-button till-button--outline" aria-pressed={addingCourse === i + 1} onClick={() => pickCourse(i + 1)}>{name}</button>
      ))}
    </div>
  );
}

/** The catalog's rows for the shown order: headings and items, priced for its price list. */
export function catalogRows(data: ReturnType<typeof useCatalog>, priceListId: string | null | undefined, category: string | null, query: string, language: string): Row[] {
  const list = findList(data.priceLists, priceListId);
  const groups = catalogGroups({ brands: data.catalog ?? [], active: data.active, category, query, sortByName: false, language });
  const searching = query.trim() !== '';
  return groups.flatMap((g): Row[] => {
    const brand = searching ? data.brands.find((b) => b.slug === g.brand) : undefined;
    const title = localised(g.title, language);
    return [
      { kind: 'heading', key: g.key, text: brand ? `${localised(brand.name, language)} · ${title}` : title },
      ...g.items.map((item): Row => ({ kind: 'item', key: `${g.key}/${item.id}`, item: pricedItem(item, list) })),
    ];
  });
}

// More chips than two rows hold in the widest handheld window (52 rem), so the strip starts full.
const FIRST_CHIPS = 24;

// The rows last built, kept across openings of the order view: the held catalog document is the
// same object until it changes, and building the rows of a large one is most of the first paint.
let keptRows: { from: readonly unknown[]; rows: Row[] } | null = null;
function shownRows(data: ReturnType<typeof useCatalog>, priceListId: string | null | undefined, category: string | null, query: string, language: string): Row[] {
  const from = [data.catalog, data.priceLists, data.brands, data.active, priceListId, category, query, language];
  if (keptRows && keptRows.from.every((v, i) => v === from[i])) return keptRows.rows;
  keptRows = { from, rows: catalogRows(data, priceListId, category, query, language) };
  return keptRows.rows;
}

function CatalogList({ state }: { state: TillState }) {
  const { t, language } = useT();
  const data = useCatalog();
  const { order, offlineOrder } = state.context;
  const [query, setQuery] = useState('');
  const [category, setCategory] = useState<string | null>(null);
  const [options, setOptions] = useState<CatalogItem | null>(null);
  const [ageAsk, setAgeAsk] = useState<AgeAsk | null>(null);
  const [details, setDetails] = useState<CatalogItem | null>(null);
  const orderSettings = useVenueSettings(loadOrderSettings, defaultOrderSettings);
  const rows = shownRows(data, order ? order.priceListId : offlineOrder?.priceListId, category, query, language);
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualizer({ count: rows.length, getScrollElement: () => scroller.current, estimateSize: (i) => (rows[i]?.kind === 'heading' ? 37 : 57), overscan: OVERSCAN });
  useEffect(() => {
    scroller.current?.scrollTo?.({ top: 0 });
  }, [category, query, data.active]);

  const latest = useRef(state);
  latest.current = state;
  const ctx = (): AddContext => {
    const s = latest.current;
    return {
      order: () => s.context.latestRecord?.() ?? s.context.order,
      offlineOrder: () => s.context.offlineOrder,
      submit: s.context.submit,
      enqueueAdd: (name, task) => s.context.enqueueAdd(name, () => task()),
      changeQty: (lineId, qty) => s.context.submit('item.set_qty', { orderItemId: lineId, qty }),
      reread: () => s.context.refreshOrder(),
      shownQty: (lineId) => s.qtyOverride.get(lineId),
      activeBrand: data.active,
      addingCourse: s.context.addingCourse,
      takeNextQty: () => null,
      markHandChanged: () => undefined,
      resetCategory: () => setCategory(null),
      nameOf: (item) => localised(item.name, language),
      notify: (toast) => showToast({ tone: toast.tone, title: toast.title }),
      t,
    };
  };
  const prompts: Prompts = {
    measure: () => showToast({ tone: 'error', title: t('corvanto.handheld.weighed_at_terminal') }),
    options: (item) => setOptions(item),
    ageCheck: (item, goOn) => setAgeAsk({ item, goOn }),
    openOrder: () => undefined,
  };
  const tap = (item: CatalogItem) => void tapItem(ctx(), prompts, item);

  const active = data.catalog?.find((b) => b.brand === data.active);
  const chips = query.trim() === '' && (active?.sections.length ?? 0) > 1 ? active!.sections : [];
  // The first chips fill the strip's two rows at once; the rest (a catalog may have hundreds of
  // sections) follow a frame later, scrolled out of view anyway, so they do not hold up the list.
  const [allChips, setAllChips] = useState(false);
  useEffect(() => {
    if (allChips || chips.length <= FIRST_CHIPS) return;
    const frame = requestAnimationFrame(() => setAllChips(true));
    return () => cancelAnimationFrame(frame);
  }, [allChips, chips.length]);
  const shownChips = allChips ? chips : chips.slice(0, FIRST_CHIPS);
  let empty: string | null = null;
  if (data.catalog === null && data.failure === null) empty = t('corvanto.handheld.loading');
  else if (rows.length === 0 && query.trim() !== '') empty = t('corvanto.handheld.no_match');
  else if (rows.length === 0 && data.failure === null) empty = t('corvanto.handheld.catalog_empty');

  return (
    <section className="handheld__catalog" aria-label={t('corvanto.order.catalog')}>
      {data.failure !== null && data.catalog === null ? (
        <div role="alert" className="handheld__notice">
          <p>{t('corvanto.handheld.catalog_unread')}</p>
          <button type="button" className="till-button till-button--outline" onClick={data.retry}>{t('corvanto.order.catalog_retry')}</button>
        </div>
      ) : null}
      {empty ? <p className="handheld__hint">{empty}</p> : null}
      {/* Put on screen with the catalog and its chips, so the list measures the box it really gets. */}
      {data.catalog !== null ? (
        <div className="handheld__list" ref={scroller}>
          <div style={{ height: virtual.getTotalSize(), position: 'relative' }}>
            {virtual.getVirtualItems().map((v) => {
              const row = rows[v.index]!;
              const style = { position: 'absolute' as const, top: 0, left: 0, right: 0, transform: `translateY(${v.start}px)` };
              if (row.kind === 'heading') {
                return <h3 key={row.key} className="handheld__heading" style={style} data-index={v.index} ref={virtual.measureElement}>{row.text}</h3>;
              }
              return (
                <div key={row.key} className="handheld__item-row" style={style} data-index={v.index} ref={virtual.measureElement}>
                  <ItemRow item={row.item} onTap={tap} onDetails={setDetails} />
                </div>
              );
            })}
          </div>
        </div>
      ) : null}
      <div className="handheld__filter">
        {query.trim() === '' && data.brands.length > 1 ? (
          <div className="handheld__chips" role="group" aria-label={t('corvanto.handheld.brands')}>
            {data.brands.map((b) => (
              <button
                key={b.slug}
                type="button"
                className="till-button till-button--outline"
                aria-pressed={b.slug === data.active}
                onClick={() => {
                  data.setActive(b.slug);
                  state.context.setBrand(b.slug);
                  setCategory(null);
                }}
              >
                {localised(b.name, language)}
              </button>
            ))}
          </div>
        ) : null}
        {chips.length > 0 ? (
          <CategoryChips sections={shownChips} category={category} onPick={setCategory} className="handheld__chips" buttonClassName="till-button till-button--outline" />
        ) : null}
        <input
          type="search"
          className="handheld__search"
          value={query}
          aria-label={data.brands.length > 1 ? t('corvanto.order.search_all_brands') : t('corvanto.order.search_menu')}
          placeholder={data.brands.length > 1 ? t('corvanto.order.search_all_brands') : t('corvanto.order.search_menu')}
          onChange={(e) => setQuery(e.target.value)}
        />
      </div>
      {options ? (
        <ItemOptionsDialog
          item={options}
          dineIn={order?.orderType === 'dine_in'}
          noteBlocks={state.context.settings.noteBlocks}
          onClose={() => setOptions(null)}
          onConfirm={({ modifiers, note }) => {
            const item = options;
            setOptions(null);
            void enqueueItem(ctx(), item, { modifiers, note });
          }}
        />
      ) : null}
      {details ? (
        <CatalogItemDetails item={details} data={data} show={{ allergens: orderSettings.detailsAllergens, product: orderSettings.detailsProduct }} onClose={() => setDetails(null)} />
      ) : null}
      {ageAsk && order ? (
        // The check is stored; the next read of the order carries it before the line goes on.
        <CatalogAgeCheck ask={ageAsk} orderId={order.id} language={language} onClose={() => setAgeAsk(null)} goOn={(asked) => void state.context.refreshOrder().then(() => asked.goOn())} />
      ) : null}
    </section>
  );
}

/** One catalog row: the name, its marks (sold out, not sold now, the age, the measure), the price and a details button. */
function ItemRow({ item, onTap, onDetails }: { item: CatalogItem; onTap: (item: CatalogItem) => void; onDetails: (item: CatalogItem) => void }) {
  const { t, language } = useT();
  const name = localised(item.name, language) || item.id;
  const selling = useSellingState(item.sellingHours);
  const soldOut = !item.inStock;
  const scale = measureText(item, t);
  return (
    <>
      <button type="button" className="handheld__item" aria-label={name} disabled={soldOut || !selling.sells || !item.active} onClick={() => onTap(item)}>
        <span>{name}</span>
        {soldOut ? <small className="handheld__badge">{t('corvanto.order.sold_out')}</small> : null}
        {!soldOut && !selling.sells ? <small className="handheld__badge">{t('corvanto.order.not_sold_now')}</small> : null}
        {item.minimumAge !== null ? <small className="handheld__badge">{`${item.minimumAge}+`}</small> : null}
        {scale ? <small className="handheld__badge">{scale}</small> : null}
        <span className="handheld__price">{formatMoney(item.priceMinor)}</span>
      </button>
      <button type="button" className="till-button till-button--outline handheld__details" aria-label={t('corvanto.order.item_details_for', { item: name })} onClick={() => onDetails(item)}>
        ⓘ
      </button>
    </>
  );
}

const shownLines = (lines: readonly OrderItemView[]) => lines.filter((l) => l.status === 'pending' || l.status === 'fired' || l.status === 'no_kitchen');

function useSend(state: TillState, onTables: () => void) {
  const { t } = useT();
  const { order, coursing, addingCourse, settings, submit, busy, run } = state.context;
  const names = settings.courseNames;
  if (!order) return null;
  const pending = order.items.filter((l) => l.status === 'pending');
  const plan = sendPlan(order, coursing, addingCourse);
  const courseName = (c: number) => names?.[c - 1] ?? t(`corvanto.coursing.default_${c}`, { defaultValue: String(c) });
  const label =
    busy === 'send'
      ? t('corvanto.order.working')
      : plan.label === 'uncoursed'
        ? t('corvanto.order.course_send_uncoursed')
        : plan.label === 'course'
          ? t('corvanto.order.course_send', { course: courseName(plan.course) })
          : pending.length > 0
            ? t('corvanto.order.send_count', { count: pending.reduce((n, l) => n + l.qty, 0) })
            : t('corvanto.order.send_to_kitchen');
  const send = () =>
    void run('send', async () => {
      if (await submit('order.send', plan.payload)) onTables();
    });
  return { label, send, disabled: pending.length === 0 || busy !== null, pending: pending.length };
}

function CartBar({ state, onOpen, onTables }: { state: TillState; onOpen: () => void; onTables: () => void }) {
  const { t } = useT();
  const { order, settings } = state.context;
  const send = useSend(state, onTables);
  if (!order) return null;
  const lines = shownLines(order.items);
  return (
    <div className="handheld__cart">
      <button type="button" className="till-button till-button--outline handheld__cart-open" onClick={onOpen}>
        {t('corvanto.handheld.items', { count: lines.length })} · {formatMoney(order.totalMinor)}
      </button>
      {settings.kitchenScreens && send ? (
        <button type="button" className="till-button till-button--primary" disabled={send.disabled} onClick={send.send}>{send.label}</button>
      ) : null}
    </div>
  );
}

function kitchenText(line: OrderItemView, now: number, t: (key: string, values?: Record<string, unknown>) => string): string {
  if (line.status === 'pending') return t('corvanto.handheld.state_pending');
  if (line.status === 'no_kitchen') return t('corvanto.handheld.state_no_kitchen');
  if (line.ticketPrintFailed) return t('corvanto.handheld.state_not_printed');
  if (line.kitchenState === 'ready') return t('corvanto.handheld.state_ready');
  if (line.kitchenState === 'served') return t('corvanto.handheld.state_served');
  const minutes = line.firedAt ? Math.floor((now - Date.parse(line.firedAt)) / 60000) : 0;
  if (line.kitchenState === 'cooking') return minutes > 0 ? t('corvanto.handheld.state_cooking_for', { count: minutes }) : t('corvanto.handheld.state_cooking');
  return minutes < 1 ? t('corvanto.handheld.fired_now') : t('corvanto.handheld.fired_ago', { count: minutes });
}

function useNow(ms: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return now;
}

function usePayOptions(master: boolean): PaymentOption[] {
  const pay = useVenueSettings(readPaySettings, DEFAULT_PAY_SETTINGS);
  // null: the device names no options and takes every one; unread: it takes none for now.
  const [listed, setListed] = useState<string[] | null | 'unread'>('unread');
  useEffect(() => {
    let live = true;
    void commands.thisDevicePayments().then(
      (r) => live && setListed(r.status === 'ok' ? (r.data?.options ?? null) : 'unread'),
      () => live && setListed('unread'),
    );
    return () => {
      live = false;
    };
  }, []);
  const enabled = pay.options.filter((o) => o.enabled);
  if (master || listed === null) return enabled;
  return listed === 'unread' ? [] : enabled.filter((o) => listed.includes(o.id));
}

function useBillAccepted(master: boolean): boolean {
  const [accepted, setAccepted] = useState(true);
  useEffect(() => {
    if (master) return;
    let live = true;
    // While the master's kinds are not known, every kind counts as accepted.
    void commands.lanMaster().then((info) => live && info !== null && setAccepted(info.commands.includes('order.request_bill')), () => undefined);
    return () => {
      live = false;
    };
  }, [master]);
  return accepted;
}

function OrderSheet({ state, master, onClose, onPay, onTables }: { state: TillState; master: boolean; onClose: () => void; onPay: () => void; onTables: () => void }) {
  const { t } = useT();
  const { order, settings, submit, busy, run } = state.context;
  const now = useNow(10_000);
  const payOptions = usePayOptions(master);
  const billAccepted = useBillAccepted(master);
  const send = useSend(state, onTables);
  const [adjust, setAdjust] = useState<{ kind: 'discount'; line?: OrderItemView } | { kind: 'void'; line: OrderItemView } | null>(null);
  if (!order) return null;
  const lines = shownLines(order.items);
  const open = order.status === 'open';
  const percent = (bp: number) => `${bp / 100}%`;
  const nothingPending = !settings.kitchenScreens || !order.items.some((l) => l.status === 'pending');
  const due = order.totalMinor - order.paidMinor;
  const canPay = payOptions.length > 0 && order.platform === null && due > 0;
  return (
    <div className="handheld__sheet" role="dialog" aria-label={t('corvanto.handheld.order_sheet')}>
      <ul className="handheld__lines">
        {lines.map((line) => {
          const editable = open && (line.status === 'pending' || line.status === 'no_kitchen');
          const qty = state.qtyOverride.get(line.id) ?? line.qty;
          return (
            <li key={line.id} className={line.status === 'fired' ? 'handheld__line handheld__line--sent' : 'handheld__line'}>
              <div>
                <strong>{qty} × {line.name}</strong>
                {line.modifiers.length > 0 ? <small>{line.modifiers.map((m) => m.name).join(' · ')}</small> : null}
                {line.note ? <small>{line.note}</small> : null}
                <small>{kitchenText(line, now, t)}</small>
              </div>
              <span>{formatMoney(line.lineTotalMinor)}</span>
              {editable ? (
                <div className="handheld__line-acts">
                  <button type="button" className="till-button till-button--outline" aria-label={t('corvanto.handheld.one_less')} onClick={() => (qty <= 1 ? void submit('item.remove', { orderItemId: line.id }) : state.stepQty(line, -1))}>−</button>
                  <button type="button" className="till-button till-button--outline" aria-label={t('corvanto.order.qty_more')} onClick={() => state.stepQty(line, 1)}>+</button>
                  <ConfirmButton onConfirm={() => void submit('item.remove', { orderItemId: line.id })}>{t('common.remove')}</ConfirmButton>
                </div>
              ) : null}
              {master && open ? (
                <div className="handheld__line-acts">
                  <button type="button" className="till-button till-button--outline" onClick={() => setAdjust({ kind: 'discount', line })}>{t('corvanto.handheld.discount')}</button>
                  {line.status === 'fired' ? (
                    <button type="button" className="till-button till-button--outline" onClick={() => setAdjust({ kind: 'void', line })}>{t('corvanto.order.act_void_item')}</button>
                  ) : null}
                </div>
              ) : null}
            </li>
          );
        })}
      </ul>
      {master ? (
        <>
          {order.discounts.map((d) => (
            <p key={d.id} className="handheld__line">
              <span>
                − {t(d.orderItemId ? 'corvanto.order.discount_scope_line' : 'corvanto.order.discount_scope_order')} {d.kind === 'percent' ? percent(d.value) : ''} ({d.reason})
              </span>
              <span>{formatMoney(d.amountMinor)}</span>
              {open ? (
                <ConfirmButton label={t('corvanto.handheld.remove_discount')} onConfirm={() => void submit('discount.remove', { discountId: d.id })}>×</ConfirmButton>
              ) : null}
            </p>
          ))}
          {open ? (
            <button type="button" className="till-button till-button--outline" onClick={() => setAdjust({ kind: 'discount' })}>{t('corvanto.handheld.order_discount')}</button>
          ) : null}
        </>
      ) : null}
      {adjust?.kind === 'discount' ? <DiscountDialog order={order} {...(adjust.line ? { line: adjust.line } : {})} onClose={() => setAdjust(null)} /> : null}
      {adjust?.kind === 'void' ? <ReasonDialog what={{ act: 'void_item', line: adjust.line }} onClose={() => setAdjust(null)} /> : null}
      {!master ? <p className="handheld__hint">{t(canPay ? 'corvanto.handheld.terminal_adjusts' : 'corvanto.handheld.terminal_pays')}</p> : null}
      <p className="handheld__total">
        <span>{t('corvanto.handheld.total')}</span> <strong>{formatMoney(order.totalMinor)}</strong>
      </p>
      <div className="handheld__sheet-acts">
        {open && lines.length > 0 && nothingPending && billAccepted ? (
          <button
            type="button"
            className="till-button till-button--outline"
            disabled={busy !== null}
            onClick={() => void run('bill', async () => {
              if (await submit('order.request_bill', { orderId: order.id })) showToast({ tone: 'info', title: t('corvanto.handheld.bill_asked') });
            })}
          >
            {t('corvanto.handheld.call_bill')}
          </button>
        ) : null}
        {open && lines.length > 0 && nothingPending && canPay ? (
          <button type="button" className="till-button till-button--primary" onClick={onPay}>{t('corvanto.handheld.pay')}</button>
        ) : null}
        <button type="button" className="till-button till-button--outline" onClick={onTables}>{t('corvanto.handheld.back_tables')}</button>
        {settings.kitchenScreens && open && send ? (
          <button type="button" className="till-button till-button--primary" disabled={send.disabled} onClick={send.send}>{send.label}</button>
        ) : null}
        <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.close')}</button>
      </div>
    </div>
  );
}

/** The counter's register as the pay sheet finds it on opening: open, closed, or not read. */
function useRegisterOnOpening(): 'open' | 'closed' | 'unread' | null {
  const [register, setRegister] = useState<'open' | 'closed' | 'unread' | null>(null);
  useEffect(() => {
    let live = true;
    void commands.getRegister().then(
      (read) => live && setRegister(read.status === 'ok' ? (read.data !== null ? 'open' : 'closed') : 'unread'),
      () => live && setRegister('unread'),
    );
    return () => {
      live = false;
    };
  }, []);
  return register;
}

/** A method's picture: its logo when the venue gave one as a picture of its own, else its kind's mark. */
function MethodMark({ option }: { option: PaymentOption }) {
  if (option.logo?.startsWith('data:image/')) return <img className="handheld__logo" src={option.logo} alt="" aria-hidden="true" />;
  return <span className={`pay-view__icon pay-view__icon--${option.kind}`} aria-hidden="true" />;
}

function PaySheet({ state, master, onClose, onTables }: { state: TillState; master: boolean; onClose: () => void; onTables: () => void }) {
  const { t } = useT();
  const { order, submit, busy, run } = state.context;
  const options = usePayOptions(master);
  const pay = useVenueSettings(readPaySettings, DEFAULT_PAY_SETTINGS);
  const digits = moneySettings().digits;
  const [option, setOption] = useState<PaymentOption | null>(null);
  const owing = useMemo(() => ({ order: order ?? { totalMinor: 0, paidMinor: 0, cashDueMinor: 0 }, option, tipsOn: pay.tipsOn, digits }), [order, option, pay.tipsOn, digits]);
  const [entry, setEntry] = useState<PayEntry>(() => openEntry(owing));
  const register = useRegisterOnOpening();
  // A master is its own link; a terminal records a payment only while its link to the master is live.
  const link = useLink();
  const linkLive = master || link.status === null || link.status === 'live' || link.status === 'unconfigured';
  const choose = useCallback((next: PaymentOption) => {
    setOption(next);
    setEntry((e) => pickEntry({ ...e, follows: true }, { ...owing, option: next }));
  }, [owing]);
  if (!order) return null;
  const figures = payFigures({ ...owing, amountText: entry.amountText, tipText: entry.tipText });
  const blocked = figures.blocker !== null || register === 'closed' || !linkLive || option === null;
  const cash = option?.kind === 'cash';
  const apply = () =>
    void run('pay', async () => {
      if (!option) return;
      const outcome = await submit('tender.apply', { orderId: order.id, method: option.kind, methodId: option.id, amountMinor: figures.amount, surchargeMinor: figures.surcharge, tipMinor: figures.tip }, t('corvanto.order.apply_payment'));
      if (!outcome) return;
      const applied = outcome.events[0];
      const change = applied?.type === 'tender.applied' ? applied.payload.changeMinor : 0;
      if (typeof change === 'number' && change > 0) showToast({ tone: 'success', title: t('corvanto.order.change', { amount: formatMoney(change) }), detail: null, ms: 8000 });
      onClose();
      if (outcome.events.some((e) => e.type === 'order.closed')) onTables();
    });
  const typed = entry.field === 'tip' ? entry.tipText : entry.amountText;
  const field = (which: 'amount' | 'tip', label: string, text: string) => (
    <label className="handheld__field">
      {label}
      <input
        inputMode="decimal"
        value={text}
        aria-current={entry.field === which ? 'true' : undefined}
        onFocus={() => setEntry((e) => ({ ...e, field: which }))}
        onChange={(e) => setEntry(typeEntry({ ...entry, field: which }, owing, e.target.value))}
      />
    </label>
  );
  return (
    <div className="handheld__sheet" role="dialog" aria-label={t('corvanto.order.pay_remaining', { amount: formatMoney(figures.due) })}>
      <h2>{t('corvanto.order.pay_remaining', { amount: formatMoney(figures.due) })}</h2>
      <div className="handheld__chips" role="group">
        {options.map((o) => (
          <button key={o.id} type="button" className="till-button till-button--outline handheld__method" aria-pressed={option?.id === o.id} onClick={() => choose(o)}>
            <MethodMark option={o} />
            {o.label}
          </button>
        ))}
      </div>
      {option ? (
        <div className="handheld__chips" role="group">
          {quickAmounts(figures.settle, digits, cash).map((minor, i) => (
            <button key={minor} type="button" className="till-button till-button--outline" onClick={() => setEntry((e) => tapQuickAmount(e, owing, minor, i === 0))}>
              {i === 0 ? t('corvanto.order.exact', { amount: formatMoney(minor) }) : formatMoney(minor)}
            </button>
          ))}
        </div>
      ) : null}
      {field('amount', t('corvanto.handheld.amount'), entry.amountText)}
      {pay.tipsOn ? field('tip', t('corvanto.order.tip_optional'), entry.tipText) : null}
      <NumericKeypad
        value={typed}
        onChange={(value) => setEntry(typeEntry(entry, owing, value))}
        decimals={digits > 0}
        maxDecimals={digits}
        hideActions
        doneDisabled={blocked || busy !== null}
        onDone={apply}
      />
      {figures.blocker === 'overpay_not_cash' && option ? <p role="alert">{t('corvanto.order.option_overpay', { option: option.label, amount: formatMoney(figures.settle) })}</p> : null}
      {figures.tip > 0 && option ? (
        <p className="handheld__total">
          <span>{t(cash ? 'corvanto.order.to_collect_with_tip' : 'corvanto.order.charged_with_tip')}</span> <strong>{formatMoney(figures.total)}</strong>
        </p>
      ) : null}
      {payNotices(register, linkLive).map((n) => <p key={n.key} role={n.tone}>{t(n.key)}</p>)}
      {cash && figures.change > 0 ? <p role="status">{t('corvanto.order.change', { amount: formatMoney(figures.change) })}</p> : null}
      <div className="handheld__sheet-acts">
        <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={blocked || busy !== null} onClick={apply}>{t('corvanto.order.apply_payment')}</button>
      </div>
    </div>
  );
}
