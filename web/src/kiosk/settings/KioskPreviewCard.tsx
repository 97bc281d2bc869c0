// Opens the kiosk preview window with a chosen skin and a kiosk's screen scale. The preview shows
// what is saved, so the card says so while the page holds unsaved changes.
import { useEffect, useState } from 'react';

import type { DeviceView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { openKioskPreview } from '../preview';
import { builtInKioskSkin } from '../look';
import { listInstalledSkins, type InstalledKioskSkin } from '../skins/installed';
import { onEvent } from '../../platform/client';
import { FieldRow, Choice } from '../../ui/settings-rows';

const S = 'corvanto.kiosk_settings.';

/** What the preview is opened with: no skin for the current one, no device for the venue's own scale. */
export function previewOptions(skin: string, device: string): { skin?: string; device?: string } {
  return { ...(skin === 'current' ? {} : { skin }), ...(device === '' ? {} : { device }) };
}

export function KioskPreviewCard({ kiosks, unsaved }: { kiosks: readonly DeviceView[]; unsaved: boolean }) {
  const { t } = useT();
  const [skin, setSkin] = useState('current');
  const [device, setDevice] = useState('');
  const [failed, setFailed] = useState(false);
  const [installed, setInstalled] = useState<InstalledKioskSkin[]>([]);
  useEffect(() => {
    const read = () => void listInstalledSkins().then(setInstalled, () => undefined);
    read();
    return onEvent('config.updated', read, read);
  }, []);
  const open = () => {
    setFailed(false);
    openKioskPreview(previewOptions(skin, device), t('corvanto.kiosk_preview.title')).catch(() => setFailed(true));
  };
  const skins = [
    { value: 'current', label: t(`${S}preview_current_skin`) },
    { value: 'default', label: builtInKioskSkin.name },
    ...installed.map((s) => ({ value: s.hash, label: s.skin.name })),
  ];
  return (
    <section className="settings-block" aria-label={t(`${S}preview_title`)}>
      <h3 className="settings-block__title">{t(`${S}preview_title`)}</h3>
      <FieldRow label={t(`${S}preview_skin`)}>{(id) => <Choice id={id} value={skin} options={skins} onChange={setSkin} />}</FieldRow>
      {kiosks.length > 0 ? (
        <FieldRow label={t(`${S}preview_scale`)}>
          {(id) => <Choice id={id} value={device} options={[{ value: '', label: t(`${S}preview_venue_default`) }, ...kiosks.map((k) => ({ value: k.id, label: k.name }))]} onChange={setDevice} />}
        </FieldRow>
      ) : null}
      <button type="button" className="till-button till-button--primary" onClick={open}>{t(`${S}preview_open`)}</button>
      <p className="settings-row__hint">{t(`${S}preview_help`)}</p>
      {unsaved ? <p className="settings-row__hint">{t(`${S}preview_unsaved`)}</p> : null}
      {failed ? <p className="settings-error" role="alert">{t(`${S}preview_failed`)}</p> : null}
    </section>
  );
}
