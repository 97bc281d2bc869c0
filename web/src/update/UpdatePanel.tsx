// The update card where a till cannot go on without an update (the master refuses its version):
// forced, it checks at once when nothing was checked yet. A pop-out window only points to the main
// window, where the update commands answer.
import { useEffect } from 'react';

import { useT } from '../i18n/react';
import { isPopout } from '../platform/window-params';
import { UpdateStatusCard } from './UpdateStatusCard';
import { updateStore } from './store';

export function UpdatePanel({ forced = false, popout = isPopout() }: { forced?: boolean; popout?: boolean }) {
  const { t } = useT();
  useEffect(() => {
    if (!forced || popout) return;
    void (async () => {
      if (!updateStore.get().settingsLoaded) await updateStore.loadSettings().catch(() => undefined);
      if (updateStore.get().phase === 'idle') await updateStore.check();
    })();
  }, [forced, popout]);
  if (popout) return <p role="status">{t('corvanto.update.from_main_window')}</p>;
  return <UpdateStatusCard forced={forced} />;
}
