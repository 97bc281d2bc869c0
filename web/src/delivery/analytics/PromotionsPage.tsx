// A listing's "Promotions" page: the discounts the platform's product list shows, the campaigns
// the orders recorded here carried, and where the platform's own campaigns are set up.
import { useEffect, useState } from 'react';

import { formatDateTime } from '../../format/dates';
import { commands } from '../../generated/bindings';
import type { ExternalOrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { readPlatformMenu } from '../../intake/platform-menu';
import { withVenueClient } from '../../intake/venue-call';
import { splitListingId } from '../../listings/openness';
import { isObject } from '../../platform/guards';
import { analyticsPlatformLabel as label, discountSummary, recordedCampaigns } from './figures';
import { money } from './AnalyticsTab';
import { ManagerPortal } from './ManagerPortal';

const P = 'corvanto.listing_promotions.';
// Platforms whose product list carries the undiscounted price beside the charged one.
const REPORTS_PROMO_PRICES = new Set(['wolt']);

type MenuRead = { products: { price?: unknown; priceOriginal?: unknown }[]; fetchedAt: string | null; truncated: boolean };
type Menu = { status: 'reading' } | { status: 'failed'; error: string } | { status: 'ok'; menu: MenuRead };

/** The platform's whole product list, as the bridge reads it back. */
async function readWholeMenu(listingId: string): Promise<MenuRead> {
  const { bridgeVenueId, platform } = splitListingId(listingId);
  const menu = await withVenueClient(bridgeVenueId, (client) => readPlatformMenu(client, platform, (item) => (isObject(item) ? item : null)));
  return { products: menu.items, fetchedAt: menu.fetchedAt, truncated: menu.truncated };
}

function Discounts({ menu, platform }: { menu: MenuRead; platform: string }) {
  const { t } = useT();
  const s = discountSummary(menu.products);
  const name = label(platform);
  let line: string;
  if (s.kind === 'every') line = t(`${P}discount_every`, { count: s.count, percent: s.percent });
  else if (s.kind === 'one') line = t(`${P}discount_same`, { count: s.count, total: s.total, percent: s.percent });
  else if (s.kind === 'between') line = t(`${P}discount_between`, { count: s.count, total: s.total, low: s.low, high: s.high });
  else line = REPORTS_PROMO_PRICES.has(platform) ? t(`${P}discount_none`, { platform: name }) : t(`${P}discount_unreported`, { platform: name });
  return (
    <>
      <p>{line}</p>
      {s.kind !== 'none' && menu.truncated ? <p>{t(`${P}truncated`)}</p> : null}
      <p className="analytics-note">{t(`${P}items_as_of`, { count: menu.products.length, time: formatDateTime(menu.fetchedAt) })}</p>
    </>
  );
}

function OrderCampaigns({ rows, platform }: { rows: ExternalOrderView[]; platform: string }) {
  const { t } = useT();
  const mine = rows.filter((r) => r.platform === platform);
  const unresolved = mine.filter((r) => r.promotions.state === 'unresolved').length;
  if (mine.length === 0 || !mine.some((r) => r.promotions.state === 'applied' || r.promotions.state === 'unresolved')) return null;
  const campaigns = recordedCampaigns(mine.map((r) => ({ promotions: r.promotions, revenueMinor: r.totalMinor })));
  return (
    <section className="analytics-card" aria-label={t(`${P}on_orders`)}>
      <h3>{t(`${P}on_orders`)}</h3>
      {campaigns.length === 0 ? <p>{t(`${P}no_campaign`, { count: mine.length })}</p> : (
        <ul>
          {campaigns.map((c) => <li key={c.name ?? ''}>{c.name ?? t(`${P}unnamed`)}: {t(`${P}campaign_orders`, { count: c.orders, discount: money(c.discountMinor) })}</li>)}
        </ul>
      )}
      <p className="analytics-note">{t(`${P}from_orders`, { count: mine.length, platform: label(platform) })}</p>
      {unresolved > 0 ? <p>{t(`${P}unchecked`, { count: unresolved })}</p> : null}
    </section>
  );
}

export function PromotionsPage({ listingId }: { listingId: string }) {
  const { t } = useT();
  const { platform } = splitListingId(listingId);
  const [menu, setMenu] = useState<Menu>({ status: 'reading' });
  const [rows, setRows] = useState<ExternalOrderView[]>([]);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    setMenu({ status: 'reading' });
    readWholeMenu(listingId).then(
      (read) => live && setMenu({ status: 'ok', menu: read }),
      (failure: unknown) => live && setMenu({ status: 'failed', error: failure instanceof Error ? failure.message : String(failure) }),
    );
    return () => {
      live = false;
    };
  }, [listingId, attempt]);
  useEffect(() => {
    let live = true;
    commands.listExternalOrders({ includeHandled: true }).then((answer) => live && answer.status === 'ok' && setRows(answer.data), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  return (
    <div className="listing-promotions">
      <section className="analytics-card" aria-label={t(`${P}discounts`)}>
        <h3>{t(`${P}discounts`)}</h3>
        <button type="button" className="till-button till-button--outline" disabled={menu.status === 'reading'} onClick={() => setAttempt((n) => n + 1)}>
          {menu.status === 'reading' ? t(`${P}fetching`) : t(`${P}refresh`)}
        </button>
        {menu.status === 'failed' ? <p role="alert">{t(`${P}fetch_failed`, { message: menu.error })}</p> : null}
        {menu.status === 'ok' ? <Discounts menu={menu.menu} platform={platform} /> : null}
      </section>
      <OrderCampaigns rows={rows} platform={platform} />
      <section className="analytics-card" aria-label={t(`${P}on_platform`)}>
        <h3>{t(`${P}on_platform`)}</h3>
        <p>{t(`${P}no_read`, { platform: label(platform) })}</p>
        <ManagerPortal platform={platform} />
      </section>
    </div>
  );
}
