// The device's notification switches: one per kind of alert, on unless switched off; the join
// requests only on a master, the one device that is asked.
import { useCallback, useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import { errorText } from '../logger';
import { LoadFailedNotice } from '../notices';
import { readPreferences, updatePreferences } from '../platform/preferences';
import { isObject } from '../platform/guards';
import type { Role } from '../platform/surface';
import { keepNotificationPreferences, PREFERENCE_OF, type AlertKind, type NotificationPreferences } from './alerts';

const KINDS: { kind: AlertKind; label: string }[] = [
  { kind: 'kitchen', label: 'corvanto.notify.kind_kitchen' },
  { kind: 'intake', label: 'corvanto.notify.kind_intake' },
  { kind: 'join', label: 'corvanto.notify.kind_join' },
];

type Read = { status: 'loading' } | { status: 'failed'; error: string } | { status: 'ok'; preferences: NotificationPreferences };

export function NotificationSection({ role }: { role: Role }) {
  const { t } = useT();
  const [read, setRead] = useState<Read>({ status: 'loading' });
  const load = useCallback(async () => {
    try {
      const preferences = await readPreferences();
      setRead({ status: 'ok', preferences: isObject(preferences.notifications) ? preferences.notifications : {} });
    } catch (failure) {
      setRead({ status: 'failed', error: errorText(failure) });
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  if (read.status === 'loading') return null;
  if (read.status === 'failed') {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={load} />;
  }
  const change = (member: string, on: boolean) => {
    const preferences = { ...read.preferences, [member]: on };
    setRead({ status: 'ok', preferences });
    keepNotificationPreferences(preferences);
    updatePreferences({ notifications: { [member]: on } }).catch(() => undefined);
  };
  return (
    <section className="notify-section" aria-labelledby="notify-section-title">
      <h2 id="notify-section-title">{t('corvanto.notify.settings_title')}</h2>
      <p>{t('corvanto.notify.settings_desktop_hint')}</p>
      {KINDS.filter(({ kind }) => kind !== 'join' || role === 'master').map(({ kind, label }) => {
        const member = PREFERENCE_OF[kind];
        return (
          <label key={kind} className="notify-section__switch">
            <input type="checkbox" role="switch" checked={read.preferences[member] !== false} onChange={(event) => change(member, event.target.checked)} />
            {t(label)}
          </label>
        );
      })}
    </section>
  );
}
