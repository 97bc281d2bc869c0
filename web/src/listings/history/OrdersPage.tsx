// A listing's "Orders" page: the bridge venue's orders on this platform as the ordering service
// recorded them, each beside the order it became on this terminal.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatMoneyIn } from '../../format/money';
import { formatTimeOnly } from '../../format/dates';
import { commands } from '../../generated/bindings';
import type { ExternalOrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { ORDER_STATES, type BridgeOrder, type OrderState } from '../../intake/records';
import { platformLabel } from '../../platform/platforms';
import { splitListingId, withVenueClient } from './bridge';
import { OrderDetails } from './OrderDetails';
import { brandBadge, filterOrders, groupByDay, RANGE_PRESETS, rangeDays, reviewText, tillLink, type RangePreset, type TillLink } from './orders';

const H = 'corvanto.listing_orders.';
type Orders = { status: 'reading' } | { status: 'failed'; error: string } | { status: 'no_credential' } | { status: 'ok'; orders: BridgeOrder[] };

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

export function OrdersPage({ listingId }: { listingId: string }) {
  const { t } = useT();
  const { bridgeVenueId, platform } = splitListingId(listingId);
  const [orders, setOrders] = useState<Orders>({ status: 'reading' });
  const [rows, setRows] = useState<Map<string, ExternalOrderView> | 'failed' | null>(null);
  const [preset, setPreset] = useState<RangePreset>('last7');
  const [custom, setCustom] = useState({ from: '', to: '' });
  const [opened, setOpened] = useState<BridgeOrder | null>(null);
  const [state, setState] = useState<OrderState | 'all'>('all');
  const [search, setSearch] = useState('');
  const [attempt, setAttempt] = useState(0);

  const load = useCallback(() => setAttempt((n) => n + 1), []);
  useEffect(() => {
    let live = true;
    // Without the device's credential nothing can be asked: say so rather than show a failed read.
    void (async (): Promise<Orders> => {
      const enrolled = await commands.secretIsSet({ key: 'intake_device' }).then((a) => a.status === 'ok' && a.data === true, () => false);
      if (!enrolled) return { status: 'no_credential' };
      const answer = await withVenueClient(bridgeVenueId, (client) => client.listOrders());
      return { status: 'ok', orders: answer.orders };
    })().then(
      (read) => live && setOrders(read),
      (failure: unknown) => live && setOrders({ status: 'failed', error: failure instanceof Error ? failure.message : String(failure) }),
    );
    commands.listExternalOrders({ includeHandled: true }).then(
      (answer) => live && setRows(answer.status === 'ok' ? new Map(answer.data.map((r) => [r.id, r])) : 'failed'),
      () => live && setRows('failed'),
    );
    return () => {
      live = false;
    };
  }, [bridgeVenueId, attempt]);

  const now = Date.now();
  const all = orders.status === 'ok' ? orders.orders : [];
  const days = rangeDays(preset, now, custom);
  const shown = useMemo(() => (days ? filterOrders(all, { platform, state, search, ...days }) : []), [all, platform, state, search, days?.from, days?.to]);
  const ofPlatform = all.filter((o) => o.platform === platform).length;
  const groups = groupByDay(shown, now);
  const venueName = bridgeVenueId;
  return (
    <section className="listing-orders" aria-label={t(`${H}title`, { venue: venueName, platform: platformLabel(platform) })}>
      <p>{t(`${H}title`, { venue: venueName, platform: platformLabel(platform) })}</p>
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
      {orders.status === 'reading' ? <p role="status">{t(`${H}loading`)}</p> : null}
      {orders.status === 'failed' ? <p role="alert">⚠ {orders.error}</p> : null}
      {orders.status === 'no_credential' ? <p role="alert">{t('corvanto.online_setup.issue_not_enrolled')}</p> : null}
      {preset === 'custom' && !days ? <p role="status">{t(`${H}custom_needed`)}</p> : null}
      {rows === 'failed' ? <p role="alert">{t(`${H}own_rows_failed`)} <button type="button" className="till-button till-button--outline" onClick={load}>{t('common.retry')}</button></p> : null}
      {orders.status === 'ok' ? <p>{t(`${H}count`, { shown: shown.length, all: ofPlatform })}</p> : null}
      {orders.status === 'ok' && shown.length === 0 ? <p>{t(`${H}no_match`)}</p> : null}
      {groups.map((g) => (
        <div key={g.date} className="listing-orders__day">
          <h3>{g.when === 'today' ? t(`${H}today`) : g.when === 'yesterday' ? t(`${H}yesterday`) : g.date}</h3>
          <ul>
            {g.orders.map((o) => {
              const review = reviewText(o.review);
              return (
                <li key={o.id} className="listing-orders__row" aria-label={o.displayCode ? `#${o.displayCode}` : o.externalId}>
                  <span>{formatTimeOnly(o.placedAt)}</span>
                  <span className="listing-orders__badge">{brandBadge(o.platformBrand) ?? platformLabel(o.platform)}</span>
                  <button type="button" className="till-button till-button--outline" onClick={() => setOpened(o)}>{o.displayCode ? `#${o.displayCode}` : o.externalId}</button>
                  <LinkCell link={rows instanceof Map ? tillLink(rows.get(o.id)) : null} />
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
      {opened ? <OrderDetails order={opened} venue={venueName} onClose={() => setOpened(null)} /> : null}
    </section>
  );
}
