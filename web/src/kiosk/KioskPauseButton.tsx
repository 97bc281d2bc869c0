// The till's switch for the venue's kiosks: shown only while kiosks are on and one is paired, it
// pauses or resumes them through the till's own command path, as the person signed in.
import { useCallback, useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { onEvent } from '../platform/client';
import type { Submit } from '../staff/commands';

type Shown = { on: boolean; paired: boolean; paused: boolean };

export function KioskPauseButton({ submit }: { submit: Submit }) {
  const { t } = useT();
  const [shown, setShown] = useState<Shown | null>(null);
  const [running, setRunning] = useState(false);
  const read = useCallback(() => {
    void Promise.all([commands.getKioskConfig(), commands.listPairedDevices(), commands.getKioskPause()]).then(
      ([config, devices, pause]) =>
        setShown({
          on: config.status === 'ok' && config.data.enabled,
          paired: devices.status === 'ok' && devices.data.some((d) => d.active && d.role === 'kiosk'),
          paused: pause.status === 'ok' && pause.data?.paused === true,
        }),
      () => setShown(null),
    );
  }, []);
  useEffect(() => {
    read();
    return onEvent(['kiosk.paused', 'kiosk.resumed', 'config.updated', 'device.paired', 'device.revoked'], read, read);
  }, [read]);
  if (!shown?.on || !shown.paired) return null;
  const press = async () => {
    setRunning(true);
    try {
      await (shown.paused ? submit('kiosk.resume', {}) : submit('kiosk.pause', {}));
    } finally {
      setRunning(false);
      read();
    }
  };
  return (
    <button type="button" className={`till-button ${shown.paused ? 'till-button--warning' : 'till-button--outline'} kiosk-pause`} disabled={running} onClick={() => void press()}>
      {t(shown.paused ? 'corvanto.kiosk_settings.paused_resume' : 'corvanto.kiosk_settings.ordering_pause')}
    </button>
  );
}
