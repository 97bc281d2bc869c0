// The page a listing opens on: who it is, how it is connected, what the platform last said and
// how its orders are handled, with the controls that steer it (pause and reopen, the default prep
// time, the almost-ready mode) and the platform's credentials.
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';

import { formatDateTime } from '../../format/dates';
import { useT } from '../../i18n/react';
import { intakeBoard, subscribeIntakeBoard } from '../../intake/board';
import { readSettings } from '../../platform/client';
import { isObject, member } from '../../platform/guards';
import { platformLabel } from '../../platform/platforms';
import { todaysHours } from '../card';
import { stateLabelKey } from '../ListingsTab';
import type { ListingRow } from '../openness';
import { CredentialsPanel } from './CredentialsPanel';
import { PauseControl } from './PauseControl';
import { PrepControl, ReadySoonControl } from './PaceControls';
import { NoteLine } from './NoteLine';
import { useListing, type ListingContext } from './useListing';

type T = (key: string, values?: Record<string, unknown>) => string;

export function Facts({ rows }: { rows: [string, ReactNode][] }) {
  return (
    <dl className="listing-facts">
      {rows.map(([label, value]) => (
        <div key={label} className="listing-facts__row">
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

export function PageSection({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section className="listing-section" role="region" aria-labelledby={`listing-${id}`}>
      <h2 id={`listing-${id}`}>{title}</h2>
      {children}
    </section>
  );
}

const text = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);

/** The listing's `languages` from its bridge settings: all when unset, a dash when unreadable. */
function languagesText(settings: unknown, t: T): string {
  if (settings === undefined) return '—';
  const languages = member(settings, 'languages');
  if (languages === undefined || languages === null) return t('corvanto.listing_page.languages_all');
  return Array.isArray(languages) && languages.every((l) => typeof l === 'string') ? languages.join(', ') || t('corvanto.listing_page.languages_all') : '—';
}

function Identity({ row, settings, t }: { row: ListingRow; settings: unknown; t: T }) {
  const listing: unknown = row.listing;
  const ids = member(listing, 'externalIds');
  const idRows: [string, ReactNode][] = [];
  if (isObject(ids)) for (const [k, v] of Object.entries(ids)) if (typeof v === 'string') idRows.push([k, v]);
  return (
    <PageSection id="identity" title={t('corvanto.listing_page.identity')}>
      <Facts rows={[
        [t('corvanto.listing_page.lands_under'), row.brands.join(', ') || '—'],
        [t('corvanto.listing_page.bridge_venue'), row.bridgeVenueId],
        [t('corvanto.listing_page.listing_type'), t(`corvanto.listing_page.type_${row.listing.venueType}`)],
        [t('corvanto.listing_page.languages_sent'), languagesText(settings, t)],
        [t('corvanto.listing_page.settles_in'), row.listing.currency ?? '—'],
        [t('corvanto.listing_page.environment'), text(member(listing, 'environment')) ?? '—'],
        ...idRows,
      ]} />
      {idRows.length === 0 ? <p>{t('corvanto.listing_page.no_ids')}</p> : null}
    </PageSection>
  );
}

function Connection({ context, t }: { context: ListingContext & { row: ListingRow }; t: T }) {
  const connection = member(context.row.listing, 'connection');
  return (
    <PageSection id="connection" title={t('corvanto.listing_page.connection')}>
      {isObject(connection) ? (
        <Facts rows={[
          [t('corvanto.listing_page.standing'), text(connection.state) ?? '—'],
          [t('corvanto.listing_page.connected_via'), text(connection.via) ?? '—'],
          [t('corvanto.listing_page.connected_at'), text(connection.connectedAt) ? formatDateTime(String(connection.connectedAt)) : '—'],
        ]} />
      ) : <p>{t('corvanto.listing_page.no_connection')}</p>}
      <CredentialsPanel context={context} />
    </PageSection>
  );
}

const yesNo = (value: unknown, t: T) => (value === true ? t('corvanto.listing_page.yes') : value === false ? t('corvanto.listing_page.no') : '—');

function OrderHandling({ context, t }: { context: ListingContext & { row: ListingRow }; t: T }) {
  const { capabilities, acceptMode } = context.row.listing;
  const max = capabilities.prepTimeOnAccept?.maxMinutes;
  const prepOnAccept = capabilities.prepTimeOnAccept
    ? (typeof max === 'number' ? t('corvanto.listing_page.prep_on_accept_max', { max }) : t('corvanto.listing_page.yes'))
    : t('corvanto.listing_page.no');
  return (
    <PageSection id="handling" title={t('corvanto.listing_page.order_handling')}>
      <Facts rows={[
        [t('corvanto.listing_page.accept_mode'), acceptMode ? t(`corvanto.listing_page.accept_${acceptMode}`) : '—'],
        [t('corvanto.listing_page.can_reject'), yesNo(capabilities.canReject, t)],
        [t('corvanto.listing_page.cancel_after_accept'), yesNo(capabilities.canCancelAfterAccept, t)],
        [t('corvanto.listing_page.accept_deadline'), yesNo(capabilities.hasAcceptTimeout, t)],
        [t('corvanto.listing_page.auto_accept'), yesNo(capabilities.supportsAutoAccept, t)],
        [t('corvanto.listing_page.pre_orders'), yesNo(capabilities.supportsScheduledOrders, t)],
        [t('corvanto.listing_page.prep_on_accept'), prepOnAccept],
      ]} />
      <ReadySoonControl context={context} />
    </PageSection>
  );
}

export function OverviewPage({ listingId }: { listingId: string }) {
  const { t } = useT();
  const context = useListing(listingId);
  const board = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const [venueCurrency, setVenueCurrency] = useState<string | null>(null);
  // undefined while unread or unreadable; the languages line then says so.
  const [settings, setSettings] = useState<unknown>(undefined);
  const { row, client } = context;
  const platform = row?.platform ?? '';
  useEffect(() => {
    void readSettings(['venue.currency']).then((s) => setVenueCurrency(s['venue.currency'] ?? null), () => undefined);
  }, []);
  useEffect(() => {
    if (!client || !platform) return;
    let live = true;
    void client.getPlatformSettings(platform).then((a) => live && setSettings(a.settings), () => undefined);
    return () => {
      live = false;
    };
  }, [client, platform]);
  if (!row) return <p role="status">{t('corvanto.listing_page.unknown_listing')}</p>;
  const withRow = { ...context, row };
  const name = platformLabel(row.platform);
  const stream = board.streams[row.bridgeVenueId];
  const bridgeStatus = stream === 'out_of_scope' ? 'status_out_of_scope' : row.listing.enabled ? 'status_wired' : 'status_not_wired';
  const online = member(member(row.listing, 'status'), 'isOnline');
  const theirs = row.listing.currency;
  const pace = member(member(row.listing, 'venueCapabilities'), 'pace');
  return (
    <div className="listing-overview">
      {theirs && venueCurrency && theirs !== venueCurrency ? (
        <p className="listing-page__warning" role="alert">{t('corvanto.listing_page.currency_warning', { theirs, ours: venueCurrency })}</p>
      ) : null}
      {!context.mayWrite ? <NoteLine note={{ tone: 'error', text: t('corvanto.listing_page.no_right') }} /> : null}
      {!client ? <NoteLine note={{ tone: 'error', text: t('corvanto.listing_page.not_connected') }} /> : null}
      <PageSection id="platform" title={t('corvanto.listing_page.on_platform', { platform: name })}>
        <Facts rows={[
          [t('corvanto.listing_page.bridge_status'), t(`corvanto.listing_page.${bridgeStatus}`)],
          [t('corvanto.listing_page.open_closed'), t(stateLabelKey(row))],
          [t('corvanto.listing_page.listed_online'), yesNo(online, t)],
          [t('corvanto.listing_page.today'), todaysHours(row) || '—'],
        ]} />
        <PauseControl context={withRow} />
        {member(pace, 'defaultPrepTime') === true ? <PrepControl context={withRow} /> : null}
      </PageSection>
      <Identity row={row} settings={settings} t={t} />
      <Connection context={withRow} t={t} />
      <OrderHandling context={withRow} t={t} />
    </div>
  );
}
