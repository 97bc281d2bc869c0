// What the platforms' venue alerts and the catalog publications tell staff, as toasts.
import { platformLabel } from '../platform/platforms';
import type { SyncStatus, VenueAlert } from './board';
import type { Toast } from './service';

const ALERT_TITLE = 'Delivery platform alert';
const ALERT_MS = 15_000;
const BOLT_PHOTOS = 'Bolt can finish processing new photos after the catalog is published. A photo visible in Bolt WMS may still be missing in Bolt Food and need another menu publication. Check the photos in the Bolt Food app.';

export function alertToast(alert: Pick<VenueAlert, 'platform' | 'kind' | 'status'>): Toast {
  const platform = platformLabel(alert.platform);
  const offline = alert.kind === 'venue_offline' || alert.kind === 'venue_online';
  if (offline && alert.status === 'recovered') return { tone: 'info', title: `${platform} reports the venue resumed. Opening hours still apply.`, ms: ALERT_MS };
  const detail = offline && alert.status === 'triggered' ? `${platform} reports the store closed — no orders arrive until it is open again`
    : alert.kind === 'integration_removed' ? `${platform} ended this store's link — no orders arrive until it is connected again from your account`
      : alert.kind === 'menu_refresh_requested' ? `${platform} asked for this store's menu, and none has been published yet — publish it from this terminal`
        : `${platform}: ${alert.kind} (${alert.status})`;
  return { tone: 'error', title: ALERT_TITLE, detail, ms: ALERT_MS };
}

/** A publication that was being confirmed ("polling") and now ended; null for any other change. */
export function publicationToast(before: SyncStatus | undefined, now: SyncStatus, venueName: string | null, venueType: string | null): Toast | null {
  if (before?.phase !== 'polling' || (now.phase !== 'idle' && now.phase !== 'error')) return null;
  const id = `catalog-publish:${now.venueId}/${now.platform}`;
  if (now.phase === 'error') return { id, tone: 'error', title: 'Catalog publication failed', detail: now.lastError ?? '', ms: 30_000 };
  const where = `${venueName ?? now.venueId} · ${platformLabel(now.platform)}`;
  const detail = now.platform === 'bolt' && venueType === 'store' ? `${where}. ${BOLT_PHOTOS}` : where;
  return { id, tone: 'success', title: 'Catalog publication confirmed', detail, ms: 15_000 };
}
