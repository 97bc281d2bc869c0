// What the order history needs before it asks the bridge: the business date the ranges count back
// from, and the device's credential, without which the bridge would only refuse.
import { useEffect, useState, type ReactNode } from 'react';

import { commands } from '../../generated/bindings';
import { useT } from '../../i18n/react';
import { failureMessage } from '../../intake/errors';
import { LoadFailedNotice } from '../../notices';
import { dayAnchor } from './orders';

type Opening = { status: 'reading' } | { status: 'failed'; error: string } | { status: 'ok'; today: number; enrolled: boolean };

async function open(): Promise<{ today: number; enrolled: boolean }> {
  const date = await commands.getBusinessDate();
  if (date.status !== 'ok') throw new Error(failureMessage(date.error));
  const enrolled = await commands.secretIsSet({ key: 'intake_device' }).then((a) => a.status === 'ok' && a.data === true, () => false);
  return { today: dayAnchor(date.data) ?? Date.now(), enrolled };
}

/** Shows the history (`children`, given the business day's anchor) once both are read, else why not. */
export function HistoryOpening({ children }: { children: (today: number) => ReactNode }) {
  const { t } = useT();
  const [opening, setOpening] = useState<Opening>({ status: 'reading' });
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    open().then((o) => live && setOpening({ status: 'ok', ...o }), (f: unknown) => live && setOpening({ status: 'failed', error: failureMessage(f) }));
    return () => {
      live = false;
    };
  }, [attempt]);
  if (opening.status === 'failed') return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={opening.error || null} onRetry={() => setAttempt((n) => n + 1)} />;
  if (opening.status === 'reading') return <p role="status">{t('common.loading')}</p>;
  if (!opening.enrolled) return <p role="alert">{t('corvanto.online_setup.issue_not_enrolled')}</p>;
  return <>{children(opening.today)}</>;
}
