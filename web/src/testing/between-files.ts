// Run before each test file. The files share their workers' module graph (a fresh graph for each
// file was half of the run's time), so what one file left in a module's state is put back here:
// the next file starts as if the page had just loaded.
import { vi } from 'vitest';

import { setAllowedLocalOrigin } from '../backoffice/images';
import { setKioskSkinSync } from '../backoffice/sync';
import { setDeviceDateChoice, setVenueFormats } from '../format/dates';
import { defaultMoneySettings, setMoneySettings } from '../format/money';
import { changeLanguage, forgetLanguages, setVenueLanguage } from '../i18n/i18n';
import { setBoardLink } from '../intake/board-link';
import { setBusyLink } from '../intake/busy';
import { setSoundEnabled } from '../intake/chimes';
import { setCourierLink } from '../intake/couriers';
import { setClock } from '../kitchen/clock';
import { setVenueCatalogDoor } from '../listings/catalog/venue-door';
import { setListingsLink } from '../listings/link';
import { resetIntakeBoard } from '../intake/board';
import { resetSharedSessions } from '../intake/session';
import { setTransport } from '../ipc';
import { resetOpenCheck } from '../listings/OpenCheck';
import { resetAlerts, setTraining } from '../notify/alerts';
import { resetTaps } from '../notify/taps';
import { resetBridgeSockets, setNetworkHooks } from '../platform/network';
import { dismissAllToasts } from '../platform/toasts';
import { resetSectionStore } from '../ui/settings-sections';
import { setThemeMode } from '../skin/theme';
import { resetStaffState } from '../staff/state';

// A frame asked of this file's window runs only while the window is open. jsdom has been seen to
// run one after the window was closed at the file's end (a notice's placing, a paint wait); its
// error then reached vitest only after the file had finished, where nobody answers: the error was
// lost and the next file waited out vitest's 60 s call limit before it ended.
if (typeof window !== 'undefined' && typeof window.requestAnimationFrame === 'function') {
  const frames = window.requestAnimationFrame.bind(window);
  const page = window;
  const open = () => {
    try {
      return page.document != null;
    } catch {
      return false;
    }
  };
  window.requestAnimationFrame = (callback: FrameRequestCallback) => frames((time) => {
    if (open()) callback(time);
  });
}

vi.useRealTimers();
vi.restoreAllMocks();
vi.unstubAllGlobals();
vi.unstubAllEnvs();
setTransport(undefined);
dismissAllToasts();
resetSectionStore();
resetStaffState();
resetIntakeBoard();
resetSharedSessions();
resetOpenCheck();
resetAlerts();
resetTaps();
resetBridgeSockets();
setNetworkHooks();
setMoneySettings(defaultMoneySettings);
setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '24h' });
setDeviceDateChoice('venue', 'venue');
setClock(null);
setThemeMode('system');
setTraining(false);
setSoundEnabled(true);
setListingsLink(() => null);
setBusyLink(() => null);
setCourierLink(() => null);
setBoardLink(() => null);
setKioskSkinSync(null);
setVenueCatalogDoor(null);
setAllowedLocalOrigin(undefined);
setVenueLanguage(undefined);
await changeLanguage('en');
forgetLanguages();
if (typeof document !== 'undefined') {
  document.body.innerHTML = '';
  document.head.querySelectorAll('style[data-test], link[rel=stylesheet]').forEach((node) => node.remove());
  localStorage.clear();
  sessionStorage.clear();
}
