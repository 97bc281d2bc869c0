import { describe, expect, it } from 'vitest';

import { withDefaultPort } from '../connection/diagnosis';
import { shortFingerprint } from '../connection/fingerprint';
import { actionAge, clockText, minutesAge } from '../format/ages';
import { readPairingLink, writePairingLink } from '../connection/pairing-link';
import { nextSort, sortRows, type SortRow } from './sort';
import { standingOf, standingText } from './standing';
import { portProblem } from './port';
import { rejoinUrl } from './RejoinDialog';
import { press } from '../ui/two-press';
import { compareVersions, versionStanding } from './version';

const F = 'ab'.repeat(32);

describe('pairing link', () => {
  it('writes the fixed order, and reads back what it wrote', () => {
    const link = writePairingLink({ addresses: ['192.168.1.10:7355', '[fe80::1]:7355'], code: '123456', fingerprint: F.toUpperCase() });
    expect(link).toBe(`corvanto://pair?v=1&a=192.168.1.10%3A7355%2C%5Bfe80%3A%3A1%5D%3A7355&c=123456&f=${F}`);
    expect(readPairingLink(link)).toEqual({ addresses: ['192.168.1.10:7355', '[fe80::1]:7355'], code: '123456', fingerprint: F });
  });

  it.each([
    ['another scheme', `https://pair?v=1&a=h:1&c=123456&f=${F}`, null],
    ['version 2', `corvanto://pair?v=2&a=h:1&c=123456&f=${F}`, null],
    ['no address left', `corvanto://pair?v=1&a=h,/x:1,h:123456&c=123456&f=${F}`, null],
    ['a short code', `corvanto://pair?v=1&a=h:1&c=123&f=${F}`, null],
    ['letters in the code', `corvanto://pair?v=1&a=h:1&c=12a456&f=${F}`, null],
    ['a short fingerprint', `corvanto://pair?v=1&a=h:1&c=123456&f=${F.slice(2)}`, null],
    ['unescaped, spaced and upper case', `corvanto://pair?v=1&a= bar:7355 ,bad entry:1&c= 1234 &f=${F.toUpperCase()}`, { addresses: ['bar:7355'], code: '1234', fingerprint: F }],
  ])('%s', (_, text, read) => {
    expect(readPairingLink(text)).toEqual(read);
  });
});

describe('short fingerprint', () => {
  it.each([
    ['ab:cd:12:34:ef', 'ABCD 1234'],
    [F, 'ABAB ABAB'],
    ['zz12', '12'],
  ])('%s', (whole, short) => expect(shortFingerprint(whole)).toBe(short));
});

describe('versions', () => {
  it.each([
    ['1.2.3', '1.2.3', 'same'],
    ['1.2', '1.2.0', 'same'],
    ['1.10.0', '1.9.9', 'ahead'],
    ['1.2.3-beta', '1.2.3', 'same'],
    ['1.x.5', '1.0.4', 'ahead'],
    ['0.6.9', '0.7.0', 'behind'],
    [null, '0.7.0', 'unknown'],
  ] as const)('%s against %s', (theirs, ours, standing) => {
    expect(versionStanding(theirs, ours)).toBe(standing);
  });
  it('orders both ways', () => expect([compareVersions('2.0', '10.0'), compareVersions('10.0', '2.0')]).toEqual([-1, 1]));
});

describe('standing', () => {
  const now = Date.parse('2026-06-01T12:00:00Z');
  const ago = (ms: number) => new Date(now - ms).toISOString();
  const connected = [{ deviceId: 'd-on', address: '10.0.0.7', appVersion: null, staffId: null, signedInAt: null }];
  it.each([
    ['the master itself', { id: 'm', active: true, lastSeenAt: null }, 'standing_self', undefined],
    ['a revoked device, even connected', { id: 'd-on', active: false, lastSeenAt: null }, 'standing_revoked', undefined],
    ['a connected one', { id: 'd-on', active: true, lastSeenAt: null }, 'standing_connected', undefined],
    ['one never seen', { id: 'd', active: true, lastSeenAt: null }, 'standing_never', undefined],
    ['a date that does not read', { id: 'd', active: true, lastSeenAt: 'soon' }, 'standing_never', undefined],
    ['seen 59 s ago', { id: 'd', active: true, lastSeenAt: ago(59_000) }, 'standing_seen_just_now', undefined],
    ['seen 5 minutes ago', { id: 'd', active: true, lastSeenAt: ago(5 * 60_000) }, 'standing_seen_minutes', { count: 5 }],
    ['seen 150 minutes ago', { id: 'd', active: true, lastSeenAt: ago(150 * 60_000) }, 'standing_seen_hours', { count: 2 }],
    ['seen exactly 48 hours ago', { id: 'd', active: true, lastSeenAt: ago(172_800_000) }, 'standing_seen_hours', { count: 48 }],
    ['seen just over 48 hours ago', { id: 'd', active: true, lastSeenAt: ago(172_800_001) }, 'standing_long_ago', { date: 'D' }],
  ])('%s', (_, device, key, values) => {
    expect(standingText(standingOf(device, connected, 'm', now), () => 'D')).toEqual(values ? { key, values } : { key });
  });
});

