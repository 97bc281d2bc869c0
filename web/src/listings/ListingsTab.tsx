// The master's "Platform listings" tab and the badge over it: what each platform last said about
// each listing, how sure that is, and today's hours on the listing's own clock.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatDateTime, formatTimeOnly, readVenueLocale, weekdayName, weekdayOrder, type WeekStart } from '../format/dates';
import { useT } from '../i18n/react';
import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { ExternalOfferCountRow, ExternalOrderView, OrderListRow } from '../generated/records';
import { intakeBoard, subscribeIntakeBoard } from '../intake/board';
import { autoAcceptPrep, type AutoAccept } from '../intake/service';
import { onAnyEvent, readSettings } from '../platform/client';
import { member } from '../platform/guards';
import { foldedReads } from '../platform/read-flights';
import { platformLabel } from '../platform/platforms';
import { closedHoursDays, dayHours, hoursNotes, hoursSource, listingRanges, scheduledOutsideHours, todaysHours, trustNotes, venueHoursToday } from './card';
import { badgeLine, headline, headlineFacts, listingKey, severity, undescribedVenues, type DayRange, type ListingRow, type ListingState } from './openness';
import { listingsLink } from './link';
import { useListingRows } from './useListingRows';

type T = (key: string, values?: Record<string, unknown>) => string;

export function stateLabelKey(row: Pick<ListingRow, 'state' | 'verdict'>): string {
  if (row.state === 'closed' && row.verdict.source === 'hours') return 'corvanto.listings.state_hours';
  return `corvanto.listings.state_${row.state}`;
}

function saidText(row: ListingRow, t: T): string {
  const { verdict } = row;
  if (verdict.source === 'hours') {
    return t('corvanto.listings.said_hours', { time: verdict.nextOpen !== undefined ? formatDateTime(new Date(verdict.nextOpen), row.timeZone ?? undefined) : '—' });
  }
  if (verdict.source === 'answered_nothing') return t('corvanto.listings.said_nothing', { time: formatDateTime(verdict.asOf) });
  if (verdict.verdict === 'unknown') return t('corvanto.listings.said_never');
  return t(verdict.verdict === 'open' ? 'corvanto.listings.said_open' : 'corvanto.listings.said_closed', { time: formatDateTime(verdict.asOf) });
}

/** The listing's week from the venue's first weekday: each day's hours, empty for a closed day. */
export function weekHours(ranges: readonly DayRange[], weekStart: WeekStart): { day: number; hours: string }[] {
  return weekdayOrder(weekStart).map((day) => ({ day, hours: dayHours(ranges, day) }));
}

// Monday 1 January 2024 starts the week the weekday names are read from.
const shortWeekday = (day: number, language: string) =>
  new Intl.DateTimeFormat(language, { weekday: 'short', timeZone: 'UTC' }).format(new Date(Date.UTC(2024, 0, 1 + day)));

/** Days named in the venue's week order. */
export const dayList = (days: readonly number[], weekStart: WeekStart, language: string) =>
  weekdayOrder(weekStart).filter((d) => days.includes(d)).map((d) => weekdayName(d, language)).join(', ');

const tone = (state: ListingState) => severity([state]);

const acceptText = (prep: number | null, t: T) => (prep === null ? t('corvanto.listings.accept_staff') : t('corvanto.listings.accept_auto', { minutes: prep }));

/** The listing's orders on the board: those waiting for an answer, and those accepted and still cooking. */
export function listingInbox(rows: readonly Pick<ExternalOrderView, 'platform' | 'bridgeVenueId' | 'status' | 'lastSyncedState'>[],
  listing: Pick<ListingRow, 'platform' | 'bridgeVenueId'>): { pending: number; inProgress: number } {
  let pending = 0;
  let inProgress = 0;
  for (const r of rows) {
    if (r.platform !== listing.platform || r.bridgeVenueId !== listing.bridgeVenueId) continue;
    if (r.status === 'pending') pending++;
    else if (r.status === 'accepted' && !['ready', 'picked_up', 'completed'].includes(r.lastSyncedState ?? '')) inProgress++;
  }
  return { pending, inProgress };
}

