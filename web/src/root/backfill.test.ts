import { afterEach, describe, expect, it } from 'vitest';

import { changeLanguage } from '../i18n/i18n';
import { setTransport } from '../ipc';
import { backfillBaseLanguages, catalogLanguageTag } from './backfill';

afterEach(async () => {
  setTransport(undefined);
  await changeLanguage('en');
});

describe('catalogLanguageTag', () => {
  it.each<[string | null, string, string]>([
    ['GE', 'en', 'ka-GE'],
    [' ge ', 'en', 'ka-GE'],
    [null, 'no', 'nb-NO'],
    ['XX', 'hr', 'hr-HR'],
    ['', 'zz', 'en-US'],
  ])('country %j, interface %s: %s', (country, language, tag) => {
    expect(catalogLanguageTag(country, language)).toBe(tag);
  });
});

describe('backfillBaseLanguages', () => {
  it('writes the missing catalog language and interface language, and leaves set ones', async () => {
    const stored: Record<string, string> = { 'venue.country': 'GE', locale: '{"dateFormat":"YYYY-MM-DD"}' };
    const writes: [string, string][] = [];
    setTransport(async (cmd, args) => {
      if (cmd === 'get_venue_config') return stored[String(args.key)] ?? null;
      // The engine's answer: each stored document parsed (this fixture stores only readable ones).
      if (cmd === 'read_settings') return Object.fromEntries((args.keys as string[]).map((key) => [key, key === 'venue.country' ? stored[key] ?? null : JSON.parse(stored[key] ?? 'null')]));
      if (cmd === 'set_venue_config') {
        for (const [key, value] of args.entries as [string, string][]) {
          writes.push([key, value]);
          stored[key] = value;
        }
        return [];
      }
      return null;
    });
    await changeLanguage('de');
    await backfillBaseLanguages();
    expect(writes).toEqual([
      ['catalog.languages', '["ka-GE"]'],
      ['locale', '{"dateFormat":"YYYY-MM-DD","uiLanguage":"de"}'],
    ]);
    await backfillBaseLanguages();
    expect(writes).toHaveLength(2);
  });

  it('fills in a language list the engine cannot read, as the engine reads no language from it', async () => {
    const writes: [string, string][] = [];
    setTransport(async (cmd, args) => {
      // Stored ["ka-GE", 5] and a locale with its language: the engine answers no list.
      if (cmd === 'read_settings') return { 'catalog.languages': null, locale: { uiLanguage: 'ka' }, 'venue.country': 'GE' };
      if (cmd === 'set_venue_config') return writes.push(...(args.entries as [string, string][])), [];
      return null;
    });
    await backfillBaseLanguages();
    expect(writes).toEqual([['catalog.languages', '["ka-GE"]']]);
  });

  it('fails when the write is refused or not in this build', async () => {
    setTransport(async (cmd) => {
      if (cmd === 'get_venue_config') return null;
      throw { kind: 'internal', message: `command ${cmd} is not available in this build` };
    });
    await expect(backfillBaseLanguages()).rejects.toThrow('could not write catalog.languages');
  });
});