describe('sort orders', () => {
  const row = (id: string, name: string, role: string, standing: SortRow['standing'], active = true): SortRow => ({ id, name, role, active, master: role === 'master', standing });
  const rows = [
    row('r', 'Bar old', 'terminal', { kind: 'revoked' }, false),
    row('t10', 'Terminal 10', 'terminal', { kind: 'seen', minutes: 40 }),
    row('k', 'kitchen', 'kds', { kind: 'never' }),
    row('t2', 'Terminal 2', 'terminal', { kind: 'seen', minutes: 3 }),
    row('d', 'Door', 'display', { kind: 'connected', address: 'x' }),
    row('m', 'Zed', 'master', { kind: 'self' }),
  ];
  const ids = (key: Parameters<typeof sortRows>[1], descending = false) => sortRows(rows, key, descending).map((r) => r.id);
  it.each([
    ['usual', 'default', false, ['m', 'd', 'k', 't2', 't10', 'r']],
    ['name, numbers by value', 'name', false, ['r', 'd', 'k', 't2', 't10', 'm']],
    ['name descending', 'name', true, ['m', 't10', 't2', 'k', 'd', 'r']],
    ['role, then name', 'role', false, ['m', 'r', 't2', 't10', 'k', 'd']],
    ['last seen', 'status', false, ['d', 'm', 't2', 't10', 'k', 'r']],
  ] as const)('%s', (_, key, descending, order) => expect(ids(key, descending)).toEqual(order));
  it('a header press goes ascending, descending, then back to the usual order', () => {
    let s = { key: 'default' as const, descending: false } as Parameters<typeof nextSort>[0];
    const seen = [1, 2, 3].map(() => (s = nextSort(s, 'name')));
    expect(seen).toEqual([{ key: 'name', descending: false }, { key: 'name', descending: true }, { key: 'default', descending: false }]);
  });
});

describe('ages and clocks', () => {
  it.each([
    [30_000, { key: 'corvanto.orders.age_just_now' }],
    [60_000, { key: 'corvanto.orders.age_minutes', values: { count: 1 } }],
    [719 * 60_000, { key: 'corvanto.orders.age_hours', values: { count: 11 } }],
    [720 * 60_000, null],
  ])('action %i ms', (ms, text) => expect(actionAge(ms)).toEqual(text));
  it.each([
    [59, null],
    [300, { key: 'corvanto.kds.age', values: { count: 5 } }],
    [7200, { key: 'corvanto.kds.age_hours', values: { hours: 2 } }],
    [7500, { key: 'corvanto.kds.age_hours_minutes', values: { hours: 2, mins: 5 } }],
    [86_400 * 3, { key: 'corvanto.kds.age_days', values: { days: 3 } }],
  ])('minutes age %i s', (s, text) => expect(minutesAge(s)).toEqual(text));
  it.each([[300, '5:00'], [59, '0:59'], [-3, '0:00']])('clock %i', (s, text) => expect(clockText(s)).toBe(text));
  it.each([['192.168.1.20', '192.168.1.20:7355'], [' 192.168.1.20:8000 ', '192.168.1.20:8000'], ['till.local', 'till.local:7355']])('address %s', (typed, sent) =>
    expect(withDefaultPort(typed)).toBe(sent),
  );
});

describe('two presses', () => {
  it.each([
    ['a first press arms', [0], false],
    ['a double click is one press', [0, 300], false],
    ['a second press after 400 ms acts', [0, 400], true],
    ['a second press after the arming ran out arms again', [0, 3000], false],
    ['a double click, then a press inside the window', [0, 200, 1500], true],
  ])('%s', (_, times, acted) => {
    let armedAt: number | null = null;
    let act = false;
    for (const at of times) ({ armedAt, act } = press(armedAt, at));
    expect(act).toBe(acted);
  });
});

describe('port', () => {
  it.each([['80', 'invalid'], ['1023', 'invalid'], ['1024', null], [' 7355 ', null], ['65535', null], ['65536', 'invalid'], ['73a5', 'invalid'], ['', 'invalid'], ['-1', 'invalid']])('%s', (text, problem) =>
    expect(portProblem(text)).toBe(problem),
  );
});

describe('rejoin address', () => {
  it.each([['10.0.0.7', 'https://10.0.0.7:7355'], ['10.0.0.7:8000', 'https://10.0.0.7:8000']])('%s', (typed, url) => expect(rejoinUrl(typed)).toBe(url));
});
