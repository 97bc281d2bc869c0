import { describe, expect, it } from 'vitest';

import { translate } from '../i18n/i18n';
import { AGE_BASE, ageKey, band, initialLink, step, type LinkState } from './link';

const MINUTE = 60_000;

function run(words: [string | null, number][]): LinkState {
  return words.reduce((state, [word, at]) => step(state, word, at), initialLink);
}

describe('link banner state', () => {
  it('shows a first "stale" as lost at once, and "at least 1m" a minute later', () => {
    const state = run([['stale', 0]]);
    expect(band(state, 0)).toEqual({ kind: 'lost', minutes: null, atLeast: true });
    expect(band(state, MINUTE)).toEqual({ kind: 'lost', minutes: 1, atLeast: true });
  });

  it('counts from leaving "live", stays lost through "connecting", and ends on "live"', () => {
    let state = run([['live', 0], ['connecting', 10_000]]);
    expect(band(state, 11_000)).toEqual({ kind: 'connecting' });
    state = step(state, 'stale', 20_000);
    expect(band(state, 20_000)).toEqual({ kind: 'lost', minutes: null, atLeast: false });
    expect(band(state, 10_000 + 2 * MINUTE)).toEqual({ kind: 'lost', minutes: 2, atLeast: false });
    state = step(state, 'connecting', 30_000);
    expect(band(state, 30_000).kind).toBe('lost');
    state = step(state, 'live', 40_000);
    expect(band(state, 40_000)).toEqual({ kind: 'none' });
    expect(state).toEqual({ status: 'live', lost: null, stale: false });
  });

  it('waits three seconds before a stale spell that began with a live link shows', () => {
    const state = run([['live', 0], ['stale', 1000]]);
    expect(band(state, 3999)).toEqual({ kind: 'none' });
    expect(band(state, 4000).kind).toBe('lost');
  });

  it.each(['live', 'unconfigured', null])('shows nothing for %s', (word) => {
    expect(band(run([[word, 0]]), 5 * MINUTE)).toEqual({ kind: 'none' });
  });

  it('ignores a repeated word', () => {
    const state = run([['connecting', 0]]);
    expect(step(state, 'connecting', 5000)).toBe(state);
  });
});

describe('ages', () => {
  it.each([
    [0, '0m'], [59.9, '59m'], [90, '1h 30m'], [120, '2h'], [1439, '23h 59m'], [1500, '1d'], [-3, '0m'],
  ])('%d minutes read %s', (minutes, text) => {
    const { key, values } = ageKey(minutes, AGE_BASE);
    expect(translate(key, values)).toBe(text);
  });
});
