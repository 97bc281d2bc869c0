// The device's stored preferences applied before the first screen is drawn: full screen, theme,
// text size, date and time formats and language. Nothing here stops the first screen.
import { setDeviceDateChoice, type DeviceDateChoice } from './format/dates';
import { changeLanguage, resolveLocale } from './i18n/i18n';
import { insideShell, invoke } from './ipc';
import { applyThemeMode } from './skin/theme';
import { store } from './store';
import { applyFontScale } from './platform/preferences';

type Stored = {
  display?: { startFullscreen?: unknown; fontScale?: unknown };
  appearance?: { themeMode?: unknown };
  dateTime?: { dateFormat?: DeviceDateChoice['dateFormat']; timeFormat?: DeviceDateChoice['timeFormat'] };
  language?: unknown;
};

export async function applyStoredPreferences(): Promise<void> {
  let stored: Stored = {};
  if (insideShell()) {
    try {
      const value = await store.readItem<Stored>('user_preferences');
      if (value && typeof value === 'object') stored = value;
    } catch {
      // Defaults below.
    }
    invoke('plugin:window|set_fullscreen', { fullscreen: stored.display?.startFullscreen !== false }).catch(() => undefined);
  }
  try {
    applyThemeMode(stored.appearance?.themeMode);
    applyFontScale(stored.display?.fontScale);
    if (stored.dateTime) setDeviceDateChoice(stored.dateTime.dateFormat ?? 'venue', stored.dateTime.timeFormat ?? 'venue');
    await changeLanguage(resolveLocale(stored.language ?? 'venue'));
  } catch {
    // The first screen is drawn in every case.
  }
}
