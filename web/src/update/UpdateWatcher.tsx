// Renders nothing: runs the automatic checks and offers while enabled (the main window only).
import { useEffect } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { isObject } from '../platform/guards';
import { showToast } from '../platform/toasts';
import { inService, restartProgram } from './quiet';
import { updateStore } from './store';
import { REQUEST_EVENT, startUpdateWatcher } from './watcher';
import { isolateLtr } from '../i18n/i18n';

// A window a test drives through WebDriver never checks by itself, whatever the venue's switch
// says: a test program must not reach the real feed. Its cases check, or have the master ask.
export function drivenByTest(): boolean {
  return typeof navigator !== 'undefined' && navigator.webdriver === true;
}

export function UpdateWatcher({ enabled, openAbout }: { enabled: boolean; openAbout: () => void }) {
  const { t } = useT();
  useEffect(() => {
    if (!enabled) return;
    const driven = drivenByTest();
    return startUpdateWatcher({
      clock: { setTimeout: (run, ms) => window.setTimeout(run, ms), clearTimeout: (timer) => window.clearTimeout(timer) },
      loadSettings: () => updateStore.loadSettings(),
      settings: () => {
        const settings = updateStore.get().settings;
        return driven ? { ...settings, autoCheck: false } : settings;
      },
      check: () => updateStore.check(),
      found: () => updateStore.get().found?.available ?? null,
      install: () => updateStore.install(),
      busy: inService,
      restart: restartProgram,
      offer: (version) =>
        showToast({ id: 'update-offer', tone: 'info', title: t('corvanto.update.offer', { version: isolateLtr(version) }), action: { label: t('corvanto.update.show'), run: openAbout }, ms: 30_000 }),
      thisDevice: async () => {
        const profile = await commands.getDeviceProfile();
        return isObject(profile) && typeof profile.deviceId === 'string' ? profile.deviceId : null;
      },
      onRequest: (handler) => listen(REQUEST_EVENT, handler),
    });
    // The translation is read when an offer is made; the watcher is not restarted for it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled]);
  return null;
}
