import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { readCameraTexts } from './camera-settings';
import { changeSettingJson, readSettingJsonOrNull, readSettingOrRefused, readSettingText, readSettingTextOrNull, writeSetting, writeSettingEntries } from './settings';

afterEach(() => setTransport(undefined));

const stored: Record<string, string> = {};
// Three parts of a screen mounting at once, through the different readers.
const mountReads = () => Promise.all([
  readSettingTextOrNull('orders.itemSort'), readSettingText('orders.itemSort'), readSettingJsonOrNull('floor.enabled'), readSettingTextOrNull('nothing.here'),
]);

describe('venue setting reads', () => {
  it('asked in the same run go as one call, each key once, and a read after the run calls again', async () => {
    Object.assign(stored, { 'orders.itemSort': 'name', 'floor.enabled': 'true' });
    const bridge = installStandIn({
      get_venue_configs: (args) => (Array.isArray(args.keys) ? args.keys : []).map((key) => stored[String(key)] ?? null),
      get_venue_config: (args) => stored[String(args.key)] ?? null,
    });

    expect(await mountReads()).toEqual(['name', 'name', true, null]);
    expect(bridge.callsOf('get_venue_configs')).toEqual([{ keys: ['orders.itemSort', 'floor.enabled', 'nothing.here'] }]);

    // A change heard of after that run is read afresh; a key alone goes as it is.
    stored['orders.itemSort'] = 'price';
    expect(await readSettingTextOrNull('orders.itemSort')).toBe('price');
    expect(bridge.calls.map((c) => c.cmd)).toEqual(['get_venue_configs', 'get_venue_config']);
  });

  it('fall back to each key alone where the call of several is refused, with each key’s own answer', async () => {
    Object.assign(stored, { 'orders.itemSort': 'name', 'floor.enabled': 'true' });
    const bridge = installStandIn({
      get_venue_configs: () => {
        throw { kind: 'rejected', code: 'FORBIDDEN', message: 'Command get_venue_configs not allowed by ACL' };
      },
      get_venue_config: (args) => {
        if (args.key === 'nothing.here') throw { kind: 'internal', message: 'disk gone' };
        return stored[String(args.key)] ?? null;
      },
    });
    expect(await mountReads()).toEqual(['name', 'name', true, null]);
    expect(bridge.callsOf('get_venue_config').map((args) => args.key)).toEqual(['orders.itemSort', 'floor.enabled', 'nothing.here']);
    await expect(Promise.all([readSettingText('floor.enabled'), readSettingText('nothing.here')])).rejects.toThrow('disk gone');
  });
});

describe('a read that may be refused', () => {
  // A refusal means "not yours to see", read as nothing stored; any other failure is not an
  // answer, and a screen that took it as empty would save defaults over what it never read.
  const answers: Record<string, () => unknown> = {
    'stored.key': () => 'kept',
    'empty.key': () => null,
    'refused.key': () => {
      throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'not allowed' } };
    },
    'broken.key': () => {
      throw { kind: 'internal', message: 'disk gone' };
    },
  };
  const venue = () => installStandIn({ get_venue_config: (args) => (answers[String(args.key)] ?? (() => null))() });

  it.each([
    ['stored.key', 'kept'],
    ['empty.key', null],
    ['refused.key', null],
  ])('of %s answers %s', async (key, text) => {
    venue();
    expect(await readSettingOrRefused(key)).toBe(text);
  });

  it('fails on any other failure, as the strict camera read does; only the lenient one reads it as nothing', async () => {
    venue();
    await expect(readSettingOrRefused('broken.key')).rejects.toMatchObject({ message: 'disk gone' });
    Object.assign(answers, { 'cameras.wall': answers['stored.key'], 'cameras.overlay': answers['broken.key'], 'cameras.providers': answers['refused.key'] });
    await expect(readCameraTexts(['cameras.wall', 'cameras.overlay'], false)).rejects.toMatchObject({ message: 'disk gone' });
    expect(await readCameraTexts(['cameras.wall', 'cameras.providers'], false)).toEqual(['kept', null]);
    expect(await readCameraTexts(['cameras.wall', 'cameras.overlay'], true)).toEqual(['kept', null]);
  });
});

describe('typed settings writes', () => {
  it('write each value in its stored form, as the person passed in, else as the window', async () => {
    const bridge = installStandIn({ set_venue_config: () => [], set_venue_config_as: () => [] });
    await writeSetting(null, 'timeclock.enabled', true);
    await writeSettingEntries('ana', [
      ['venue.currencyDigits', 3], ['venue.name', 'Café "Ana"'], ['fiscal.path', 'daisy'], ['payments.cashRounding', { enabled: true, incrementMinor: 5 }],
      ['kiosk.featured', ['b/1']],
    ]);
    await writeSetting('', 'stations.enabled', false);
    expect(bridge.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['set_venue_config', { entries: [['timeclock.enabled', 'true']] }],
      ['set_venue_config_as', { actorStaffId: 'ana', entries: [
        ['venue.currencyDigits', '3'], ['venue.name', 'Café "Ana"'], ['fiscal.path', '"daisy"'], ['payments.cashRounding', '{"enabled":true,"incrementMinor":5}'],
        ['kiosk.featured', '["b/1"]'],
      ] }],
      // An empty id is nobody, refused by the back end, never the window's own person.
      ['set_venue_config_as', { actorStaffId: '', entries: [['stations.enabled', 'false']] }],
    ]);
  });

  it('fail with the engine\'s own refusal', async () => {
    installStandIn({ set_venue_config_as: () => { throw { kind: 'rejected', rejection: { code: 'INVARIANT', message: 'cash rounding needs an increment' } }; } });
    await expect(writeSetting('ana', 'payments.cashRounding', { enabled: true })).rejects.toThrow('cash rounding needs an increment');
  });
});

describe('changing a stored document', () => {
  it('writes the change to the document as stored now', async () => {
    const bridge = installStandIn({ get_venue_config: () => '{"v1::wolt":1}', set_venue_config_as: () => [] });
    await changeSettingJson('ana', 'intake.lastPublished', (current) => ({ ...(current as object), 'v1::bolt': 2 }));
    expect(bridge.callsOf('set_venue_config_as')).toEqual([{ actorStaffId: 'ana', entries: [['intake.lastPublished', '{"v1::wolt":1,"v1::bolt":2}']] }]);
  });

  it.each([
    ['a read that fails', () => { throw { kind: 'internal', message: 'disk gone' }; }],
    ['a document that is not JSON', () => '{"v1::wolt":'],
  ])('writes nothing after %s, so the other listings’ entries stay', async (_case, read) => {
    const bridge = installStandIn({ get_venue_config: read, set_venue_config_as: () => [] });
    await expect(changeSettingJson('ana', 'intake.lastPublished', () => ({ 'v1::bolt': 2 }))).rejects.toThrow();
    expect(bridge.callsOf('set_venue_config_as')).toEqual([]);
  });
});
