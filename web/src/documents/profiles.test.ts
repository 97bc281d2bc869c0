import { describe, expect, it } from 'vitest';

import type { OrderView } from '../generated/records';
import { chooseProfile, templateSetOf, type MatchKey } from './profiles';

const SET = templateSetOf(
  { headerLines: ['Corner Café'], printOnClose: false },
  [{ id: 'wolt', name: 'Wolt', page: 'page' }, { id: 'burgers', name: 'Burger brand' }, { id: 'tbilisi', name: 'Wolt Tbilisi' }, { id: 'any', name: 'Anything' }],
  [
    { match: { channel: 'delivery' }, profileId: 'any' },
    { match: { brand: 'burgers' }, profileId: 'burgers' },
    { match: { platform: 'wolt' }, profileId: 'wolt' },
    { match: { platform: 'wolt', platformVenueId: 'wolt-tb-1' }, profileId: 'tbilisi' },
    { match: { brand: 'pizza' }, profileId: 'gone' },
    { match: { platform: 'bolt' }, profileId: 'any' },
  ],
);
const order = (over: Partial<Pick<OrderView, MatchKey>>): Pick<OrderView, MatchKey> => ({ platformVenueId: null, platform: null, brand: null, channel: 'pos', ...over });

describe('profile choice', () => {
  it.each([
    ['no rule matches', order({}), 'default'],
    ['a channel alone', order({ channel: 'delivery' }), 'any'],
    ['a brand outweighs a channel', order({ channel: 'delivery', brand: 'burgers' }), 'burgers'],
    ['a platform outweighs a brand and a channel together', order({ channel: 'delivery', brand: 'burgers', platform: 'wolt' }), 'wolt'],
    ['the listing outweighs the platform', order({ platform: 'wolt', platformVenueId: 'wolt-tb-1' }), 'tbilisi'],
    ['another listing of the platform', order({ platform: 'wolt', platformVenueId: 'wolt-kt-2' }), 'wolt'],
    ['a rule whose profile is gone gives the default', order({ brand: 'pizza' }), 'default'],
    ['a rule naming a key the order lacks never matches it', order({ platformVenueId: 'wolt-tb-1' }), 'default'],
  ])('%s', (_, o, expected) => {
    expect(chooseProfile(SET, o).profileId).toBe(expected);
  });

  it('ties go to the earlier rule, and a rule naming nothing matches at score 0', () => {
    const set = templateSetOf({}, [{ id: 'a' }, { id: 'b' }, { id: 'c' }], [{ match: {}, profileId: 'c' }, { match: { channel: 'bar' }, profileId: 'a' }, { match: { channel: 'bar' }, profileId: 'b' }]);
    expect(chooseProfile(set, order({ channel: 'bar' })).profileId).toBe('a');
    expect(chooseProfile(set, order({})).profileId).toBe('c');
  });

  it('a profile asked for by id wins over the rules, an unknown one gives the default, and a profile keeps the default\'s print-on-close', () => {
    const asked = chooseProfile(SET, order({ platform: 'wolt' }), 'burgers');
    expect(asked).toEqual({ profileId: 'burgers', template: { id: 'burgers', name: 'Burger brand', printOnClose: false } });
    expect(chooseProfile(SET, order({ platform: 'wolt' }), 'nope')).toEqual({ profileId: 'default', template: SET.receipt });
    expect(chooseProfile(SET, order({ platform: 'wolt' })).template).toMatchObject({ page: 'page', printOnClose: false });
  });
});