export type TodaysFigures = { orders: number; salesMinor: number; lastAt: string | null; rejected: number; cancelled: number };
type Figured = Pick<ListingRow, 'platform' | 'bridgeVenueId' | 'brands'>;

/** An order counts for a listing of its platform and bridge venue, or, without a bridge venue, of one of the venue's brands. */
const ofListing = (r: { platform: string | null; bridgeVenueId: string | null; brand: string | null }, listing: Figured) =>
  r.platform === listing.platform && (r.bridgeVenueId !== null ? r.bridgeVenueId === listing.bridgeVenueId : r.brand !== null && listing.brands.includes(r.brand));

// A voided or written-off order sold nothing.
const UNSOLD = new Set(['voided', 'written_off']);

/** The business day's local orders of a listing (count, sales, the latest), and its offers refused or cancelled. */
export function todaysFigures(orders: readonly Pick<OrderListRow, 'platform' | 'bridgeVenueId' | 'brand' | 'status' | 'totalMinor' | 'openedAt'>[],
  offers: readonly ExternalOfferCountRow[], listing: Figured): TodaysFigures {
  const figures: TodaysFigures = { orders: 0, salesMinor: 0, lastAt: null, rejected: 0, cancelled: 0 };
  for (const o of orders) {
    if (!ofListing(o, listing) || UNSOLD.has(o.status)) continue;
    figures.orders++;
    figures.salesMinor += o.totalMinor;
    if (figures.lastAt === null || Date.parse(o.openedAt) > Date.parse(figures.lastAt)) figures.lastAt = o.openedAt;
  }
  for (const c of offers) {
    if (!ofListing(c, listing)) continue;
    figures.rejected += c.rejected;
    figures.cancelled += c.cancelled;
  }
  return figures;
}

type Today = { orders: OrderListRow[]; offers: ExternalOfferCountRow[] };

/** The business day's orders and refused offers, read again on every platform order's change and on a refresh. */
function useToday(): [Today | null, () => void] {
  const [today, setToday] = useState<Today | null>(null);
  const [asked, setAsked] = useState(0);
  useEffect(() => {
    let live = true;
    // A burst of events costs one more read, not one each.
    const fold = foldedReads(async () => {
      const [orders, offers] = await Promise.all([commands.listOrders({ businessDate: null, openOnly: false }), commands.getExternalOfferCounts({ businessDate: null })])
        .catch(() => [null, null] as const);
      if (live) setToday(orders?.status === 'ok' && offers?.status === 'ok' ? { orders: orders.data, offers: offers.data } : null);
    });
    const read = () => void fold('today');
    read();
    const stop = onAnyEvent((event) => {
      if (!event || event.type.startsWith('external_order.')) read();
    });
    return () => {
      live = false;
      stop();
    };
  }, [asked]);
  return [today, () => setAsked((n) => n + 1)];
}

/** When the bridge says the listing's platform connection was made. */
function connectedAt(listing: unknown): string | null {
  const at = member(member(listing, 'connection'), 'connectedAt');
  return typeof at === 'string' && !Number.isNaN(Date.parse(at)) ? at : null;
}

/** The listing's currency when it is not the venue's: its orders are refused here. */
export function foreignCurrency(listing: { currency?: string | null }, venueCurrency: string | null): string | null {
  const theirs = listing.currency?.trim().toUpperCase();
  const ours = venueCurrency?.trim().toUpperCase();
  return theirs && ours && theirs !== ours ? theirs : null;
}

/** Per platform, open over total (a dash when nothing is confirmed), coloured by severity; opens the tab. */
export function ListingsBadge({ onOpen }: { onOpen: () => void }) {
  const { t } = useT();
  const { rows } = useListingRows();
  if (rows.length === 0) return null;
  const chips = [...new Set(rows.map((r) => r.platform))].map((platform) => {
    const states = rows.filter((r) => r.platform === platform).map((r) => r.state);
    const line = badgeLine(platform, states);
    const said = t(line.key, { ...line.values, platform: platformLabel(platform) });
    return { platform, states, line, tip: line.unreported > 0 && line.values.reported !== 0 ? `${said} · ${t('corvanto.listings.badge_unreported', { count: line.unreported })}` : said };
  });
  return (
    <div className="listings-badge" title={chips.map((c) => c.tip).join('\n')}>
      {chips.map(({ platform, states, line, tip }) => (
        <button key={platform} type="button" className={`listings-badge__chip listings-badge__chip--${severity(states)}`} title={tip} aria-label={tip} onClick={onOpen}>
          {platformLabel(platform)} {line.values.reported === 0 ? '—' : line.values.open}/{states.length}
        </button>
      ))}
    </div>
  );
}

