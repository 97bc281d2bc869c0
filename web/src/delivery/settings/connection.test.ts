import { describe, expect, it } from 'vitest';

import {
  canStartReceiving, checkBridgeAddress, connectedMap, contractVerdict, headlineOf, healthIssues, initialChoice, mainAction, probedNames, proposedBrand, refusesSave,
  showsSetup, unmappedAmong, type HealthFacts, type SetupFacts, type VenueChoice,
} from './connection';

const mapped = [{ bridgeVenueId: 'v1', brands: ['main'], fallbackBrand: 'main' }];
const facts = (over: Partial<SetupFacts> = {}): SetupFacts => ({ enabled: true, enrolled: true, baseUrl: 'https://b.test', venueMap: mapped, ...over });

describe('the bridge address', () => {
  it.each([
    ['https://bridge.example.com/', { ok: true, url: 'https://bridge.example.com' }],
    ['  https://b.test/api//?x=1#y ', { ok: true, url: 'https://b.test/api' }],
    ['http://localhost:8080', { ok: true, url: 'http://localhost:8080' }],
    ['http://127.0.0.1:9/', { ok: true, url: 'http://127.0.0.1:9' }],
    ['http://10.0.0.5', { ok: false, reason: 'plain_http' }],
    ['http://[::1]:8080', { ok: false, reason: 'plain_http' }],
    ['http://localhost.evil.test', { ok: false, reason: 'plain_http' }],
    ['bridge.example.com', { ok: false, reason: 'not_an_address' }],
    ['ftp://bridge.example.com', { ok: false, reason: 'not_an_address' }],
    ['', { ok: false, reason: 'not_an_address' }],
  ])('%s', (typed, verdict) => expect(checkBridgeAddress(typed)).toEqual(verdict));
});

describe('the setup screen', () => {
  it.each<[string, Partial<SetupFacts>, boolean, string, boolean]>([
    ['off and never connected offers', { enabled: false, enrolled: false, baseUrl: null, venueMap: [] }, false, 'offer', true],
    ['on but not connected asks to connect', { enrolled: false, venueMap: [] }, false, 'setup', true],
    ['an open panel is neutral', { enabled: false, enrolled: false, baseUrl: null, venueMap: [] }, true, 'other', true],
    ['off but configured is neutral', { enabled: false }, false, 'other', true],
    ['on and configured shows the sub-tabs', {}, false, 'other', false],
  ])('%s', (_, over, panel, headline, setup) => {
    expect(headlineOf(facts(over), panel)).toBe(headline);
    expect(showsSetup(facts(over), false)).toBe(setup);
  });

  it('asks for the venues again once enrolled with an address, whatever the map holds', () => {
    expect(mainAction(facts({ venueMap: [] }))).toBe('venues');
    expect(mainAction(facts({ enrolled: false }))).toBe('connect');
    expect(mainAction(facts({ baseUrl: null }))).toBe('connect');
    expect(showsSetup(facts(), true)).toBe(true);
  });
});

describe('assigning unlocked venues', () => {
  const skip: VenueChoice = { skip: true };
  const brand = (brands: string[], fallbackBrand: string | null): VenueChoice => ({ skip: false, brands, fallbackBrand });
  it.each<[string, Record<string, VenueChoice>, boolean]>([
    ['both decided, one mapped', { a: brand(['x'], 'x'), b: skip }, true],
    ['one undecided', { a: brand(['x'], 'x') }, false],
    ['brands without a fallback', { a: brand(['x'], null), b: skip }, false],
    ['a fallback outside the brands', { a: brand(['x'], 'y'), b: skip }, false],
    ['no brand', { a: brand([], null), b: skip }, false],
    ['every venue skipped', { a: skip, b: skip }, false],
  ])('%s', (_, choices, can) => expect(canStartReceiving(['a', 'b'], choices)).toBe(can));

  it('proposes the only brand, else the one named like the venue', () => {
    const brands = [{ slug: 'pizza', name: 'Luigi Pizza' }, { slug: 'burgers', name: null }];
    expect(proposedBrand([brands[0]!], 'Anything')).toBe('pizza');
    expect(proposedBrand(brands, ' luigi PIZZA ')).toBe('pizza');
    expect(proposedBrand(brands, 'Burgers')).toBe('burgers');
    expect(proposedBrand(brands, 'Sushi')).toBeNull();
    expect(proposedBrand(brands, null)).toBeNull();
  });

  it('keeps the brands of venues already mapped, and the rows of venues not asked about', () => {
    const existing = [{ bridgeVenueId: 'v1', brands: ['a', 'b'], fallbackBrand: 'b' }, { bridgeVenueId: 'v9', brands: ['c'], fallbackBrand: 'c' }];
    expect(initialChoice(existing, 'v1', 'z')).toEqual(brand(['a', 'b'], 'b'));
    expect(initialChoice(existing, 'v2', 'z')).toEqual(brand(['z'], 'z'));
    expect(connectedMap(existing, ['v1', 'v2', 'v3'], { v1: skip, v2: brand(['z'], 'z'), v3: skip })).toEqual([
      { bridgeVenueId: 'v9', brands: ['c'], fallbackBrand: 'c' },
      { bridgeVenueId: 'v2', brands: ['z'], fallbackBrand: 'z' },
    ]);
  });

  it.each([
    ['nothing at the site', [], false],
    ['only mapped venues', ['v1'], false],
    ['a venue the map lacks', ['v1', 'v2'], true],
  ])('asks for an assignment on a refresh only for a venue not mapped yet: %s', (_, site, asks) => {
    expect(unmappedAmong(site.map((venueId) => ({ venueId })), mapped)).toBe(asks);
  });
});

