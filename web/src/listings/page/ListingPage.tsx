// One platform listing's own page on the master: its name and state at the head, then the page
// tabs. The listing is named by "<bridgeVenueId>::<platform>", the key the listing rows carry.
import { useState, type ComponentType } from 'react';

import { useT } from '../../i18n/react';
import { platformLabel } from '../../platform/platforms';
import { CatalogPage } from '../catalog/CatalogPage';
import { DeductionsPage } from '../history/DeductionsPage';
import { OrdersPage } from '../history/OrdersPage';
import { useUnreviewedDeductions } from '../history/useUnreviewed';
import { stateLabelKey } from '../ListingsTab';
import { MenuPage } from '../menu/MenuPage';
import { splitListingId, type ListingRow } from '../openness';
import { useListingRows } from '../useListingRows';
import { HoursPage } from './HoursPage';
import { MappingPage } from './MappingPage';
import { OverviewPage } from './OverviewPage';
import { findListingRow } from './useListing';
import './listing-page.css';

export type ListingPageTab = 'overview' | 'hours' | 'mapping' | 'menu' | 'catalog' | 'promotions' | 'orders' | 'deductions';
export const LISTING_PAGE_TABS: readonly ListingPageTab[] = ['overview', 'hours', 'mapping', 'menu', 'catalog', 'promotions', 'orders', 'deductions'];

/** `onReviewed` tells the frame that the Deductions page marked deductions as reviewed. */
type PageProps = { listingId: string; onReviewed?: () => void };

/** The tab's label key; the menu is the assortment on a store listing. */
export function tabLabelKey(tab: ListingPageTab, row: Pick<ListingRow, 'listing'> | null): string {
  if (tab === 'menu' && row?.listing.venueType === 'store') return 'corvanto.listing_page.tab_assortment';
  return `corvanto.listing_page.tab_${tab}`;
}

/**
 * The page's frame. The promotions page belongs to the delivery analytics, which this shared
 * folder cannot import, so the Online orders page hands it in.
 */
export function ListingPage({ listingId, promotions: Promotions, onBack, initialTab = 'overview' }: {
  listingId: string;
  promotions: ComponentType<PageProps>;
  onBack: () => void;
  initialTab?: ListingPageTab;
}) {
  const { t } = useT();
  const { rows } = useListingRows();
  const [tab, setTab] = useState<ListingPageTab>(initialTab);
  const row = findListingRow(rows, listingId);
  const unreviewed = useUnreviewedDeductions(listingId);
  const pages: Record<ListingPageTab, ComponentType<PageProps>> = {
    overview: OverviewPage, hours: HoursPage, mapping: MappingPage, menu: MenuPage, catalog: CatalogPage, promotions: Promotions, orders: OrdersPage, deductions: DeductionsPage,
  };
  const Page = pages[tab];
  const platform = row ? platformLabel(row.platform) : splitListingId(listingId).platform;
  return (
    <section className="listing-page" role="region" aria-labelledby="listing-page-title">
      <header className="listing-page__header">
        <button type="button" className="till-button till-button--outline" onClick={onBack}>{t('corvanto.listing_page.back')}</button>
        <h1 id="listing-page-title">{row ? `${platform} · ${row.name}` : platform}</h1>
        {row ? <span className="listing-page__state">{t(stateLabelKey(row))}</span> : null}
      </header>
      <div className="listing-page__tabs" role="tablist">
        {LISTING_PAGE_TABS.map((k) => (
          <button key={k} type="button" role="tab" className="till-button till-button--outline" aria-selected={tab === k} onClick={() => setTab(k)}
            aria-label={t(tabLabelKey(k, row))} aria-describedby={k === 'deductions' && unreviewed.count ? 'listing-page-unreviewed' : undefined}>
            {t(tabLabelKey(k, row))}
            {k === 'deductions' && unreviewed.count ? <span className="listing-page__count" aria-hidden="true">{unreviewed.count}</span> : null}
          </button>
        ))}
      </div>
      {unreviewed.count ? <span id="listing-page-unreviewed" hidden>{t('corvanto.listing_deductions.unreviewed', { count: unreviewed.count })}</span> : null}
      <div className="listing-page__body" role="tabpanel">
        <Page key={`${tab}/${listingId}`} listingId={listingId} onReviewed={unreviewed.recount} />
      </div>
    </section>
  );
}
