import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { wallPageSize, wallRotateSeconds } from './CameraWall';
import type { LivePlan } from './rules';
import { prepareLive } from './viewer';
import { cleanAddress, consoleDriver, parseRtsp, readSdp, rtspDriver, splitCredentials } from './drivers';
import { publishGapMs, startCameraPublisher, STATES_KEY, type PublisherDeps } from './publisher';
import { buildLivePlan, CAMERAS_OFF, cameraSettingsOf, missingFields, patchEntries, readCameraSettings, readCameraSettingsStrict, saveCameraSettings, withCameraAdded, type CameraProvider, type CameraSettings } from './settings';

type Call = { cmd: string; args: Record<string, unknown> };
let calls: Call[] = [];
function answering(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  calls = [];
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args });
    const value = answer(cmd, args);
    if (value instanceof Error) throw { kind: 'internal', message: value.message };
    return value;
  });
}
afterEach(() => setTransport(undefined));

const short = (key: string) => key.replace(/^corvanto\.cameras\.(console_|rtsp_)?/, '');
const t = (key: string, values?: Record<string, string | number>) => (values ? `${short(key)} ${JSON.stringify(values)}` : short(key));
const b64 = (text: string) => btoa(text);

describe('reading the camera settings', () => {
  // The engine keeps the switches and the providers as plain JSON: the camera screens' own rules
  // read them. The address, the host and who may look arrive as the engine's rows read them.
  it.each([
    ['cameras.overlay', 'no', 'overlay', true],
    ['cameras.overlay', false, 'overlay', false],
    ['cameras.overlay', null, 'overlay', true],
    ['cameras.wall', 1, 'wall', false],
    ['cameras.wall', true, 'wall', true],
    ['cameras.preferLive', false, 'preferLive', false],
    ['cameras.providers', { id: 'x' }, 'providers', []],
    ['cameras.providers', [{ id: 'cp_1', host: 'h', insecureTls: false, settings: { a: 'b', n: 1 } }, { id: '' }, 'x'], 'providers', [{ id: 'cp_1', type: '', name: '', host: 'h', settings: { a: 'b' }, insecureTls: false }]],
    ['cameras.viewRoles', null, 'viewRoles', []],
    ['cameras.restreamerLoginKept', true, 'restreamerLoginKept', true],
    ['cameras.restreamerLoginKept', null, 'restreamerLoginKept', false],
  ] as const)('%s read as %j', (key, read, field, value) => {
    expect(cameraSettingsOf({ [key]: read })[field]).toEqual(value);
  });

  it('reads every key in one read, the switch and the cameras as the engine keeps them', async () => {
    answering((cmd) => {
      if (cmd === 'read_settings') return { 'cameras.enabled': false, 'cameras.registry': [
        { id: 'cam_a', providerId: null, externalId: null, name: 'Door', quality: null, area: null },
        { id: 'cam_b', providerId: null, externalId: null, name: null, quality: null, area: 'Bar' },
      ], 'cameras.restreamerUrl': 'http://rs:1984', 'cameras.hostDeviceId': 'm1', 'cameras.viewRoles': ['manager'] };
      return null;
    });
    const read = await readCameraSettings();
    expect(read).toMatchObject({ enabled: false, restreamerUrl: 'http://rs:1984', hostDeviceId: 'm1', viewRoles: ['manager'] });
    expect(read.registry).toEqual([
      { id: 'cam_a', providerId: '', externalId: '', name: 'Door', quality: 'high' },
      { id: 'cam_b', providerId: '', externalId: '', name: '', quality: 'high', area: 'Bar' },
    ]);
    expect(calls.map((c) => [c.cmd, c.args.keys])).toEqual([['read_settings', [
      'cameras.enabled', 'cameras.wall', 'cameras.overlay', 'cameras.preferLive', 'cameras.providers', 'cameras.registry', 'cameras.hostDeviceId', 'cameras.restreamerUrl', 'cameras.restreamerLoginKept', 'cameras.viewRoles',
    ]]]);
  });

  it('keeps the other keys when one is unreadable or the read fails when lenient, and refuses either when strict', async () => {
    const unreadable = new Error('venue_config cameras.providers is not readable JSON');
    answering((cmd, args) => {
      if (cmd !== 'read_settings') return null;
      const keys = args.keys as string[];
      return keys.includes('cameras.providers') ? unreadable : keys.includes('cameras.enabled') ? { 'cameras.enabled': true } : {};
    });
    expect(await readCameraSettings()).toMatchObject({ enabled: true, providers: [] });
    await expect(readCameraSettingsStrict()).rejects.toThrow('venue_config cameras.providers is not readable JSON');
    answering(() => new Error('disk gone'));
    expect(await readCameraSettings()).toEqual(CAMERAS_OFF);
    await expect(readCameraSettingsStrict()).rejects.toThrow('disk gone');
  });

  it('writes a patch in one call, each value in its type, a cleared host as nothing, nothing for an empty patch', async () => {
    // The mark of a kept login is the back end's to write, never a patch's.
    expect(patchEntries({ hostDeviceId: null, wall: true, restreamerUrl: ' http://rs:1984 ', restreamerLoginKept: false })).toEqual([
      ['cameras.wall', true],
      ['cameras.hostDeviceId', null],
      ['cameras.restreamerUrl', 'http://rs:1984'],
    ]);
    answering(() => []);
    await saveCameraSettings({});
    expect(calls).toEqual([]);
    await saveCameraSettings({ enabled: true, viewRoles: ['manager'], hostDeviceId: ' ' });
    expect(calls.map((c) => [c.cmd, c.args.entries])).toEqual([['set_venue_config', [['cameras.enabled', 'true'], ['cameras.hostDeviceId', ''], ['cameras.viewRoles', '["manager"]']]]]);
  });

  it('lists the required fields still empty, and adds a listed camera once', () => {
    const provider: CameraProvider = { id: 'cp_1', type: 'rtsp', name: '', host: '', settings: { url: ' ' }, insecureTls: true };
    const fields = [{ key: 'url', label: 'u', required: true }, { key: 'username', label: 'n', optional: true }, { key: 'password', label: 'p', secret: true }];
    expect(missingFields(provider, fields).map((f) => f.key)).toEqual(['url']);
    const once = withCameraAdded([], 'cp_1', 'ext1', 'Door');
    expect(withCameraAdded(once, 'cp_1', 'ext1', 'Door')).toEqual(once);
    expect(once[0]).toMatchObject({ providerId: 'cp_1', externalId: 'ext1', quality: 'low' });
  });

  it('ignores a host no longer in the device list, so a replica relays', async () => {
    const settings: CameraSettings = { ...CAMERAS_OFF, hostDeviceId: 'gone' };
    answering((cmd) => (cmd === 'list_devices' ? [{ id: 'm1', name: 'Bar' }] : null));
    expect(await buildLivePlan(settings, { deviceId: 't2', role: 'terminal' })).toMatchObject({ live: true, relayed: true });
    expect(await buildLivePlan({ ...settings, hostDeviceId: 'm1' }, { deviceId: 't2', role: 'terminal' })).toMatchObject({ live: false });
    expect(await buildLivePlan({ ...settings, hostDeviceId: 'm1', restreamerUrl: 'http://rs:1984' }, { deviceId: 't2', role: 'terminal' })).toMatchObject({ live: true, baseUrl: 'http://rs:1984' });
  });
});

