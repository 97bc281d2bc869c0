// "Supply": the switch that shows the supply page (written at once) and the city suppliers would
// deliver to (saved with the page's save bar); the country is shown from the business details.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { useT } from '../i18n/react';
import { LoadFailedNotice } from '../notices';
import { readSetting, readSettings } from '../platform/client';
import { writeSetting } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { staffState } from '../staff/state';
import { countryName, SUPPLY_READ, supplySettings, type SupplySettings } from './rules';
import { FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';
import { translate } from '../i18n/i18n';

const S = 'corvanto.supply_settings.';

// Strict reads: a tab that could not read its settings shows none of them, so saves nothing over them.
async function loadTab(): Promise<SupplySettings> {
  return supplySettings(await readSettings(SUPPLY_READ));
}

function signedIn(): string {
  const staff = staffState.get().staff;
  if (!staff) throw new Error(translate('corvanto.sign_in_to_change.supply'));
  return staff.id;
}

export function SupplyTab() {
  const { t, language } = useT();
  const navigate = useNavigate();
  const [saved, setSaved] = useState<SupplySettings | null>(null);
  const [city, setCity] = useState('');
  const [failed, setFailed] = useState<string | null>(null);
  const [writing, setWriting] = useState(false);
  const load = () => {
    setFailed(null);
    loadTab().then((read) => {
      setSaved(read);
      setCity(read.city);
    }, (failure: unknown) => setFailed(failure instanceof Error ? failure.message : String(failure)));
  };
  useEffect(load, []);
  useSettingsSection('supply', {
    isDirty: saved !== null && city !== saved.city,
    problems: [],
    submit: async () => {
      const trimmed = city.trim();
      await writeSetting(signedIn(), 'supply.city', trimmed);
      setSaved((s) => (s ? { ...s, city: trimmed } : s));
      setCity(trimmed);
    },
    reset: () => saved && setCity(saved.city),
  }, { label: t('corvanto.settings_nav.supply') });

  if (failed !== null) return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={failed || null} onRetry={load} />;
  if (!saved) return <p role="status">{t('common.loading')}</p>;

  const flip = (on: boolean) => {
    setWriting(true);
    Promise.resolve().then(() => writeSetting(signedIn(), 'supply.enabled', on)).then(
      () => {
        setSaved((s) => (s ? { ...s, enabled: on } : s));
        showToast({ tone: 'success', title: t(on ? `${S}toast_on` : `${S}toast_off`), detail: null });
      },
      (failure: unknown) => {
        showToast({ tone: 'error', title: failure instanceof Error && failure.message ? failure.message : t('common.error'), detail: null });
        void readSetting('supply.enabled').then((on) => setSaved((s) => (s ? { ...s, enabled: on === true } : s)), () => undefined);
      },
    ).finally(() => setWriting(false));
  };
  const name = saved.country ? countryName(saved.country, language) : null;
  return (
    <>
      <section className="settings-block">
        <h2 className="settings-block__title">{t(`${S}title`)}</h2>
        <p className="settings-row__hint">{t(`${S}description`)}</p>
        <SwitchRow label={t(`${S}show_screen`)} checked={saved.enabled} disabled={writing} onChange={flip} hint={t(saved.enabled ? `${S}on_note` : `${S}off_note_now`)} />
      </section>
      <section className="settings-block">
        <h2 className="settings-block__title">{t(`${S}where_title`)}</h2>
        <p className="settings-row__hint">{t(`${S}where_description`)}</p>
        <div className="settings-row" data-settings-field="">
          <span className="settings-row__label">{t(`${S}country`)}</span>
          <span>{name ?? t(`${S}not_set`)}</span>
          <button type="button" className="till-button till-button--outline" onClick={() => navigate('/settings', { state: { tab: 'identity' } })}>
            {t(name ? `${S}change_on_identity` : `${S}set_country`)}
          </button>
          <p className="settings-row__hint">{t(`${S}country_hint`)}</p>
        </div>
        <FieldRow label={t(`${S}city`)} hint={t(`${S}city_hint`)}>
          {(id) => <input id={id} type="text" value={city} placeholder={t(`${S}city_placeholder`)} onChange={(e) => setCity(e.target.value)} />}
        </FieldRow>
      </section>
    </>
  );
}
