import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { changeLanguage } from '../i18n/i18n';
import { setTransport } from '../ipc';
import { mount, settle } from '../testing/dom';
import { DevicesTab } from './DevicesTab';

afterEach(async () => {
  setTransport(undefined);
  await changeLanguage('en');
});

const lan = (enabled: boolean) => ({
  enabled, answered: true, advertise: false, port: 7355, listeningOn: enabled ? 7355 : null, advertising: false, error: null,
  certSha256: 'ab'.repeat(32), addresses: ['10.0.0.5'], masterDeviceId: 'm',
});
const device = (id: string, name: string, role: string, active: boolean, extra: Record<string, unknown> = {}) => ({
  id, name, role, active, lastSeenAt: null, appVersion: null, platform: null, model: null, payments: null, policy: {}, formFactor: null, lastAction: null, ...extra,
});
const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text);

function venue(devices: unknown[], enabled: boolean, connected: unknown[] = []) {
  const sent: { cmd: string; args: Record<string, unknown> }[] = [];
  setTransport(async (cmd, args) => {
    sent.push({ cmd, args });
    switch (cmd) {
      case 'list_devices':
        return devices;
      case 'connected_devices':
        return connected;
      case 'lan_settings':
        return lan(enabled);
      case 'set_lan_settings':
        return lan(args.enabled === true);
      case 'get_staff':
        return [];
      case 'read_settings':
        return { 'kiosk.enabled': false, 'payments.methods': null };
      default:
        return null;
    }
  });
  return sent;
}

describe('DevicesTab', () => {
  it.each([
    ['nothing paired', [], 'Run this venue on more than one screen'],
    ['a revoked device only', [device('d1', 'Old till', 'terminal', false)], 'Run this venue on more than one screen'],
    ['an active terminal', [device('d1', 'Till 2', 'terminal', true)], 'Turn multi-device back on'],
  ])('with multi-device off and %s offers %j', async (_, devices, text) => {
    venue([device('m', 'Master', 'master', true), ...devices], false);
    const view = await mount(<DevicesTab />);
    await settle();
    expect(document.body.textContent).toContain(text);
    await view.unmount();
  });

  it('switches multi-device off at once when nothing is paired', async () => {
    const sent = venue([device('m', 'Master', 'master', true)], true);
    const view = await mount(<DevicesTab />);
    await settle();
    await act(async () => button('Network…')?.click());
    const change = document.querySelector<HTMLInputElement>('input[role=switch]');
    await act(async () => change?.click());
    await settle();
    expect(document.body.textContent).not.toContain('Turn multi-device off?');
    expect(sent.find((c) => c.cmd === 'set_lan_settings')?.args).toMatchObject({ enabled: false, port: 7355 });
    await view.unmount();
  });

  it('offers Update only for a connected device behind us that is not a phone', async () => {
    venue(
      [device('m', 'Master', 'master', true), device('d1', 'Till 2', 'terminal', true, { platform: 'linux' }), device('d2', 'Phone', 'terminal', true, { platform: 'android' })],
      true,
      ['d1', 'd2'].map((id) => ({ deviceId: id, address: '10.0.0.9', appVersion: '0.1.0', staffId: null, signedInAt: null })),
    );
    const view = await mount(<DevicesTab />);
    await settle();
    expect([...document.querySelectorAll('button')].filter((b) => b.textContent === 'Update')).toHaveLength(1);
    expect(document.body.textContent).toContain('It updates from Google Play, on the device itself.');
    await view.unmount();
  });

  it('isolates a connected device’s address in a right-to-left language, and only there', async () => {
    venue([device('m', 'Master', 'master', true), device('d1', 'Till 2', 'terminal', true)], true,
      [{ deviceId: 'd1', address: '10.0.0.9:7355', appVersion: null, staffId: null, signedInAt: null }]);
    for (const [language, shown] of [['en', '10.0.0.9:7355'], ['he', '\u206610.0.0.9:7355\u2069']] as const) {
      await changeLanguage(language);
      const view = await mount(<DevicesTab />);
      await settle();
      expect(document.body.textContent).toContain(`· ${shown}`);
      await view.unmount();
    }
  });
});
