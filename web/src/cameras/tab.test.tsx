import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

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
    await act(() => new Promise((r) => setTimeout(r, 450)));
    await act(async () => view.container.querySelector<HTMLButtonElement>('[aria-label="Terrace"] .cameras-tab__card-head button:last-child')!.click());
    await settleUntil(() => bridge.callsOf('set_secret').length > 0, 'the secret removed');
    const written = bridge.callsOf('set_venue_config').map((a) => a.entries as [string, string][]);
    expect(written).toHaveLength(1);
    expect(written[0]!.map(([k]) => k)).toEqual(['cameras.providers']);
    expect(JSON.parse(written[0]![0]![1]).map((p: { id: string }) => p.id)).toEqual(['cp_keyed', 'cp_odd']);
    expect(bridge.callsOf('set_secret')).toEqual([{ key: 'camera_credential_cp_bare', value: null, actorStaffId: null }]);
    await view.unmount();
  });
});