describe('the single camera', () => {
  it.each([
    ['rtsp://user:p%40ss@cam:554/live', 'rtsp://cam/live', 'user', 'p@ss'],
    ['RTSPS://admin@[fe80::1]:8554/ch1?x=1', 'rtsps://[fe80::1]:8554/ch1?x=1', 'admin', null],
    ['rtsp://cam', null, null, null],
    ['http://user:pw@cam/live', null, null, null],
  ])('splits %s', (pasted, url, username, password) => {
    const split = splitCredentials(pasted);
    expect(split).toEqual(url === null ? null : { url, username, password });
  });

  it('keeps a bracketed host and a port other than 554', () => {
    expect(cleanAddress(parseRtsp('rtsp://[::1]:8554')!)).toBe('rtsp://[::1]:8554/');
  });

  it('reads the codec and size of the video section', () => {
    const sdp = 'v=0\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/8000\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\na=x-dimensions:1920,1080\r\n';
    expect(readSdp(sdp)).toEqual({ codec: 'H.265', size: '1920×1080' });
  });

  const provider = (settings: Record<string, string>): CameraProvider => ({ id: 'cp_r', type: 'rtsp', name: '', host: '', settings, insecureTls: true });
  it('is online when OPTIONS answers 401, and asks with the provider as the secret holder', async () => {
    answering(() => ({ status: 401, reason: 'Unauthorized', headers: [], body: '', authenticated: false }));
    const cameras = await rtspDriver(provider({ url: 'rtsp://cam/live', username: 'user' }), true, t).listCameras();
    expect(cameras).toEqual([{ id: 'cp_r', name: 'cam', online: true }]);
    expect(calls[0]!.args.request).toMatchObject({ url: 'rtsp://cam/live', method: 'OPTIONS', username: 'user', secretOf: 'cp_r', timeoutMs: 2500 });
  });

  it.each([
    [401, true, 'rejected'],
    [401, false, 'wants_login'],
    [404, false, 'no_stream {"path":"/live"}'],
  ])('judges a DESCRIBE answered %i', async (status, secret, message) => {
    answering(() => ({ status, reason: 'x', headers: [], body: '', authenticated: false }));
    expect((await rtspDriver(provider({ url: 'rtsp://cam/live' }), secret, t).connect()).message).toBe(message);
  });

  it('tells the codec and the missing snapshot on success', async () => {
    answering(() => ({ status: 200, reason: 'OK', headers: [], body: 'm=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\n', authenticated: true }));
    const result = await rtspDriver(provider({ url: 'rtsp://cam/live' }), true, t).connect();
    expect(result).toEqual({ ok: true, cameraCount: 1, message: 'connected_auth {"host":"cam"} streams {"codec":"H.264"} no_snapshot' });
  });
});

