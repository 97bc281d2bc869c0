// The update state with its two buttons, for About and the forced panel: check, and install and
// restart once a newer release is found. Outside service the install is one tap; inside it the
// card says what is open first, unless the master refuses this version (forced), when waiting
// would leave the till stopped anyway.
import { useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import { inService, restartProgram } from './quiet';
import { updateStore, useUpdateState, type UpdateState } from './store';
import './update.css';

const U = 'corvanto.update.';

function mib(bytes: number): string {
  return (bytes / (1024 * 1024)).toFixed(1);
}

function statusLine(s: UpdateState, t: (key: string, values?: Record<string, unknown>) => string): string {
  switch (s.phase) {
    case 'idle':
      return t(`${U}idle`);
    case 'checking':
      return t(`${U}checking`);
    case 'current':
      return t(`${U}current`);
    case 'available':
      return t(`${U}available`, { version: s.found?.available ?? '' });
    case 'unreachable':
      return t(`${U}unreachable`, { reason: s.error ?? '' });
    case 'downloading':
      return s.total ? t(`${U}downloading_of`, { percent: Math.floor((s.downloaded * 100) / s.total), total: mib(s.total) }) : t(`${U}downloading`, { received: mib(s.downloaded) });
    case 'installing':
      return t(`${U}installing`);
    case 'installed':
      return t(`${U}installed`, { version: s.found?.available ?? '' });
    case 'failed':
      return t(`${U}failed`, { reason: s.error ?? '' });
  }
}

export function UpdateStatusCard({ forced = false }: { forced?: boolean }) {
  const { t } = useT();
  const s = useUpdateState();
  const [busy, setBusy] = useState<boolean | null>(null);
  const offersInstall = s.phase === 'available' || (s.phase === 'failed' && s.found?.available);
  useEffect(() => {
    if (!offersInstall || forced) return;
    let live = true;
    inService().then((open) => live && setBusy(open), () => live && setBusy(true));
    return () => {
      live = false;
    };
  }, [offersInstall, forced]);
  const working = s.phase === 'checking' || s.phase === 'downloading' || s.phase === 'installing';
  const install = async () => {
    if (await updateStore.install()) restartProgram();
  };
  return (
    <section className="update-card" aria-label={t(`${U}title`)}>
      <p role="status" className="update-card__status">{statusLine(s, t)}</p>
      {s.phase === 'available' && s.found?.notes ? <p className="update-card__notes">{s.found.notes}</p> : null}
      {s.phase === 'downloading' && s.total ? <progress className="update-card__progress" max={s.total} value={s.downloaded} /> : null}
      {offersInstall && !forced && busy ? <p className="update-card__warning">{t(`${U}in_service`)}</p> : null}
      <div className="update-card__actions">
        <button type="button" className="till-button till-button--outline" disabled={working} onClick={() => void updateStore.check()}>
          {t(`${U}check`)}
        </button>
        {offersInstall ? (
          <button type="button" className="till-button" disabled={working} onClick={() => void install()}>
            {t(`${U}install`, { version: s.found?.available ?? '' })}
          </button>
        ) : null}
        {s.phase === 'installed' ? (
          <button type="button" className="till-button" onClick={restartProgram}>{t(`${U}restart`)}</button>
        ) : null}
      </div>
    </section>
  );
}
