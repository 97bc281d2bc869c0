import { describe, expect, it } from 'vitest';

import { namesVenue, nameLabel, sizeText } from './rules';

describe('sizes', () => {
  it.each([
    [0, '0 B'], [1023, '1023 B'], [1024, '1.0 KB'], [1536, '1.5 KB'], [10 * 1024, '10 KB'], [10 * 1024 - 1, '9.9 KB'],
    [5 * 1024 ** 3, '5.0 GB'], [-1, '—'], [null, '—'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});

describe('the venue name typed back', () => {
  it.each([
    ["Rosa's Café", 'rosas café', true], ["Rosa's Café", 'ROSAS-CAFÉ', true], ["Rosa's Café", 'rosa', false], ['---', '', false],
  ])('%s typed as %s', (venue, typed, matches) => {
    expect(namesVenue(typed, venue)).toBe(matches);
  });

  it('is labelled as lower-case words joined by dashes', () => {
    expect(nameLabel("Rosa's  Café Bar")).toBe('rosa-s-café-bar');
  });
});
