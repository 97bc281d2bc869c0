import { afterEach, describe, expect, it } from 'vitest';

import { i18next } from '../i18n/i18n';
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
