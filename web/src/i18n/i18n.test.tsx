import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { mount } from '../testing/dom';
import { changeLanguage, i18next, isolateLtr, resolveLocale, setVenueLanguage, translate } from './i18n';
import { LanguageScope, useT } from './react';

afterEach(async () => {
  vi.unstubAllGlobals();
  setVenueLanguage(undefined);
  await changeLanguage('en');
});

const system = (language: string) => vi.stubGlobal('navigator', { language });

describe('resolveLocale', () => {
  it.each<[string, unknown, string | undefined, string]>([
    ['venue without a venue language', 'venue', undefined, 'fr'],
    ['venue with an unknown venue language', 'venue', 'xx', 'fr'],
    ['venue with a venue language', 'venue', 'ka', 'ka'],
    ['system', 'system', 'ka', 'fr'],
    ['a supported code', 'de', 'ka', 'de'],
    ['an unknown code', 'zz', 'ka', 'en'],
    ['nothing', undefined, 'ka', 'en'],
  ])('%s', (_, choice, venueCode, resolved) => {
    system('fr-CA');
    setVenueLanguage(venueCode);
    expect(resolveLocale(choice)).toBe(resolved);
  });

  it('reads the system language up to its first hyphen, English when unsupported', () => {
    system('pt-BR');
    expect(resolveLocale('system')).toBe('pt');
    system('zh-CN');
    expect(resolveLocale('system')).toBe('en');
  });
});

describe('lookups', () => {
  it('turns the page right-to-left for Hebrew and isolates left-to-right fragments', async () => {
    await changeLanguage('he');
    expect(document.documentElement.getAttribute('dir')).toBe('rtl');
    expect(document.documentElement.getAttribute('lang')).toBe('he');
    expect(isolateLtr('10.0.0.5:7355')).toBe('\u206610.0.0.5:7355\u2069');
    await changeLanguage('de');
    expect(document.documentElement.getAttribute('dir')).toBe('ltr');
    expect(isolateLtr('10.0.0.5:7355')).toBe('10.0.0.5:7355');
  });

  it('falls back to English, then to the key itself', async () => {
    await changeLanguage('de');
    expect(translate('common.cancel')).toBe('Abbrechen');
    // The revenue-service texts are Georgian's and English's only.
    expect(translate('corvanto.modules.b2b')).toBe('Revenue Service');
    expect(translate('corvanto.nowhere.at_all')).toBe('corvanto.nowhere.at_all');
  });

  it('fills default variables and never expands placeholders inside a value', () => {
    expect(translate('corvanto.shell.not_available', { surface: '{{productName}}' })).toBe(
      '{{productName}} is not available in this build',
    );
    i18next.addResource('en', 'translation', 'test.product', 'About {{productName}} ({{product}})');
    expect(translate('test.product')).toBe('About Corvanto POS (Corvanto)');
  });

  it.each<[string, string[], Record<number, string>]>([
    ['pl', ['one', 'few', 'many', 'other'], { 0: 'many', 1: 'one', 2: 'few', 5: 'many', 22: 'few' }],
    ['uk', ['one', 'few', 'many', 'other'], { 1: 'one', 2: 'few', 5: 'many', 21: 'one' }],
    ['ar', ['zero', 'one', 'two', 'few', 'many', 'other'], { 0: 'zero', 1: 'one', 2: 'two', 3: 'few', 11: 'many', 100: 'other' }],
  ])('picks the plural category of %s', async (language, carried, expected) => {
    for (const category of carried) {
      i18next.addResource(language, 'translation', `test.count_${category}`, `${category} {{count}}`);
    }
    await changeLanguage(language);
    for (const [count, category] of Object.entries(expected)) {
      expect(translate('test.count', { count: Number(count) })).toBe(`${category} ${count}`);
    }
  });

  it('uses the _zero form for 0 when present, else the category for 0', () => {
    i18next.addResource('en', 'translation', 'test.items_one', '{{count}} item');
    i18next.addResource('en', 'translation', 'test.items_other', '{{count}} items');
    expect(translate('test.items', { count: 0 })).toBe('0 items');
    i18next.addResource('en', 'translation', 'test.items_zero', 'no items');
    expect(translate('test.items', { count: 0 })).toBe('no items');
  });
});

describe('loading', () => {
  it('parses a table the first time its language is spoken, and never again', async () => {
    const finnish = readFileSync(join(__dirname, 'locales', 'fi.json'), 'utf8');
    const parse = vi.spyOn(JSON, 'parse');
    try {
      await changeLanguage('fi');
      await changeLanguage('en');
      await changeLanguage('fi');
      expect(parse.mock.calls.filter(([text]) => text === finnish)).toHaveLength(1);
      expect(i18next.hasResourceBundle('fi', 'translation')).toBe(true);
      expect(i18next.hasResourceBundle('vi', 'translation')).toBe(false);
    } finally {
      parse.mockRestore();
    }
  });

  it('keeps the language chosen last when an earlier choice’s table lands after it', async () => {
    const earlier = changeLanguage('ms');
    await changeLanguage('en');
    await earlier;
    expect(i18next.language).toBe('en');
  });
});

describe('useT', () => {
  it('speaks a fixed language inside its subtree only', async () => {
    i18next.addResource('ka', 'translation', 'common.cancel', 'გაუქმება');
    function Word() {
      const { t } = useT();
      return <span>{t('common.cancel')}</span>;
    }
    const view = await mount(
      <>
        <Word />
        <LanguageScope language="ka">
          <Word />
        </LanguageScope>
      </>,
    );
    expect(view.container.textContent).toBe('Cancelგაუქმება');
    await view.unmount();
  });
});
