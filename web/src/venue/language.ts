// Which language this window speaks: the venue's, the system's or the device's own choice, and
// pop-outs following the main window's choice.
import { emit, listen } from '../events';
import { loadPreferences, updatePreferences } from '../platform/preferences';
import { readSetting } from '../platform/client';
import { member } from '../platform/guards';
import { changeLanguage, resolveLocale, setVenueLanguage } from '../i18n/i18n';

export async function applyVenueLanguage(): Promise<void> {
  try {
    const locale = await readSetting('locale').catch(() => null);
    setVenueLanguage(locale?.uiLanguage);
    const prefs = await loadPreferences();
    await changeLanguage(resolveLocale(prefs.language ?? 'venue'));
  } catch {
    // The language stays as it is until the next change.
  }
}

/** A choice made in this window: stored, spoken here, and sent to the other windows. */
export async function chooseLanguage(choice: string): Promise<void> {
  await updatePreferences({ language: choice });
  await changeLanguage(resolveLocale(choice));
  await emit('corvanto://ui-language', { mode: choice }).catch(() => undefined);
}

/** Pop-outs follow the language chosen in another window. */
export function followUiLanguage(): () => void {
  return listen('corvanto://ui-language', (payload) => {
    const mode = member(payload, 'mode');
    if (typeof mode === 'string') void changeLanguage(resolveLocale(mode));
  });
}
