// The master's "Platform listings" tab and the badge over it: what each platform last said about
// each listing, how sure that is, and today's hours on the listing's own clock.
import { useState, useSyncExternalStore } from 'react';
import { useNavigate } from 'react-router-dom';

import { formatDateTime, formatTimeOnly } from '../format/dates';
import { useT } from '../i18n/react';
import { intakeBoard, subscribeIntakeBoard } from '../intake/board';
import { platformLabel } from '../platform/platforms';
import { headline, listingKey, severity, type ListingRow, type ListingState } from './openness';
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

function todaysHours(row: ListingRow): string {
  const ranges = (row.hours?.ranges ?? row.fallbackHours ?? []).filter((r) => r.day === row.clock.weekday);
  return ranges.map((r) => `${r.open}–${r.close}`).join(', ');
}

const tone = (state: ListingState) => severity([state]);

/** Per platform, open over total (a dash when nothing is confirmed), coloured by severity; opens the tab. */
export function ListingsBadge({ onOpen }: { onOpen: () => void }) {
  const { t } = useT();
  const { rows } = useListingRows();
  if (rows.length === 0) return null;
  const platforms = [...new Set(rows.map((r) => r.platform))];
  return (
    <div className="listings-badge">
      {platforms.map((platform) => {
        const states = rows.filter((r) => r.platform === platform).map((r) => r.state);
        const confirmed = states.some((s) => s !== 'unknown' && s !== 'stale');
        const open = states.filter((s) => s === 'open').length;
        const title = t('corvanto.listings.badge_tip', { platform: platformLabel(platform), open: confirmed ? open : '—', total: states.length });
        return (
          <button key={platform} type="button" className={`listings-badge__chip listings-badge__chip--${severity(states)}`} title={title} aria-label={title} onClick={onOpen}>
            {platformLabel(platform)} {confirmed ? open : '—'}/{states.length}
          </button>
        );
      })}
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
  const refresh = () => {
    const link = listingsLink();
    if (!link) return;
    setReading(true);
    void link.reread().finally(() => setReading(false));
  };
  const failures = Object.entries(board.listings).flatMap(([venue, read]) => ('error' in read ? [{ venue, message: read.error }] : []));
  const head = headline(rows.map((r) => r.state));
  return (
    <div className="listings-tab">
      <div className="listings-tab__head">
        <p role="status">{rows.length > 0 ? t(head.key, head.values) : t('corvanto.listings.empty')}</p>
        {listingsLink() ? (
          <button type="button" className="till-button till-button--outline" disabled={reading} onClick={refresh}>
            {reading ? t('common.working') : t('corvanto.listings.refresh')}
          </button>
        ) : null}
      </div>
      {failures.map((f) => (
        <p key={f.venue} className="listings-tab__error" role="alert">{f.venue}: {t('corvanto.listings.read_error', { message: f.message })}</p>
      ))}
      <div className="listings-tab__cards">
        {rows.map((row) => {
          const hours = todaysHours(row);
          return (
            <article key={`${row.bridgeVenueId}/${row.platform}`} className="listing-card" role="group" aria-label={`${platformLabel(row.platform)} ${row.name}`}>
              <header>
                <strong>{platformLabel(row.platform)}</strong> · {row.name}
                <span className={`listing-card__state listing-card__state--${tone(row.state)}`}>{t(stateLabelKey(row))}</span>
              </header>
              <p>{saidText(row, t)}</p>
              {hours ? <p>{t('corvanto.listings.today', { hours })} {row.timeZone ? `(${row.timeZone})` : ''}</p> : null}
              <p className="listing-card__read">{t('corvanto.listings.read_at', { time: formatTimeOnly(row.asOf) })}</p>
              <button type="button" className="till-button till-button--outline" onClick={() => navigate(listingPagePath(row))}>
                {t('corvanto.listing_page.open')}
              </button>
            </article>
          );
        })}
      </div>
    </div>
  );
}
