import { describe, expect, it } from 'vitest';

import { chooseSurface, firstRunAvailability, mayRestoreSignIn, readiness, type BootFacts, type Role, type Surface } from './surface';
import { readWindowParams } from './window-params';

const surface = (query: string, role: Role | null, extra: Partial<Parameters<typeof chooseSurface>[0]> = {}): Surface =>
  chooseSurface({
    params: readWindowParams(query),
    bootError: false,
    createdHere: false,
    ready: true,
    role,
    platformKnown: true,
    importing: false,
    joining: false,
    wizardOpen: false,
    ...extra,
  });

describe('chooseSurface', () => {
  const roles: (Role | null)[] = [null, 'master', 'terminal', 'kds', 'display', 'kiosk'];
  const table: Record<string, Surface[]> = {
    '': ['wizard-setup', 'main', 'main', 'kds', 'own-display', 'kiosk'],
    '?kds=1': ['wizard-setup', 'kds-popout', 'kds-popout', 'kds-popout', 'kds-popout', 'kds-popout'],
    '?display=pickup': ['wizard-setup', 'display-popout', 'display-popout', 'display-popout', 'display-popout', 'display-popout'],
    '?display=menu': ['wizard-setup', 'main', 'main', 'kds', 'own-display', 'kiosk'],
    '?kiosk-preview=1&lng=de': ['wizard-setup', 'kiosk-preview', 'kiosk-preview', 'kiosk-preview', 'kiosk-preview', 'kiosk-preview'],
  };
  it.each(Object.entries(table))('query %j over the roles', (query, expected) => {
    expect(roles.map((role) => surface(query, role))).toEqual(expected);
  });

  it.each<[string, Surface, Partial<Parameters<typeof chooseSurface>[0]>, Role | null]>([
    ['a boot error wins', 'crash', { bootError: true, createdHere: true }, 'master'],
    ['a venue created here continues its wizard', 'wizard-continuing', { createdHere: true, ready: false }, 'master'],
    ['not ready', 'loading', { ready: false }, 'terminal'],
    ['no profile before the platform is known', 'loading', { platformKnown: false }, null],
    ['importing', 'import', { importing: true }, null],
    ['joining', 'join', { joining: true }, null],
    ['an open wizard on a master', 'wizard', { wizardOpen: true }, 'master'],
    ['an open wizard on a terminal', 'main', { wizardOpen: true }, 'terminal'],
  ])('%s', (_, expected, extra, role) => {
    expect(surface('', role, extra)).toBe(expected);
  });
});

const facts = (query: string, role: Role | null, extra: Partial<BootFacts> = {}): BootFacts => ({
  params: readWindowParams(query),
  profileLoaded: true,
  role,
  referenceDone: false,
  synced: false,
  signInRestored: false,
  formatsSettled: true,
  stage: null,
  ...extra,
});

describe('readiness', () => {
  it.each<[string, BootFacts, boolean, string | null]>([
    ['profile not loaded', facts('', null, { profileLoaded: false }), false, 'corvanto.boot.loading_venue'],
    ['a master before its reference data', facts('', 'master', { stage: { stage: 'menus' } }), false, 'corvanto.boot.stage_menus'],
    ['photos counted', facts('', 'master', { stage: { stage: 'images', done: 2, total: 9 } }), false, 'corvanto.boot.stage_images_counted'],
    ['a replica not synced', facts('', 'terminal'), false, 'corvanto.boot.syncing_venue'],
    ['money and dates not settled', facts('', 'master', { referenceDone: true, signInRestored: true, formatsSettled: false }), false, 'corvanto.boot.loading_venue'],
    ['sign-in not restored', facts('', 'master', { referenceDone: true }), false, 'corvanto.boot.loading_venue'],
    ['a master ready', facts('', 'master', { referenceDone: true, signInRestored: true }), true, null],
    ['a kds pop-out on a master waits for nothing', facts('?kds=1', 'master'), true, null],
    ['no profile', facts('', null), true, null],
  ])('%s', (_, f, ready, key) => {
    const result = readiness(f);
    expect([result.ready, result.label?.key ?? null]).toEqual([ready, key]);
  });

  it('restores a sign-in only in the main window of a master or terminal', () => {
    expect(mayRestoreSignIn(facts('?kds=1', 'master', { referenceDone: true }))).toBe(false);
    expect(mayRestoreSignIn(facts('', 'kds', { synced: true }))).toBe(false);
    expect(mayRestoreSignIn(facts('', 'master', { referenceDone: true }))).toBe(true);
    expect(mayRestoreSignIn(facts('', 'terminal', { synced: true }))).toBe(true);
    expect(mayRestoreSignIn(facts('', 'terminal'))).toBe(false);
  });
});

describe('firstRunAvailability', () => {
  it.each<[Role | null, number, unknown, string]>([
    ['master', 0, null, 'run'],
    ['master', 0, { reason: 'declined' }, 'reachable'],
    ['master', 0, { reason: 'answered' }, 'closed'],
    ['master', 0, { reason: 'later' }, 'run'],
    ['master', 3, null, 'closed'],
    ['terminal', 0, null, 'closed'],
  ])('%s with %i orders and %j', (role, orders, dismissal, availability) => {
    expect(firstRunAvailability(role, orders, dismissal)).toBe(availability);
  });
});
