import { afterEach, describe, expect, it } from 'vitest';

import { i18next, loadLanguage } from '../i18n/i18n';
import { bagWords, kitchenWords } from './kitchen-words';

afterEach(() => i18next.removeResourceBundle('da', 'translation'));

describe('the printed kitchen and bag words', () => {
  it('come from the language’s own table first, then its built-in words, then English', () => {
    i18next.addResource('da', 'translation', 'kot.course', 'SERVERING');
    expect(kitchenWords('da').course).toBe('SERVERING');
    expect(kitchenWords('da-DK').no).toBe('UDEN');
    expect(kitchenWords('xx').course).toBe('COURSE');
    expect(bagWords(undefined).scanRoute).toBe('Scan for the route');
    expect(bagWords('de').total).not.toBe('TOTAL');
  });
});

describe('a removed ingredient', () => {
  // "NO" before a removed ingredient means "without", never "number": a kitchen reading "No. ONION"
  // leaves the onion in.
  it.each([['da', 'UDEN'], ['de', 'OHNE'], ['es', 'SIN'], ['fi', 'ILMAN'], ['nl', 'ZONDER'], ['pt', 'SEM'], ['pt-BR', 'SEM'], ['fr', 'SANS']])(
    'reads "without" in %s once its table is in',
    async (language, without) => {
      await loadLanguage(language.split('-')[0]!);
      expect([kitchenWords(language).no, bagWords(language).no]).toEqual([without, without]);
    },
  );
});
