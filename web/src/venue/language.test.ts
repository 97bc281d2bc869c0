import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { changeLanguage, i18next } from '../i18n/i18n';
import { applyVenueLanguage, followUiLanguage } from './language';

function standIn(locale: string | null, preferences: object | null) {
  setTransport(async (cmd, args) => {
    if (cmd === 'read_settings') {
      if (locale === null) throw { kind: 'internal', message: 'command read_settings is not available in this build' };
      return { locale: JSON.parse(locale) };
    }
    if (cmd === 'plugin:store|get') return args.key === 'user_preferences' ? preferences : null;
    return null;
  });
}

afterEach(async () => {
  setTransport(undefined);
  vi.unstubAllGlobals();
  await changeLanguage('en');
});

describe('applyVenueLanguage', () => {
  it.each<[string, string | null, object | null, string]>([
    ['follows the venue', '{"uiLanguage":"ka"}', { language: 'venue' }, 'ka'],
    ['keeps the device choice', '{"uiLanguage":"ka"}', { language: 'de' }, 'de'],
    ['an unknown venue language leaves the system to decide', '{"uiLanguage":"xx"}', null, 'fr'],
    ['the settings command missing in this build: the system decides', null, {}, 'fr'],
  ])('%s', async (_, locale, preferences, spoken) => {
    vi.stubGlobal('navigator', { language: 'fr-CA' });
    standIn(locale, preferences);
    await applyVenueLanguage();
    expect(i18next.language).toBe(spoken);
  });
});

describe('followUiLanguage', () => {
  it("switches to another window's choice", async () => {
    const stop = followUiLanguage();
    deliver('corvanto://ui-language', { mode: 'pl' });
    // Polish's table is read first, then spoken.
    await vi.waitFor(() => expect(i18next.language).toBe('pl'), { timeout: 10_000 });
    deliver('corvanto://ui-language', { mode: 7 });
    expect(i18next.language).toBe('pl');
    stop();
  });
});
