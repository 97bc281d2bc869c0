// "Purchasing": the one switch of the buyer's page, written at once; a refused write shows the
// back end's sentence and the switch reads the stored value back.
import { useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { onEvent, readSettings } from '../platform/client';
import { writeSetting } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { settingsActor } from '../staff/settings-actor';
import { SwitchRow } from '../ui/settings-rows';

const S = 'corvanto.purchasing.settings.';

const readSwitch = async () => (await readSettings(['purchasing.enabled']))['purchasing.enabled'] === true;

export function PurchasingTab() {
  const { t } = useT();
  const [on, setOn] = useState<boolean | null>(null);
  const [writing, setWriting] = useState(false);
  const read = useLoaderInto(readSwitch, 'purchasing switch', setOn);
  useEffect(() => onEvent('config.updated', () => read.reload(), () => read.reload()), [read.reload]);
  if (on === null) {
    if (read.status === 'failed') return <LoadFailedNotice title={t(`${S}read_failed`)} detail={read.error} onRetry={read.reload} />;
    return <p role="status">{t('common.loading')}</p>;
  }
  const flip = async (next: boolean) => {
    setWriting(true);
    try {
      await writeSetting(settingsActor(), 'purchasing.enabled', next);
      setOn(next);
      showToast({ tone: 'success', title: t(next ? `${S}on` : `${S}off`) });
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error && failure.message !== '' ? failure.message : t('common.error') });
    } finally {
      setWriting(false);
      read.reload();
    }
  };
  return (
    <section role="region" className="settings-block" aria-label={t(`${S}title`)}>
      <h2 className="settings-block__title">{t(`${S}title`)}</h2>
      <p className="settings-row__hint">{t(`${S}explain`)}</p>
      <SwitchRow label={t(`${S}switch`)} checked={on} disabled={writing} onChange={(next) => void flip(next)} />
    </section>
  );
}
