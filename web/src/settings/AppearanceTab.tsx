// "Skin": the skin every terminal of the venue wears and the "Powered by" signature, both venue
// settings written on the master.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { errorText } from '../logger';
import { LoadFailedNotice } from '../notices';
import { readSettings } from '../platform/client';
import { writeSettingEntries, type SettingEntry } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { showToast } from '../platform/toasts';
import { currentSkin, normaliseSkinId, selectableSkins, skinLabel } from '../skin/skin';
import { holdsPermission, useStaffState } from '../staff/state';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';

type Appearance = { skin: string; signature: boolean };

async function readAppearance(): Promise<Appearance> {
  const read = await readSettings(['appearance.skin', 'appearance.signature']);
  return { skin: normaliseSkinId(read['appearance.skin'] ?? null), signature: read['appearance.signature'] !== 'off' };
}

/** Writes one setting; false after an error toast. */
async function write(entry: SettingEntry, fallback: string): Promise<boolean> {
  try {
    await writeSettingEntries(settingsActor(), [entry]);
    return true;
  } catch (failure) {
    showToast({ tone: 'error', title: errorText(failure) || fallback });
  }
  return false;
}

/** `managed`: the venue is paired with a back office, which then owns the skin (null until read). */
export function AppearanceTab({ master, managed }: { master: boolean; managed: boolean | null }) {
  const { t } = useT();
  const staff = useStaffState();
  const [shown, setShown] = useState<Appearance | null>(null);
  const read = useLoaderInto(readAppearance, 'appearance settings', setShown);
  if (read.status === 'failed' && shown === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!shown) return null;
  const canEdit = master && holdsPermission('venue.write', staff);
  // While paired, the back office's next pull would write its skin back over a local choice.
  const skinEditable = canEdit && managed === false;
  const skins = selectableSkins.includes(shown.skin) ? selectableSkins : [...selectableSkins, shown.skin];
  const fallback = t('corvanto.settings_page.save_failed');
  return (
    <div className="settings-stack">
      <p className="settings-block__intro">{t('corvanto.appearance.intro')}</p>
      <section className="settings-block">
        <h2 className="settings-block__title">{t('corvanto.appearance.skin_section')}</h2>
        <p className="settings-block__intro">{t('corvanto.appearance.skin_info')}</p>
        <FieldRow label={t('corvanto.appearance.skin')}>
          {(id) => <Choice id={id} value={shown.skin} disabled={!skinEditable} options={skins.map((s) => ({ value: s, label: skinLabel(s) }))} onChange={(skin) => void write(['appearance.skin', skin], fallback)} />}
        </FieldRow>
        {managed === true ? <p className="settings-row__hint">{t('corvanto.appearance.skin_managed')}</p> : null}
      </section>
      <section className="settings-block">
        <h2 className="settings-block__title">{t('corvanto.appearance.signature_section')}</h2>
        <p className="settings-block__intro">{t('corvanto.appearance.signature_info')}</p>
        <SwitchRow label={t('corvanto.appearance.signature_switch', { name: currentSkin().productName })} checked={shown.signature} disabled={!canEdit} onChange={(on) => {
          const before = shown;
          setShown({ ...shown, signature: on });
          void write(['appearance.signature', on ? '' : 'off'], fallback).then((ok) => ok || setShown(before));
        }} />
      </section>
    </div>
  );
}
