import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { changeSetting } from './client';
import { readListingZones, readStockSwitches } from './listing-settings';
import { writeSetting, writeSettingEntries, type SettingEntry } from './settings';

afterEach(() => setTransport(undefined));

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

describe('the pages\' own settings, by the generated key list', () => {
  // Each key's text is written as its row says: a document as JSON, a plain value as it is, a
  // family member as its family. A key taken for the other kind stores a text its reader misreads.
  it.each<[SettingEntry, string]>([
    [['cameras.restreamerUrl', 'http://rs:1984'], 'http://rs:1984'],
    [['kiosk.skin', 'abc'], 'abc'],
    [['cameras.viewRoles', ['manager']], '["manager"]'],
    [['intake.platformHours', { 'v1::wolt': 1 }], '{"v1::wolt":1}'],
    [['venue.local.preserved', 'x'], '"x"'],
    [['intake.listingTimezone.v%201.wolt', 'Europe/Tbilisi'], 'Europe/Tbilisi'],
    [['intake.stockSync.v1.bolt', { brand: 'house' }], '{"brand":"house"}'],
    [['intake.stockSync.v1.bolt', null], ''],
  ])('%j is stored as %s', async (entry, text) => {
    const bridge = installStandIn({ set_venue_config: () => [] });
    await writeSettingEntries(null, [entry]);
    expect(bridge.callsOf('set_venue_config')).toEqual([{ entries: [[entry[0], text]] }]);
  });

  it('reads a family\'s members in one read, and each alone when one cannot be read', async () => {
    const bridge = installStandIn({
      read_settings: (args) => {
        const keys = args.keys as string[];
        if (keys.includes('intake.stockSync.v2.bolt')) throw { kind: 'internal', message: 'venue_config intake.stockSync.v2.bolt is not readable JSON' };
        return Object.fromEntries(keys.map((key) => [key, key.startsWith('intake.stockSync.') ? { brand: 'house' } : 'Asia/Tbilisi']));
      },
    });
    expect(await readListingZones(['intake.listingTimezone.v1.wolt', 'intake.listingTimezone.v2.wolt'])).toEqual({
      'intake.listingTimezone.v1.wolt': 'Asia/Tbilisi', 'intake.listingTimezone.v2.wolt': 'Asia/Tbilisi',
    });
    expect(bridge.callsOf('read_settings')).toHaveLength(1);
    expect(await readStockSwitches(['intake.stockSync.v1.bolt', 'intake.stockSync.v2.bolt'])).toEqual({
      'intake.stockSync.v1.bolt': { brand: 'house' }, 'intake.stockSync.v2.bolt': null,
    });
  });
});

describe('changing a stored document', () => {
  it('writes the change to the document as stored now', async () => {
    const bridge = installStandIn({ read_settings: () => ({ 'intake.lastPublished': { 'v1::wolt': 1 } }), set_venue_config_as: () => [] });
    await changeSetting('ana', 'intake.lastPublished', (current) => ({ ...(typeof current === 'object' ? current : {}), 'v1::bolt': 2 }));
    expect(bridge.callsOf('read_settings')).toEqual([{ keys: ['intake.lastPublished'] }]);
    expect(bridge.callsOf('set_venue_config_as')).toEqual([{ actorStaffId: 'ana', entries: [['intake.lastPublished', '{"v1::wolt":1,"v1::bolt":2}']] }]);
  });

  it.each([
    ['a read that fails', 'disk gone'],
    ['a document that is not JSON', 'venue_config intake.lastPublished is not readable JSON'],
  ])('writes nothing after %s, so the other listings’ entries stay', async (_case, message) => {
    const bridge = installStandIn({ read_settings: () => { throw { kind: 'internal', message }; }, set_venue_config_as: () => [] });
    await expect(changeSetting('ana', 'intake.lastPublished', () => ({ 'v1::bolt': 2 }))).rejects.toThrow(message);
    expect(bridge.callsOf('set_venue_config_as')).toEqual([]);
  });
});
