// The platform orders as the ordering service recorded them, for one bridge venue or several,
// each beside the order it became on this terminal: filters, day groups and one order's details.
// A listing's "Orders" page shows one venue on one platform; the settings' History all venues.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatDateTime, formatTimeOnly } from '../../format/dates';
import { formatMoneyIn } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { ExternalOrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { ORDER_STATES, type BridgeOrder, type OrderState } from '../../intake/records';
import { platformLabel } from '../../platform/platforms';
import { TillDialog } from '../../ui/Dialog';
import { withVenueClient } from '../../intake/venue-call';
import { brandBadge, endReason, filterOrders, groupByDay, RANGE_PRESETS, rangeDays, readVenueOrders, reviewText, tillLink, type RangePreset, type TillLink } from './orders';

const H = 'corvanto.listing_orders.';
type Orders = { status: 'reading' } | { status: 'failed'; error: string } | { status: 'ok'; orders: BridgeOrder[] };
export type HistoryVenue = { id: string; name: string };

function LinkCell({ link }: { link: TillLink | null }) {
  const { t } = useT();
  const navigate = useNavigate();
  if (!link) return null;
  if (link.kind === 'number' || link.kind === 'opened') {
    const text = link.kind === 'number' ? t(`${H}terminal_order`, { number: link.number }) : t(`${H}opened_here`);
    return <button type="button" className="till-button till-button--outline" onClick={() => navigate('/orders', { state: { orderId: link.orderId } })}>{text}</button>;
  }
  if (link.kind === 'accepted_without_order') return <span className="listing-orders__flag" role="note">⚠ {t(`${H}accepted_no_order`)}</span>;
  return <span>{t(`${H}not_accepted`)}</span>;
}

const codeOf = (o: BridgeOrder) => (o.displayCode ? `#${o.displayCode}` : o.externalId);

function OrderDetails({ order, venue, link, onClose }: { order: BridgeOrder; venue: string; link: TillLink | null; onClose: () => void }) {
  const { t } = useT();
  const ended = endReason(order);
  const money = (minor: number) => formatMoneyIn(minor, order.totals.currency.toUpperCase());
  return (
    <TillDialog title={`${platformLabel(order.platform)} ${codeOf(order)}`} onClose={onClose} wide
      footer={<button type="button" className="till-button till-button--outline" onClick={onClose}>{t(`${H}close`)}</button>}>
      <p>{brandBadge(order.platformBrand) ?? platformLabel(order.platform)} · {venue} · {codeOf(order)} · {t(`${H}state_${order.state}`)}</p>
      <LinkCell link={link} />
      {ended ? <p role="note">{t(ended.byVenue ? `${H}rejected_by_venue` : `${H}end_reason`, { reason: ended.reason })}</p> : null}
      {order.stateHistory && order.stateHistory.length > 0 ? (
        <ol aria-label={t(`${H}timeline`)}>
          {order.stateHistory.map((s) => <li key={`${s.state}@${s.at}`}>{formatDateTime(s.at)} · {ORDER_STATES.some((k) => k === s.state) ? t(`${H}state_${s.state}`) : s.state}</li>)}
        </ol>
      ) : null}
      <p>{order.customer.name ?? t(`${H}name_withheld`)}{order.customer.phone ? ` · ${order.customer.phone}` : ''}</p>
      {order.customer.note ? <p>{order.customer.note}</p> : null}
      {order.review?.comment ? <p>{reviewText(order.review)} “{order.review.comment}”</p> : null}
      {order.paymentType === 'cash_on_delivery' ? <p role="note">{t(`${H}cash_on_delivery`, { amount: money(order.totals.grandTotal) })}</p> : null}
      {order.isPreOrder ? <p role="note">{t(`${H}pre_order`, { time: formatDateTime(order.scheduledFor ?? null) })}</p> : null}
      <ul>
        {order.items.map((line) => (
          <li key={line.externalId}>
            {line.quantity} × {line.name} — {money(line.unitPrice * line.quantity)}
            {line.modifiers.length > 0 ? <ul>{line.modifiers.map((m) => <li key={m.externalId}>{m.name}{m.price ? ` +${money(m.price)}` : ''}</li>)}</ul> : null}
          </li>
        ))}
      </ul>
      <p><strong>{money(order.totals.grandTotal)}</strong></p>
    </TillDialog>
  );
}

/**
 * The orders of `venues`, kept to `platform` when one is given. `today` is the local instant the
 * date ranges count back from (the business date's, where the page knows it).
 */
export function OrdersHistory({ venues, platform, today, lead, label }: { venues: readonly HistoryVenue[]; platform?: string; today?: number; lead?: string; label?: string }) {
  const { t } = useT();
  const [orders, setOrders] = useState<Orders>({ status: 'reading' });
  const [rows, setRows] = useState<Map<string, ExternalOrderView> | 'failed' | null>(null);
  const [preset, setPreset] = useState<RangePreset>('last7');
  const [custom, setCustom] = useState({ from: '', to: '' });
  const [state, setState] = useState<OrderState | 'all'>('all');
  const [search, setSearch] = useState('');
  const [attempt, setAttempt] = useState(0);
  const [opened, setOpened] = useState<BridgeOrder | null>(null);
  const ids = venues.map((v) => v.id);

  const load = useCallback(() => setAttempt((n) => n + 1), []);
  useEffect(() => {
    let live = true;
    readVenueOrders(ids, (venue) => withVenueClient(venue, (client) => client.listOrders()).then((a) => a.orders)).then(
      (all) => live && setOrders({ status: 'ok', orders: all }),
      (failure: unknown) => live && setOrders({ status: 'failed', error: failure instanceof Error ? failure.message : String(failure) }),
    );
    commands.listExternalOrders({ includeHandled: true }).then(
      (answer) => live && setRows(answer.status === 'ok' ? new Map(answer.data.map((r) => [r.id, r])) : 'failed'),
      () => live && setRows('failed'),
    );
    return () => {
      live = false;
    };
  }, [ids.join('|'), attempt]);

  const now = today ?? Date.now();
  const all = orders.status === 'ok' ? orders.orders : [];
  const days = useMemo(() => rangeDays(preset, now, custom), [preset, now, custom]);
  const shown = useMemo(() => (days ? filterOrders(all, { platform, state, search, ...days }) : []), [all, platform, state, search, days]);
  const ofAll = platform ? all.filter((o) => o.platform === platform).length : all.length;
  // Day headings are calendar days, told from the clock.
  const groups = groupByDay(shown, Date.now());
  const venueName = (id: string) => venues.find((v) => v.id === id)?.name ?? id;
  const linkOf = (o: BridgeOrder) => (rows instanceof Map ? tillLink(rows.get(o.id)) : null);
  const weekday = (date: string) => {
    const [y, m, d] = date.split('-').map(Number);
    return new Intl.DateTimeFormat('en', { weekday: 'long' }).format(new Date(y!, m! - 1, d!, 12));
  };
  return (
    <section className="listing-orders" aria-label={label ?? lead}>
      {lead ? <p>{lead}</p> : null}
      <div className="listing-orders__filters">
        <select className="till-input" aria-label={t('corvanto.reports.range.label')} value={preset} onChange={(e) => setPreset(RANGE_PRESETS.find((p) => p === e.target.value) ?? 'last7')}>
          {RANGE_PRESETS.map((p) => <option key={p} value={p}>{t(`corvanto.reports.range.${p}`)}</option>)}
        </select>
        {preset === 'custom' ? (
          <>
            <input className="till-input" type="date" aria-label={t('corvanto.reports.range.from')} value={custom.from} onChange={(e) => setCustom({ ...custom, from: e.target.value })} />
            <input className="till-input" type="date" aria-label={t('corvanto.reports.range.to')} value={custom.to} onChange={(e) => setCustom({ ...custom, to: e.target.value })} />
          </>
        ) : null}
        <select className="till-input" aria-label={t(`${H}state`)} value={state} onChange={(e) => setState(ORDER_STATES.find((s) => s === e.target.value) ?? 'all')}>
          <option value="all">{t(`${H}all_states`)}</option>
          {ORDER_STATES.map((s) => <option key={s} value={s}>{t(`${H}state_${s}`)}</option>)}
        </select>
        <input className="till-input" type="search" aria-label={t(`${H}search`)} placeholder={t(`${H}search`)} value={search} onChange={(e) => setSearch(e.target.value)} />
        <button type="button" className="till-button till-button--outline" onClick={load}>{t(`${H}refresh`)}</button>
      </div>
      {!days ? <p role="status">{t(`${H}custom_needed`)}</p> : null}
      {orders.status === 'reading' ? <p role="status">{t(`${H}loading`)}</p> : null}
      {orders.status === 'failed' ? <p role="alert">⚠ {orders.error}</p> : null}
      {rows === 'failed' ? <p role="alert">{t(`${H}own_rows_failed`)} <button type="button" className="till-button till-button--outline" onClick={load}>{t('common.retry')}</button></p> : null}
      {orders.status === 'ok' ? <p>{t(`${H}count`, { shown: shown.length, all: ofAll })}</p> : null}
      {orders.status === 'ok' && days && shown.length === 0 ? <p>{t(`${H}no_match`)}</p> : null}
      {groups.map((g) => (
        <div key={g.date} className="listing-orders__day">
          <h3>{g.when === 'today' ? t(`${H}today`) : g.when === 'yesterday' ? t(`${H}yesterday`) : `${weekday(g.date)} · ${g.date}`}</h3>
          <ul>
            {g.orders.map((o) => {
              const review = reviewText(o.review);
              return (
                <li key={o.id} className="listing-orders__row" aria-label={codeOf(o)}>
                  <span>{formatTimeOnly(o.placedAt)}</span>
                  <span className="listing-orders__badge">{brandBadge(o.platformBrand) ?? platformLabel(o.platform)}</span>
                  {venues.length > 1 || !platform ? <span>{venueName(o.venueId)}</span> : null}
                  <button type="button" className="till-button till-button--outline" onClick={() => setOpened(o)}><strong>{codeOf(o)}</strong></button>
                  <LinkCell link={linkOf(o)} />
                  <span>{o.customer.name ?? '—'}</span>
                  <span>{formatMoneyIn(o.totals.grandTotal, o.totals.currency.toUpperCase())}</span>
                  {review ? <span>{review}</span> : null}
                  <span>{t(`${H}state_${o.state}`)}</span>
                </li>
              );
            })}
          </ul>
        </div>
      ))}
      {opened ? <OrderDetails order={opened} venue={venueName(opened.venueId)} link={linkOf(opened)} onClose={() => setOpened(null)} /> : null}
    </section>
  );
}
