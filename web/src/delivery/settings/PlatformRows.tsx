// The rows of the Platforms sub-tab: each listing of the mapped venues with its openness, today's
// hours, its products on the platform and its last publication from this terminal; a row opens
// the listing's own page.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatDateTime, readVenueLocale, type WeekStart } from '../../format/dates';
import type { IntakeBoard } from '../../intake/board';
import type { Listing } from '../../intake/records';
import { useT } from '../../i18n/react';
import { withVenueClient } from '../../intake/venue-call';
import { closedHoursDays, todaysHours } from '../../listings/card';
import { dayList, foreignCurrency, listingPagePath, stateLabelKey } from '../../listings/ListingsTab';
import { wholeMenuOf } from '../../listings/menu/model';
import { lastPublication, type Publication } from '../../listings/menu/published';
import { listingKey, type ListingRow } from '../../listings/openness';
import { useListingRows } from '../../listings/useListingRows';
import { readSettings } from '../../platform/client';
import { member } from '../../platform/guards';
import { platformLabel } from '../../platform/platforms';
import { menuBrand, productsLine, type ProductsLine } from './platform-rows';
import { S } from './SetupScreen';
import type { VenueEntry } from './connection';

type Facts = { products: ProductsLine | null; published: Publication | null };

async function readFacts(venue: VenueEntry, platform: string): Promise<Facts> {
  const brand = menuBrand(venue);
  const [menu, mappings, published] = await Promise.all([
    withVenueClient(venue.bridgeVenueId, (c) => wholeMenuOf(c, platform)).catch(() => null),
    withVenueClient(venue.bridgeVenueId, (c) => c.listMenuMappings(platform)).catch(() => null),
    brand ? lastPublication(venue.bridgeVenueId, platform, brand).catch(() => null) : Promise.resolve(null),
  ]);
  return { products: productsLine(menu, mappings), published };
}

type RowProps = { venue: VenueEntry; listing: Listing; row: ListingRow | undefined; board: IntakeBoard; currency: string | null; weekStart: WeekStart };

function PlatformRow({ venue, listing, row, board, currency, weekStart }: RowProps) {
  const { t, language } = useT();
  const navigate = useNavigate();
  const [facts, setFacts] = useState<Facts | null>(null);
  useEffect(() => {
    let live = true;
    void readFacts(venue, listing.platform).then((f) => live && setFacts(f));
    return () => {
      live = false;
    };
  }, [venue.bridgeVenueId, listing.platform]);
  const environment = member(listing, 'environment');
  const theirs = foreignCurrency(listing, currency);
  const stream = board.streams[venue.bridgeVenueId];
  const hours = row ? todaysHours(row) : '';
  const name = `${platformLabel(listing.platform)} ${listing.venueName ?? venue.bridgeVenueId}`;
  const products = facts?.products;
  const beyond = row ? closedHoursDays(row) : [];
  const beyondTip = beyond.length > 0 ? t('corvanto.listings.open_while_closed', { days: dayList(beyond, weekStart, language) }) : '';
  return (
    <li role="group" aria-label={name}>
      <strong>{platformLabel(listing.platform)}</strong> {listing.venueName ?? venue.bridgeVenueId} · {t(`${S}listing_${listing.venueType}`)}
      {typeof environment === 'string' && environment !== '' && environment !== 'production' ? ` · ${environment}` : ''}
      {row && listing.enabled ? ` · ${t(stateLabelKey(row))}` : ''}
      {listing.enabled ? '' : ` · ${t(`${S}listing_off`)}`}
      {beyond.length > 0 ? <> · <span className="badge badge--warning" title={beyondTip}>{t(`${S}hours_beyond`)}</span></> : null}
      {theirs ? ` · ${theirs}` : ''}
      {stream === 'out_of_scope' ? ` · ${t(`${S}stream_out_of_scope`)}` : stream === 'live' ? ` · ${t(`${S}stream_live`)}` : ''}
      {listing.acceptMode ? ` · ${t(listing.acceptMode === 'auto' ? `${S}mode_auto` : `${S}mode_manual`)}` : ''}
      {hours ? <div>{t('corvanto.listings.today', { hours })}</div> : null}
      {products ? <div>{products.key === 'products' ? t(`${S}products`, { listed: products.listed, mapped: products.mapped }) : t(`${S}mappings_stored`, { mapped: products.mapped })}</div> : null}
      {facts?.published ? (
        <div>
          {t(`${S}menu_published`, { time: formatDateTime(facts.published.at) })}
          {facts.published.changedSince ? ` · ${t(`${S}menu_changed`)}` : ''}
        </div>
      ) : null}
      <button type="button" className="till-button till-button--outline" aria-label={`${t('corvanto.listing_page.open')} ${name}`} onClick={() => navigate(listingPagePath({ bridgeVenueId: venue.bridgeVenueId, platform: listing.platform }))}>
        {t('corvanto.listing_page.open')}
      </button>
    </li>
  );
}

export function PlatformRows({ listings, board }: { listings: readonly { venue: VenueEntry; listing: Listing }[]; board: IntakeBoard }) {
  const { rows } = useListingRows();
  const [currency, setCurrency] = useState<string | null>(null);
  const [weekStart, setWeekStart] = useState<WeekStart>('mon');
  useEffect(() => {
    void readSettings(['venue.currency']).then((r) => setCurrency(r['venue.currency'] ?? null), () => undefined);
    void readVenueLocale().then((l) => setWeekStart(l.weekStart), () => undefined);
  }, []);
  return (
    <ul className="online-setup__listings">
      {listings.map(({ venue, listing }) => {
        const key = listingKey(venue.bridgeVenueId, listing.platform);
        return <PlatformRow key={key} venue={venue} listing={listing} board={board} currency={currency} weekStart={weekStart} row={rows.find((r) => listingKey(r.bridgeVenueId, r.platform) === key)} />;
      })}
    </ul>
  );
}
