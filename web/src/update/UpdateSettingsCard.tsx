// The venue's update settings, on the master's About: checking and installing by themselves, and
// (folded away) the update server. Every save writes the three keys together, so a till never
// reads a half-changed set.
import { useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import { writeSettingEntries } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { holdsPermission, staffState, useStaffState } from '../staff/state';
import { SwitchRow } from '../ui/settings-rows';
import { updateStore, useUpdateState, type UpdateSettings } from './store';
import './update.css';

const U = 'corvanto.update.';

export function UpdateSettingsCard() {
  const { t } = useT();
  const staff = useStaffState();
  const { settings, settingsLoaded } = useUpdateState();
  const [saving, setSaving] = useState(false);
  const [edited, setEdited] = useState<string | null>(null);
  const [open, setOpen] = useState<boolean | null>(null);
  useEffect(() => {
    if (!updateStore.get().settingsLoaded) void updateStore.loadSettings().catch(() => undefined);
  }, []);
  // Open from the start when a server is stored, once the settings are in.
  const advancedOpen = open ?? (settingsLoaded && settings.endpoint !== '');
  const locked = !holdsPermission('venue.write', staff) || saving || !settingsLoaded;
  const shownServer = edited ?? settings.endpoint;

  const save = async (change: Partial<UpdateSettings>) => {
    const next = { ...settings, ...change };
    setSaving(true);
    try {
      // A refusal throws its settings line, which the toast below shows.
      await writeSettingEntries(staffState.get().staff?.id ?? '', [
        ['updates.autoCheck', next.autoCheck],
        ['updates.autoInstall', next.autoInstall],
        ['updates.endpoint', next.endpoint],
      ]);
      await updateStore.loadSettings();
      setEdited(null);
      if (change.endpoint !== undefined && change.endpoint !== settings.endpoint) void updateStore.check();
    } catch (error) {
      showToast({ tone: 'error', title: error instanceof Error ? error.message : String(error) });
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="settings-about__updates-settings" aria-label={t(`${U}settings_title`)}>
      <SwitchRow label={t(`${U}auto_check`)} hint={t(`${U}auto_check_hint`)} checked={settings.autoCheck} disabled={locked} onChange={(on) => void save({ autoCheck: on })} />
      <SwitchRow label={t(`${U}auto_install`)} hint={t(`${U}auto_install_hint`)} checked={settings.autoInstall} disabled={locked} onChange={(on) => void save({ autoInstall: on })} />
      <button type="button" className="update-settings__fold" aria-expanded={advancedOpen} onClick={() => setOpen(!advancedOpen)}>
        {t(`${U}advanced`)}
      </button>
      {advancedOpen ? (
        <div className="update-settings__advanced">
          <label htmlFor="update-server">{t(`${U}server`)}</label>
          <p className="update-settings__warning">{t(`${U}server_warning`)}</p>
          <input
            id="update-server"
            type="url"
            className="update-settings__server"
            value={shownServer}
            placeholder={t(`${U}server_placeholder`)}
            disabled={locked}
            onChange={(event) => setEdited(event.target.value)}
          />
          {shownServer.trim() !== settings.endpoint ? (
            <button type="button" className="till-button" disabled={saving} onClick={() => void save({ endpoint: shownServer.trim() })}>
              {t(`${U}apply`)}
            </button>
          ) : null}
          <p className="settings-row__hint">{t(`${U}server_hint`)}</p>
        </div>
      ) : null}
    </section>
  );
}