/** Where a listing's own page lives. */
export const listingPagePath = (row: Pick<ListingRow, 'bridgeVenueId' | 'platform'>) => `/delivery/listings/${encodeURIComponent(listingKey(row.bridgeVenueId, row.platform))}`;

export function ListingsTab() {
  const { t } = useT();
  const navigate = useNavigate();
  const { rows } = useListingRows();
  const board = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const [reading, setReading] = useState(false);
  const [currency, setCurrency] = useState<string | null>(null);
  const [weekStart, setWeekStart] = useState<WeekStart>('mon');
  const [autoAccept, setAutoAccept] = useState<AutoAccept>({ enabled: false, prepTimeMinutes: null, listings: null });
  const [today, rereadToday] = useToday();
  useEffect(() => {
    void readSettings(['venue.currency', 'intake.autoAccept']).then((r) => {
      setCurrency(r['venue.currency'] ?? null);
      setAutoAccept(r['intake.autoAccept'] ?? { enabled: false, prepTimeMinutes: null, listings: null });
    }, () => undefined);
    void readVenueLocale().then((l) => setWeekStart(l.weekStart), () => undefined);
  }, []);
  const refresh = () => {
    const link = listingsLink();
    if (!link) return;
    rereadToday();
    setReading(true);
    void link.reread().finally(() => setReading(false));
  };
  const failures = Object.entries(board.listings).flatMap(([venue, read]) => ('error' in read ? [{ venue, message: read.error }] : []));
  const states = rows.map((r) => r.state);
  const head = headline(states);
  const undescribed = undescribedVenues(board);
  const facts = headlineFacts(states).map((f) => t(f.key, f.values));
  return (
    <div className="listings-tab">
      <div className="listings-tab__head">
        <div>
          <p role="status">{rows.length > 0 ? t(head.key, head.values) : t('corvanto.listings.empty')}</p>
          {facts.length > 0 ? <p className="listings-tab__facts">{facts.join(' · ')}</p> : null}
        </div>
        {listingsLink() ? (
          <button type="button" className="till-button till-button--outline" disabled={reading} onClick={refresh}>
            {reading ? t('common.working') : t('corvanto.listings.refresh')}
          </button>
        ) : null}
      </div>
      {undescribed.length > 0 ? <p>{t('corvanto.listings.not_described', { venues: undescribed.join(', ') })}</p> : null}
      {failures.map((f) => (
        <p key={f.venue} className="listings-tab__error" role="alert">{f.venue}: {t('corvanto.listings.read_error', { message: f.message })}</p>
      ))}
      <div className="listings-tab__cards">
        {rows.map((row) => (
          <ListingCard key={`${row.bridgeVenueId}/${row.platform}`} row={row} weekStart={weekStart} orders={board.rows}
            currency={currency} figures={today ? todaysFigures(today.orders, today.offers, row) : null}
            prep={autoAcceptPrep(autoAccept, row.bridgeVenueId, row.platform)} onOpen={() => navigate(listingPagePath(row))} />
        ))}
      </div>
    </div>
  );
}

const deviceZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone;

type CardProps = {
  row: ListingRow; weekStart: WeekStart; orders: readonly ExternalOrderView[]; currency: string | null;
  figures: TodaysFigures | null; prep: number | null; onOpen: () => void;
};

