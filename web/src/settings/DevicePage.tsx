// "This terminal", opened from the till's "More" menu: this device's own preferences and the
// master it works from, without going through the settings board.
import { useState } from 'react';

import { ConnectionCard } from '../connection/ConnectionDialog';
import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readPreferences, type DevicePreferences } from '../platform/preferences';
import { DevicePreferencesPanel } from './PreferencesTab';
import './settings.css';

export function DevicePage() {
  const { t } = useT();
  const [prefs, setPrefs] = useState<DevicePreferences | null>(null);
  const read = useLoaderInto(readPreferences, 'device preferences', setPrefs);
  return (
    <div className="settings-page">
      <header className="settings-page__header">
        <h1 className="settings-page__title">{t('corvanto.device.title')}</h1>
      </header>
      <div className="settings-page__body">
        <div className="settings-stack">
          {read.status === 'failed' && prefs === null ? (
            <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />
          ) : null}
          {prefs ? <DevicePreferencesPanel prefs={prefs} change={setPrefs} /> : null}
          <ConnectionCard />
        </div>
      </div>
    </div>
  );
}
