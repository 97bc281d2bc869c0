// "Pre-orders": the module's switch and whether a new pre-order prints its slip, each written at
// once; one write runs at a time.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readSetting, readSettings } from '../platform/client';
import { writeSetting } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { staffState } from '../staff/state';
import { ModuleOffer, SwitchRow } from '../ui/settings-rows';
import { translate } from '../i18n/i18n';

const S = 'corvanto.preorders.settings.';
type Loaded = { enabled: boolean; printSlip: boolean };

// A strict read: a tab that could not read its settings shows none of them.
async function loadTab(): Promise<Loaded> {
  const read = await readSettings(['preorders.enabled', 'preorders.printSlip']);
  return { enabled: read['preorders.enabled'] === true, printSlip: read['preorders.printSlip'] !== false };
}

const readSwitch = async () => (await readSetting('preorders.enabled')) === true;

function signedIn(): string {
  const staff = staffState.get().staff;
  if (!staff) throw new Error(translate('corvanto.sign_in_to_change.pre_orders'));
  return staff.id;
}

const write = async (key: 'preorders.enabled' | 'preorders.printSlip', on: boolean): Promise<void> => writeSetting(signedIn(), key, on);

export function PreOrdersTab() {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [writing, setWriting] = useState(false);
  const read = useLoaderInto(loadTab, 'pre-order settings', setLoaded);
  if (read.error !== null && !read.pending) return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={read.error || null} onRetry={read.reload} />;
  if (!loaded) return <p role="status">{t('common.loading')}</p>;

  const flipModule = (on: boolean) => {
    setWriting(true);
    write('preorders.enabled', on).then(
      () => {
        setLoaded((l) => (l ? { ...l, enabled: on } : l));
        showToast({ tone: 'success', title: t(on ? `${S}toast_on` : `${S}toast_off`), detail: null });
      },
      (failure: unknown) => {
        showToast({ tone: 'error', title: failure instanceof Error && failure.message ? failure.message : t(`${S}toast_failed`), detail: null });
        void readSwitch().then((enabled) => setLoaded((l) => (l ? { ...l, enabled } : l)), () => undefined);
      },
    ).finally(() => setWriting(false));
  };
  const flipSlip = (on: boolean) => {
    setWriting(true);
    setLoaded((l) => (l ? { ...l, printSlip: on } : l));
    write('preorders.printSlip', on).catch(() => {
      setLoaded((l) => (l ? { ...l, printSlip: !on } : l));
      showToast({ tone: 'error', title: t(`${S}toast_failed`), detail: null });
    }).finally(() => setWriting(false));
  };
  const moduleSwitch = <SwitchRow label={t(`${S}switch_label`)} checked={loaded.enabled} disabled={writing} onChange={flipModule} />;
  if (!loaded.enabled) return <ModuleOffer title={t(`${S}offer_title`)} points={['offer_list', 'offer_deposit', 'offer_production', 'offer_revenue'].map((key) => t(`${S}${key}`))}>{moduleSwitch}</ModuleOffer>;
  return (
    <section className="settings-block">
      <h2 className="settings-block__title">{t(`${S}section_title`)}</h2>
      {moduleSwitch}
      <SwitchRow label={t(`${S}print_slip_label`)} hint={t(`${S}print_slip_hint`)} checked={loaded.printSlip} disabled={writing} onChange={flipSlip} />
      <p className="settings-row__hint">{t(`${S}off_keeps`)}</p>
    </section>
  );
}