function ListingCard({ row, weekStart, orders, currency, figures, prep, onOpen }: CardProps) {
  const { t, language } = useT();
  const hours = todaysHours(row);
  const source = hoursSource(row);
  const sourceText = source ? t(source.key, source.values?.sentAt !== undefined ? { time: formatDateTime(new Date(source.values.sentAt)) } : undefined) : '';
  const venueToday = venueHoursToday(row);
  const closedDays = closedHoursDays(row);
  const scheduled = scheduledOutsideHours(orders, row);
  const environment = member(row.listing, 'environment');
  const zone = row.timeZone ?? deviceZone();
  const theirs = foreignCurrency(row.listing, currency);
  const notes = [...trustNotes(row), ...hoursNotes(row)].map((n) => t(n.key, { ...n.values, platform: platformLabel(row.platform) }));
  return (
    <article className="listing-card" role="group" aria-label={`${platformLabel(row.platform)} ${row.name}`}>
      <header>
        <strong>{platformLabel(row.platform)}</strong> · {row.name} · {t(`corvanto.online_setup.listing_${row.listing.venueType}`)}
        {typeof environment === 'string' && environment !== '' && environment !== 'production' ? ` · ${t('corvanto.listing_page.environment')}: ${environment}` : ''}
        <span className={`listing-card__state listing-card__state--${tone(row.state)}`}>{t(stateLabelKey(row))}</span>
      </header>
      <p>{saidText(row, t)}</p>
      <p>
        {t(row.timeZoneConfigured ? 'corvanto.listing_page.zone_configured' : 'corvanto.listing_page.zone_assumed', { zone })}
        {row.venueTimeZone && row.venueTimeZone !== zone ? ` ${t('corvanto.listing_page.zone_venue_differs', { zone: row.venueTimeZone })}` : ''}
      </p>
      {notes.map((note) => <p key={note} className="listing-card__note">{note}</p>)}
      {scheduled > 0 ? <p className="listing-card__note">{t('corvanto.listings.scheduled_outside', { count: scheduled })}</p> : null}
      {theirs ? <p className="listings-tab__error">{t('corvanto.listings.currency_warning', { theirs, venue: currency?.toUpperCase() })}</p> : null}
      <Figures figures={figures} />
      <p>{t('corvanto.listings.inbox', listingInbox(orders, row))}</p>
      <p>{acceptText(prep, t)}</p>
      {row.hours ? <p>{t('corvanto.listings.today', { hours: hours || t('corvanto.listings.state_closed') })} — {sourceText}</p> : null}
      {venueToday !== null ? <p>{t('corvanto.listings.venue_today', { hours: venueToday || t('corvanto.listings.state_closed') })}</p> : null}
      {listingRanges(row).length > 0 ? (
        <ul className="listing-card__week">
          {weekHours(listingRanges(row), weekStart).map((d) => (
            <li key={d.day} aria-current={d.day === row.clock.weekday ? 'date' : undefined}>
              {shortWeekday(d.day, language)} {d.hours || t('corvanto.listings.state_closed')}
            </li>
          ))}
        </ul>
      ) : null}
      {closedDays.length > 0 ? <p className="listings-tab__error">{t('corvanto.listings.open_while_closed', { days: dayList(closedDays, weekStart, language) })}</p> : null}
      <p>{t('corvanto.listings.stream', { state: t(`corvanto.online_setup.stream_${row.stream ?? 'connecting'}`) })}</p>
      {connectedAt(row.listing) ? <p>{t('corvanto.listing_page.connected_at')} {formatDateTime(connectedAt(row.listing))}</p> : null}
      <p className="listing-card__read">{t('corvanto.listings.read_at', { time: formatTimeOnly(row.asOf) })}</p>
      <button type="button" className="till-button till-button--outline" onClick={onOpen}>{t('corvanto.listings.open_settings')}</button>
    </article>
  );
}

/** Today's orders, sales and the latest order of a listing, then the offers it refused or lost. */
function Figures({ figures }: { figures: TodaysFigures | null }) {
  const { t } = useT();
  // Until they are read, their two lines are kept empty: arriving, they would push the card's
  // button down under a finger already on its way to it.
  if (!figures) return <><p aria-hidden="true">{'\u00a0'}</p><p aria-hidden="true">{'\u00a0'}</p></>;
  return (
    <>
      <p>
        {t('corvanto.listings.figures', { orders: figures.orders, sales: formatMoney(figures.salesMinor) })}
        {figures.lastAt ? ` · ${t('corvanto.listings.last_order', { time: formatTimeOnly(figures.lastAt) })}` : ''}
      </p>
      <p>{t('corvanto.listings.refused', { rejected: figures.rejected, cancelled: figures.cancelled })}</p>
    </>
  );
}
