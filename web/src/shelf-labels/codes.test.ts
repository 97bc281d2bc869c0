import { describe, expect, it } from 'vitest';
import { labelCodeOf, stateTextKey } from './codes';

describe('a typed label code', () => {
  it.each<[string, string | null]>([
    ['ab-12', 'AB-12'],
    [' ab12 ', 'AB12'],
    ['x_1', 'X_1'],
    ['ab 12', null],
    ['', null],
    ['   ', null],
    ['A'.repeat(64), 'A'.repeat(64)],
    ['A'.repeat(65), null],
    ['ÄB', null],
  ])('%j reads as %j', (typed, code) => {
    expect(labelCodeOf(typed)).toBe(code);
  });
});

describe('a bound label stands', () => {
  it.each([
    ['current', 'state_current'],
    ['inFlight', 'state_sending'],
    ['due', 'state_sending'],
    ['waiting', 'state_waiting'],
    ['offline', 'state_offline'],
    ['no_model', 'state_unknown'],
    [undefined, 'state_unknown'],
  ])('%s: %s', (state, key) => {
    expect(stateTextKey(state)).toBe(`corvanto.shelf_labels.${key}`);
  });
});