describe('saving the map', () => {
  const empty = [{ bridgeVenueId: 'v1', brands: [], fallbackBrand: '' }];
  it('is refused without a complete row unless every mapped venue moved away', () => {
    expect(refusesSave(facts(), empty, () => false)).toBe(true);
    expect(refusesSave(facts(), empty, () => true)).toBe(false);
    expect(refusesSave(facts(), [...empty, ...mapped], () => false)).toBe(false);
    expect(refusesSave(facts({ enabled: false }), empty, () => false)).toBe(false);
  });
});

describe('health', () => {
  const health = (over: Partial<HealthFacts> = {}): HealthFacts => ({
    ...facts(), credentialRejected: false, streams: [{ venueId: 'v1', label: 'Harbour', state: 'live' }], ...over,
  });
  it.each<[string, Partial<HealthFacts>, string[]]>([
    ['all live', {}, []],
    ['off', { enabled: false, credentialRejected: true }, []],
    ['no address', { baseUrl: null, enrolled: false }, ['unconfigured']],
    ['no credential', { enrolled: false, credentialRejected: true }, ['not_enrolled']],
    ['rejected credential', { credentialRejected: true, streams: [] }, ['credential_rejected']],
    ['no stream at all', { streams: [] }, ['stream_down']],
    ['one moved, the other reconnecting', { streams: [{ venueId: 'v1', label: 'A', state: 'out_of_scope' }, { venueId: 'v2', label: 'B', state: 'reconnecting' }] }, ['listing_moved', 'bridge_down']],
    ['one connecting, one live', { streams: [{ venueId: 'v1', label: 'A', state: 'connecting' }, { venueId: 'v2', label: 'B', state: 'live' }] }, ['stream_down']],
  ])('%s', (_, over, kinds) => expect(healthIssues(health(over)).map((i) => i.kind)).toEqual(kinds));

  it('names the venues whose streams are down', () => {
    const issues = healthIssues(health({ streams: [{ venueId: 'v1', label: 'A', state: 'connecting' }, { venueId: 'v2', label: 'B', state: 'live' }] }));
    expect(issues).toEqual([{ kind: 'stream_down', severity: 'warning', venues: ['A'] }]);
  });
});

describe('the contract', () => {
  it.each<[string | null, string | null]>([
    ['0.86.0', 'match'], ['0.86.7', 'match'], ['0.90.0', 'bridge_newer'], ['1.0.0', 'bridge_newer'], ['0.3.1', 'bridge_older'],
    [null, null], ['soon', null],
  ])('bridge %s', (bridge, verdict) => expect(contractVerdict(bridge)).toBe(verdict));
});

describe('the token probe', () => {
  it.each([
    ['an organisation and a site', { org: { displayName: 'Harbour Group' }, locationId: 'loc-7' }, { org: 'Harbour Group', location: 'loc-7' }],
    ['an empty site and a blank name', { org: { displayName: ' ' }, locationId: '' }, { org: null, location: null }],
    ['no session at all', null, { org: null, location: null }],
  ])('names %s', (_name, session, names) => expect(probedNames(session)).toEqual(names));
});
