// "About": the product, its version and its updates; on the master, the venue's update settings
// and usage-report switch.
import { useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import { readSetting } from '../platform/client';
import { writeSetting } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { currentSkin, productPicture } from '../skin/skin';
import { FRONT_END_VERSION, product } from '../skin/product';
import { holdsPermission, useStaffState } from '../staff/state';
import { store } from '../store';
import { UpdateSettingsCard } from '../update/UpdateSettingsCard';
import { UpdateStatusCard } from '../update/UpdateStatusCard';
import { SwitchRow } from '../ui/settings-rows';
import { isolateLtr } from '../i18n/i18n';

const BRIDGE_CONTRACT_VERSION = '0.86.0';
const USAGE_QUEUE_KEY = 'telemetry_queue';

function UsageDataSwitch() {
  const { t } = useT();
  const staff = useStaffState();
  const [on, setOn] = useState<boolean | null>(null);
  const [saving, setSaving] = useState(false);
  // As the usage report reads it, so the switch shows whether a report goes out.
  const read = () => readSetting('telemetry.enabled').then((on) => setOn(on !== false), () => setOn(false));
  useEffect(() => void read(), []);
  const change = async (next: boolean) => {
    setSaving(true);
    try {
      await writeSetting(settingsActor(), 'telemetry.enabled', next);
      // Reports kept for a later run are not sent once the report is off.
      if (!next) await store.removeItem(USAGE_QUEUE_KEY).catch(() => undefined);
      await read();
    } catch {
      // The switch keeps its state: nothing was stored.
    } finally {
      setSaving(false);
    }
  };
  return (
    <SwitchRow
      label={t('corvanto.about.telemetry_label')}
      hint={t('corvanto.about.telemetry_hint')}
      checked={on === true}
      disabled={on === null || saving || !holdsPermission('venue.write', staff)}
      onChange={(next) => void change(next)}
    />
  );
}

export function AboutTab({ master }: { master: boolean }) {
  const { t } = useT();
  const mark = productPicture('mark');
  const skin = currentSkin();
  return (
    <div className="settings-stack settings-about">
      <div className="settings-about__card">
        {mark ? <img src={mark} alt="" className="settings-about__mark" /> : null}
        <p className="settings-about__name">{product.name}</p>
        <p>{t('corvanto.about.version', { name: product.name, version: isolateLtr(FRONT_END_VERSION) })}</p>
        <UpdateStatusCard />
        <div className="settings-about__muted">
          <p>{t('corvanto.about.bridge', { version: isolateLtr(String(BRIDGE_CONTRACT_VERSION)) })}</p>
          {skin.id !== product.id ? <p>{t('corvanto.about.running_as', { skinName: skin.productName, skin: skin.id, productName: product.name })}</p> : null}
          <p>{t('corvanto.about.copyright', { year: new Date().getFullYear(), vendor: product.vendor })}</p>
        </div>
      </div>
      {master ? (
        <>
          <UpdateSettingsCard />
          <UsageDataSwitch />
        </>
      ) : (
        <p>{t('corvanto.about.set_on_master')}</p>
      )}
    </div>
  );
}