describe('the camera console', () => {
  const provider: CameraProvider = { id: 'cp_c', type: 'unifi', name: '', host: 'https://console.local/', settings: {}, insecureTls: true };
  const json = (status: number, body: unknown, contentType = 'application/json') => ({ status, contentType, bodyBase64: b64(typeof body === 'string' ? body : JSON.stringify(body)) });

  it('sends the key by naming the provider, under the bare host', async () => {
    answering((_cmd, args) => {
      const url = (args.request as { url: string }).url;
      if (url.endsWith('/cameras')) return json(200, [{ id: 'a', name: ' Door ', isConnected: true }, { id: 'b', state: 'disconnected', type: 'G5 Flex' }]);
      if (url.endsWith('/nvrs')) return json(200, { name: 'Back room' });
      return json(200, { applicationVersion: '5.1' });
    });
    const result = await consoleDriver(provider, true, t).connect();
    expect(result).toEqual({ ok: true, cameraCount: 2, message: 'connected_several {"count":2,"online":1}', console: { name: 'Back room', version: '5.1' } });
    expect(calls[0]!.args.request).toMatchObject({ url: 'https://console.local/proxy/protect/integration/v1/cameras', secretOf: 'cp_c', secretHeader: 'X-API-Key', insecureTls: true });
    const listed = await consoleDriver(provider, true, t).listCameras();
    expect(listed.map((c) => [c.name, c.online, c.fovDeg])).toEqual([['Door', true, undefined], ['G5 Flex', false, 102]]);
  });

  it.each([
    ['a web page answered with 200', json(200, '<html></html>', 'text/html; charset=utf-8'), 'web_page'],
    ['a refused key', json(401, {}), 'key_rejected'],
    ['no API there', json(404, {}), 'no_api'],
    ['a server fault', json(502, {}), 'server_error {"status":502}'],
    ['something else', json(200, { cameras: [] }), 'unexpected {"status":200}'],
  ])('does not take %s for success', async (_name, answer, message) => {
    answering(() => answer);
    expect(await consoleDriver(provider, true, t).connect()).toEqual({ ok: false, message });
  });

  it('asks for a key before calling anything', async () => {
    answering(() => null);
    expect((await consoleDriver(provider, false, t).connect()).message).toBe('no_key');
    expect(calls).toEqual([]);
  });
});

