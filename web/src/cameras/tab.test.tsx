import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn, storedJsonReads, type StandIn } from '../testing/bridge';
import { mount, settle, settleUntil } from '../testing/dom';
import { CamerasTab } from './CamerasTab';

afterEach(() => setTransport(undefined));

const providers = [
  { id: 'cp_keyed', type: 'unifi', name: 'Back room', host: '10.0.0.2', settings: {}, insecureTls: true },
  { id: 'cp_bare', type: 'unifi', name: 'Terrace', host: '10.0.0.3', settings: {}, insecureTls: true },
  { id: 'cp_odd', type: 'acme', name: '', host: '', settings: {}, insecureTls: true },
];
const registry = [{ id: 'cam_t', providerId: 'cp_bare', externalId: 'x', name: 'Terrace cam', quality: 'low' }];

function venue(): StandIn {
  const stored: Record<string, string> = {
    'cameras.providers': JSON.stringify(providers),
  };
  return installStandIn({
    get_venue_config: (args) => stored[String(args.key)] ?? null,
    read_settings: storedJsonReads(stored, { 'cameras.enabled': true, 'cameras.registry': registry.map((c) => ({ ...c, area: null })) }),
    secret_is_set: (args) => args.key === 'camera_credential_cp_keyed',
    get_device_profile: () => ({ role: 'master', deviceId: 'm1' }),
    list_devices: () => [],
    get_staff: () => [],
    get_roles: () => [],
    camera_stream_status: () => ({ running: false, baseUrl: 'http://127.0.0.1:11984', message: null, bundled: true, version: null }),
    camera_http: () => ({ status: 200, contentType: 'application/json', bodyBase64: btoa('[]') }),
    set_venue_config: () => [],
    set_secret: () => null,
  });
}

describe('the cameras tab', () => {
  it('connects on opening only the providers with a stored secret, and names a kind this build lacks', async () => {
    const bridge = venue();
    const view = await mount(<CamerasTab />);
    await settleUntil(() => bridge.callsOf('camera_http').length > 0, 'the quiet connection');
    await settle();
    const asked = bridge.callsOf('camera_http').map((a) => (a.request as { url: string; secretOf: string | null }));
    expect(new Set(asked.map((r) => r.secretOf))).toEqual(new Set(['cp_keyed']));
    expect(asked.every((r) => r.url.startsWith('https://10.0.0.2/'))).toBe(true);
    expect(view.container.textContent).toContain('This build has no “acme” provider.');
    await view.unmount();
  });

  it('removes a provider with its secret and keeps its cameras', async () => {
    const bridge = venue();
    const view = await mount(<CamerasTab />);
    await settleUntil(() => view.container.querySelector('[aria-label="Terrace"]') !== null, 'the cards');
    const remove = view.container.querySelector<HTMLButtonElement>('[aria-label="Terrace"] button[aria-label="Remove provider"]')!;
    await act(async () => remove.click());
    // The second tap comes past the first's 400 ms bounce: the clock the bounce reads moves on, not the test.
    const now = Date.now.bind(Date);
    const later = vi.spyOn(Date, 'now').mockImplementation(() => now() + 450);
    await act(async () => view.container.querySelector<HTMLButtonElement>('[aria-label="Terrace"] .cameras-tab__card-head button:last-child')!.click());
    later.mockRestore();
    await settleUntil(() => bridge.callsOf('set_secret').length > 0, 'the secret removed');
    const written = bridge.callsOf('set_venue_config').map((a) => a.entries as [string, string][]);
    expect(written).toHaveLength(1);
    expect(written[0]!.map(([k]) => k)).toEqual(['cameras.providers']);
    expect(JSON.parse(written[0]![0]![1]).map((p: { id: string }) => p.id)).toEqual(['cp_keyed', 'cp_odd']);
    expect(bridge.callsOf('set_secret')).toEqual([{ key: 'camera_credential_cp_bare', value: null, actorStaffId: null }]);
    await view.unmount();
  });

  it('keeps a restreamer login out of the field, says one is kept, and replaces or clears it', async () => {
    // The back end's side: the address is stored without its login, which it keeps apart.
    let stored = '';
    let kept = false;
    const bridge = installStandIn({
      get_venue_config: (args) => (args.key === 'cameras.restreamerUrl' ? stored : null),
      read_settings: () => ({ 'cameras.enabled': true, 'cameras.registry': [] }),
      secret_is_set: (args) => args.key === 'restreamer_login' && kept,
      get_device_profile: () => ({ role: 'master', deviceId: 'm1' }),
      list_devices: () => [],
      get_staff: () => [],
      get_roles: () => [],
      camera_stream_status: () => ({ running: true, baseUrl: 'http://rs.local:1984', message: null, bundled: true, version: null }),
      set_venue_config: (args) => {
        for (const [key, text] of args.entries as [string, string][]) {
          if (key !== 'cameras.restreamerUrl') continue;
          const login = /^http:\/\/([^@/]+)@/.exec(text);
          stored = text.replace(/\/\/[^@/]+@/, '//');
          kept = login !== null || (kept && stored !== '');
        }
        return [];
      },
      set_secret: () => {
        kept = false;
        return null;
      },
    });
    const type = (input: HTMLInputElement, text: string) =>
      act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    const press = (name: string) =>
      act(async () => [...view.container.querySelectorAll('button')].find((b) => b.textContent === name)!.click());
    const view = await mount(<CamerasTab />);
    await settleUntil(() => view.container.querySelector('#camera-restreamer-url') !== null, 'the host panel');
    const field = view.container.querySelector<HTMLInputElement>('#camera-restreamer-url')!;
    expect(view.container.textContent).not.toContain('A login is kept');
    await type(field, 'http://ops:k3y@rs.local:1984');
    await act(async () => field.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    await settleUntil(() => (view.container.textContent ?? '').includes('A login is kept for this restreamer.'), 'the kept login said');
    expect(bridge.callsOf('set_venue_config').map((a) => a.entries)).toEqual([[['cameras.restreamerUrl', 'http://ops:k3y@rs.local:1984']]]);
    expect(field.value).toBe('http://rs.local:1984');
    expect(view.container.innerHTML).not.toContain('k3y');

    await press('Replace login');
    await type(view.container.querySelector<HTMLInputElement>('input[aria-label="User name"]')!, 'ops 2');
    await type(view.container.querySelector<HTMLInputElement>('.cameras-tab__login input[type=password]')!, 'n3w@!');
    await press('Keep this login');
    await settleUntil(() => bridge.callsOf('set_venue_config').length === 2, 'the new login saved');
    expect(bridge.callsOf('set_venue_config')[1]!.entries).toEqual([['cameras.restreamerUrl', 'http://ops%202:n3w%40!@rs.local:1984']]);
    await settleUntil(() => view.container.querySelector('input[aria-label="User name"]') === null, 'the fields closed');
    expect(view.container.innerHTML).not.toContain('n3w');

    await press('Clear login');
    await settleUntil(() => !(view.container.textContent ?? '').includes('A login is kept'), 'the login cleared');
    expect(bridge.callsOf('set_secret')).toEqual([{ key: 'restreamer_login', value: null, actorStaffId: null }]);
    expect(field.value).toBe('http://rs.local:1984');
    await view.unmount();
  });
});
