// What the platforms' venue alerts and the catalog publications tell staff, as toasts.
import { platformLabel } from '../platform/platforms';
import type { SyncStatus, VenueAlert } from './board';
import type { Toast } from './service';
import { translate } from '../i18n/i18n';

const ALERT_MS = 15_000;

export function alertToast(alert: Pick<VenueAlert, 'platform' | 'kind' | 'status'>): Toast {
  const platform = platformLabel(alert.platform);
  const offline = alert.kind === 'venue_offline' || alert.kind === 'venue_online';
  if (offline && alert.status === 'recovered') return { tone: 'info', title: translate('corvanto.intake.alert_resumed', { platform }), ms: ALERT_MS };
  const detail = offline && alert.status === 'triggered' ? translate('corvanto.intake.alert_closed', { platform })
    : alert.kind === 'integration_removed' ? translate('corvanto.intake.alert_removed', { platform })
      : alert.kind === 'menu_refresh_requested' ? translate('corvanto.intake.alert_menu_requested', { platform })
        : `${platform}: ${alert.kind} (${alert.status})`;
  return { tone: 'error', title: translate('corvanto.intake.alert_title'), detail, ms: ALERT_MS };
}

/** A publication that was being confirmed ("polling") and now ended; null for any other change. */
export function publicationToast(before: SyncStatus | undefined, now: SyncStatus, venueName: string | null, venueType: string | null): Toast | null {
  if (before?.phase !== 'polling' || (now.phase !== 'idle' && now.phase !== 'error')) return null;
  const id = `catalog-publish:${now.venueId}/${now.platform}`;
  if (now.phase === 'error') return { id, tone: 'error', title: translate('corvanto.intake.publication_failed'), detail: now.lastError ?? '', ms: 30_000 };
  const where = `${venueName ?? now.venueId} · ${platformLabel(now.platform)}`;
  const detail = now.platform === 'bolt' && venueType === 'store' ? `${where}. ${translate('corvanto.intake.bolt_photos')}` : where;
  return { id, tone: 'success', title: translate('corvanto.intake.publication_confirmed'), detail, ms: 15_000 };
}