describe('the publisher', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const registry = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `cam${i}`, providerId: 'cp', externalId: `x${i}`, name: '', quality: 'low' as const }));
  const settings = (n: number, enabled = true): CameraSettings => ({ ...CAMERAS_OFF, enabled, providers: [{ id: 'cp', type: 'rtsp', name: '', host: '', settings: {}, insecureTls: true }], registry: registry(n) });

  function run(n: number, wanted: string[], options: { role?: string; enabled?: boolean } = {}) {
    const fetched: string[] = [];
    const reads = { count: 0 };
    answering((cmd) => (cmd === 'camera_frames_wanted' ? wanted : cmd === 'camera_streams_wanted' ? [] : null));
    const deps: PublisherDeps = {
      now: () => Date.now(),
      readSettings: async () => {
        reads.count++;
        return settings(n, options.enabled ?? true);
      },
      driver: async () => ({
        connect: async () => ({ ok: true, message: '' }),
        listCameras: async () => [],
        snapshot: async (id) => {
          fetched.push(id);
          return { dataUri: `data:image/jpeg;base64,${b64(id)}`, bytes: 1 };
        },
        streamSource: async () => null,
      }),
    };
    const stop = startCameraPublisher({ role: options.role ?? 'master', deviceId: 'm1' }, deps);
    return { fetched, reads, stop };
  }

  it.each([
    [6, 2000],
    [12, 4000],
  ])('refreshes each of %i wanted cameras about every %i ms', async (n, gap) => {
    expect(publishGapMs(n)).toBe(gap);
    const { fetched, stop } = run(n, registry(n).map((c) => c.id));
    await vi.advanceTimersByTimeAsync(24_100);
    stop();
    const perCamera = fetched.filter((id) => id === 'x0').length;
    expect(perCamera).toBe(Math.floor(24_000 / gap));
    const published = calls.filter((c) => c.cmd === 'camera_frame_publish' && c.args.key === 'cam0');
    expect(published[0]!.args).toMatchObject({ contentType: 'image/jpeg', bodyBase64: b64('x0') });
  });

  it('skips a wanted key that is not in the registry and the reserved states key', async () => {
    const { fetched, stop } = run(2, ['gone', STATES_KEY, 'cam1']);
    await vi.advanceTimersByTimeAsync(2100);
    stop();
    expect(fetched).toEqual(['x1']);
  });

  it('does nothing on a replica, and with cameras off only reads the settings', async () => {
    const replica = run(2, ['cam0'], { role: 'terminal' });
    await vi.advanceTimersByTimeAsync(61_000);
    replica.stop();
    expect([calls, replica.fetched, replica.reads.count]).toEqual([[], [], 0]);
    const off = run(2, ['cam0'], { enabled: false });
    await vi.advanceTimersByTimeAsync(61_000);
    off.stop();
    expect([calls, off.fetched, off.reads.count]).toEqual([[], [], 3]);
  });
});

describe('the camera wall', () => {
  it.each([
    [3, 20],
    [7.6, 8],
    [5, 5],
    ['30', 20],
    [undefined, 20],
  ])('holds a page for a stored %s as %i seconds', (stored, seconds) => {
    expect(wallRotateSeconds(stored)).toBe(seconds);
  });
  it.each([
    [2.5, 4],
    [0, 4],
    [-3, 4],
    [6, 6],
    [null, 4],
  ])('takes a stored page size %s as %i', (stored, size) => {
    expect(wallPageSize(stored)).toBe(size);
  });
});

describe('preparing live video', () => {
  const entry = { id: 'cam_1', providerId: 'cp', externalId: 'x1', name: 'Door', quality: 'low' as const };
  const plan = (change: Partial<LivePlan>): (() => Promise<LivePlan>) => async () => ({ live: true, baseUrl: null, hostsHere: false, relayed: false, reason: null, ...change });
  const deps = (view: { peer: boolean; mediaSource: boolean }, p: () => Promise<LivePlan>) => ({ view, plan: p, wait: async () => undefined, gone: () => false });

  it('calls no live command on a web view that can play neither way', async () => {
    answering(() => null);
    const prepared = await prepareLive(entry, null, deps({ peer: false, mediaSource: false }, plan({})));
    expect(prepared).toEqual({ ok: false, message: { key: 'corvanto.cameras.video_cannot_play' } });
    expect(calls).toEqual([]);
  });

  it('gives up after 8 asks when the master never makes the stream ready', async () => {
    answering((cmd) => (cmd === 'camera_stream_relay' ? { ready: false, wsUrl: null } : null));
    const prepared = await prepareLive(entry, null, deps({ peer: false, mediaSource: true }, plan({ relayed: true })));
    expect(prepared).toEqual({ ok: false, message: { key: 'corvanto.cameras.not_made_available' } });
    expect(calls.filter((c) => c.cmd === 'camera_stream_relay')).toHaveLength(8);
  });

  it('takes the relayed socket once the master marks the stream ready', async () => {
    let asks = 0;
    answering((cmd) => (cmd === 'camera_stream_relay' ? (++asks < 3 ? { ready: false, wsUrl: null } : { ready: true, wsUrl: 'ws://127.0.0.1:9/x' }) : null));
    expect(await prepareLive(entry, null, deps({ peer: false, mediaSource: true }, plan({ relayed: true })))).toEqual({ ok: true, transport: 'mse', wsUrl: 'ws://127.0.0.1:9/x', baseUrl: null });
  });

  it('shows the plan\'s reason on a device that does not host live video', async () => {
    answering(() => null);
    const reason = { key: 'corvanto.cameras.video_runs_on', values: { host: 'Bar' } };
    expect(await prepareLive(entry, null, deps({ peer: true, mediaSource: true }, plan({ live: false, reason })))).toEqual({ ok: false, message: reason });
  });
});
