import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil } from '../testing/dom';
import { PROGRESS_EVENT, updateStore, type UpdatePhase, type UpdateSettings } from './store';
import { UpdatePanel } from './UpdatePanel';
import { UpdateSettingsCard } from './UpdateSettingsCard';
import { UpdateWatcher } from './UpdateWatcher';
import { CHECK_EVERY_MS, FIRST_CHECK_MS, QUIET_LOOK_MS, startUpdateWatcher, type WatcherDeps } from './watcher';

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

/** A clock whose timers run only when the test says. */
function manualClock() {
  const timers = new Map<number, { run: () => void; ms: number }>();
  let id = 0;
  return {
    clock: {
      setTimeout: (run: () => void, ms: number) => {
        timers.set(++id, { run, ms });
        return id;
      },
      clearTimeout: (timer: number) => void timers.delete(timer),
    },
    delays: () => [...timers.values()].map((t) => t.ms),
    async fire(ms: number) {
      // The latest of that delay: the first check and a look for a quiet till both wait a minute.
      const entry = [...timers.entries()].reverse().find(([, t]) => t.ms === ms);
      if (!entry) throw new Error(`no timer of ${ms} ms`);
      timers.delete(entry[0]);
      entry[1].run();
      await flush();
    },
  };
}

type Fake = { deps: WatcherDeps; log: string[]; request: (payload: unknown) => void; manual: ReturnType<typeof manualClock> };

function fakeWatcher(settings: Partial<UpdateSettings>, found: UpdatePhase, busy: boolean[] = [false]): Fake {
  const manual = manualClock();
  const log: string[] = [];
  let handler: (payload: unknown) => void = () => undefined;
  const full = { autoCheck: true, autoInstall: false, endpoint: '', ...settings };
  const deps: WatcherDeps = {
    clock: manual.clock,
    loadSettings: async () => full,
    settings: () => full,
    check: async () => {
      log.push('check');
      return found;
    },
    found: () => '0.7.1',
    install: async () => {
      log.push('install');
      return true;
    },
    busy: async () => {
      log.push('busy?');
      return busy.length > 1 ? busy.shift()! : busy[0]!;
    },
    restart: () => log.push('restart'),
    offer: (version) => log.push(`offer ${version}`),
    thisDevice: async () => 'till-2',
    onRequest: (h) => {
      handler = h;
      return () => {
        handler = () => undefined;
      };
    },
  };
  return { deps, log, manual, request: (payload) => handler(payload) };
}

describe('the update watcher', () => {
  it.each([
    ['off: never checks by itself', { autoCheck: false }, 'available', [[], []]],
    ['on, nothing newer', { autoCheck: true }, 'current', [['check'], ['check', 'check']]],
    ['on: offers a found version once', { autoCheck: true }, 'available', [['check', 'offer 0.7.1'], ['check', 'offer 0.7.1', 'check']]],
    ['installing by itself', { autoCheck: true, autoInstall: true }, 'available', [['check', 'busy?', 'install', 'restart'], ['check', 'busy?', 'install', 'restart', 'check', 'busy?', 'install', 'restart']]],
  ] as const)('%s', async (_name, settings, found, [afterFirst, afterSecond]) => {
    const fake = fakeWatcher(settings, found);
    const stop = startUpdateWatcher(fake.deps);
    await flush();
    expect(fake.manual.delays()).toEqual([FIRST_CHECK_MS]);
    expect(fake.log).toEqual([]);
    await fake.manual.fire(FIRST_CHECK_MS);
    expect(fake.log).toEqual(afterFirst);
    expect(fake.manual.delays()).toEqual([CHECK_EVERY_MS]);
    await fake.manual.fire(CHECK_EVERY_MS);
    expect(fake.log).toEqual(afterSecond);
    stop();
    expect(fake.manual.delays()).toEqual([]);
  });

  it.each([
    ['this device', { deviceId: 'till-2', version: '0.7.1' }, ['check', 'busy?', 'install', 'restart']],
    ['every device', { deviceId: null, version: '0.7.1' }, ['check', 'busy?', 'install', 'restart']],
    ['another device', { deviceId: 'till-3', version: '0.7.1' }, []],
  ])("the master's request for %s", async (_name, payload, expected) => {
    const fake = fakeWatcher({ autoCheck: false, autoInstall: false }, 'available');
    startUpdateWatcher(fake.deps);
    await flush();
    fake.request(payload);
    await flush();
    expect(fake.log).toEqual(expected);
  });

  it('waits for the service to close, looking again every minute', async () => {
    const fake = fakeWatcher({ autoCheck: false }, 'available', [true, true, false]);
    startUpdateWatcher(fake.deps);
    await flush();
    fake.request({ deviceId: null });
    await flush();
    expect(fake.log).toEqual(['check', 'busy?']);
    expect(fake.manual.delays()).toContain(QUIET_LOOK_MS);
    await fake.manual.fire(QUIET_LOOK_MS);
    expect(fake.log).toEqual(['check', 'busy?', 'busy?']);
    await fake.manual.fire(QUIET_LOOK_MS);
    expect(fake.log).toEqual(['check', 'busy?', 'busy?', 'busy?', 'install', 'restart']);
    expect(fake.manual.delays()).toEqual([FIRST_CHECK_MS]);
  });
});

const found = { currentVersion: '0.7.0', available: '0.7.1', notes: null, publishedAt: null, endpoint: '' };

describe('the update store', () => {
  beforeEach(() => updateStore.reset());

  it.each([
    [{ 'updates.autoCheck': false, 'updates.autoInstall': true, 'updates.endpoint': ' https://feed.example/x.json ' }, { autoCheck: false, autoInstall: true, endpoint: 'https://feed.example/x.json' }],
    [{ 'updates.autoCheck': null, 'updates.autoInstall': null, 'updates.endpoint': null }, { autoCheck: true, autoInstall: false, endpoint: '' }],
    [{}, { autoCheck: true, autoInstall: false, endpoint: '' }],
  ])('reads the settings %j', async (read, expected) => {
    installStandIn({ read_settings: () => read });
    expect(await updateStore.loadSettings()).toEqual(expected);
    expect(updateStore.get().settingsLoaded).toBe(true);
  });

  it('checks with the stored server and records what it found', async () => {
    let answer: unknown = found;
    const bridge = installStandIn({
      read_settings: () => ({ 'updates.endpoint': 'https://feed.example/x.json' }),
      update_check: () => {
        if (answer instanceof Error) throw { kind: 'internal', message: answer.message };
        return answer;
      },
    });
    await updateStore.loadSettings();
    expect(await updateStore.check()).toBe('available');
    expect(bridge.callsOf('update_check')).toEqual([{ endpoint: 'https://feed.example/x.json' }]);
    answer = { ...found, available: null };
    expect(await updateStore.check()).toBe('current');
    answer = new Error('update check failed: Could not fetch a valid release JSON from the remote');
    expect(await updateStore.check()).toBe('unreachable');
    expect(updateStore.get().error).toBe('update check failed: Could not fetch a valid release JSON from the remote');
  });

  it('follows the download and reports the install', async () => {
    let finish: (value: unknown) => void = () => undefined;
    installStandIn({ read_settings: () => ({}), update_check: () => found, update_install: () => new Promise((resolve) => (finish = resolve)) });
    await updateStore.check();
    const installed = updateStore.install();
    await flush();
    expect(updateStore.get().phase).toBe('downloading');
    // A second check waits for nothing while the install runs.
    expect(await updateStore.check()).toBe('downloading');
    deliver(PROGRESS_EVENT, { phase: 'downloading', downloaded: 10, total: null });
    expect(updateStore.get()).toMatchObject({ downloaded: 10, total: null });
    deliver(PROGRESS_EVENT, { phase: 'downloading', downloaded: 30, total: 40 });
    expect(updateStore.get()).toMatchObject({ downloaded: 30, total: 40 });
    deliver(PROGRESS_EVENT, { phase: 'installing' });
    expect(updateStore.get().phase).toBe('installing');
    finish(null);
    expect(await installed).toBe(true);
    expect(updateStore.get().phase).toBe('installed');
    // Events after the install are not followed any more.
    deliver(PROGRESS_EVENT, { phase: 'downloading', downloaded: 1, total: 1 });
    expect(updateStore.get()).toMatchObject({ phase: 'installed', downloaded: 30, total: 40 });
  });

  it('a failed install keeps the found version on offer', async () => {
    const message = 'update install failed: this copy does not run from an application image, so it cannot replace itself';
    installStandIn({ read_settings: () => ({}), update_check: () => found, update_install: () => { throw { kind: 'internal', message }; } });
    await updateStore.check();
    expect(await updateStore.install()).toBe(false);
    expect(updateStore.get()).toMatchObject({ phase: 'failed', error: message, found });
  });
});

describe('the update settings card', () => {
  beforeEach(() => updateStore.reset());
  afterEach(() => staffState.logout());

  const settings = { 'updates.autoCheck': true, 'updates.autoInstall': false, 'updates.endpoint': 'https://feed.example/x.json' };

  it('writes the three keys together, and offers Apply only for a changed server', async () => {
    const bridge = installStandIn({
      read_settings: () => settings,
      get_permissions: () => ['venue.write'],
      set_venue_config_as: () => [],
      update_check: () => found,
    });
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    const view = await mount(<UpdateSettingsCard />);
    await settleUntil(() => !(view.container.querySelector('input[type="url"]') as HTMLInputElement | null)?.disabled, 'the loaded settings');
    const server = view.container.querySelector('input[type="url"]') as HTMLInputElement;
    expect(server.value).toBe('https://feed.example/x.json');
    const apply = () => [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Apply');
    expect(apply()).toBeUndefined();
    const type = async (text: string) => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(server, text);
      server.dispatchEvent(new Event('input', { bubbles: true }));
      await settle();
    };
    await type('https://other.example/y.json');
    expect(apply()).toBeDefined();
    await type(' https://feed.example/x.json ');
    expect(apply()).toBeUndefined();

    const install = view.container.querySelectorAll('input[role="switch"]')[1] as HTMLInputElement;
    install.click();
    await settleUntil(() => bridge.callsOf('set_venue_config_as').length === 1, 'the save');
    expect(bridge.callsOf('set_venue_config_as')).toEqual([
      { actorStaffId: 'ana', entries: [['updates.autoCheck', 'true'], ['updates.autoInstall', 'true'], ['updates.endpoint', '"https://feed.example/x.json"']] },
    ]);
    await view.unmount();
  });

  it('keeps the switches off-limits to whoever lacks venue.write', async () => {
    installStandIn({ read_settings: () => settings, get_permissions: () => ['orders.write'] });
    staffState.login({ id: 'wes', name: 'Wes', role: 'waiter', active: true, hasPin: true });
    const view = await mount(<UpdateSettingsCard />);
    await settleUntil(() => updateStore.get().settingsLoaded, 'the loaded settings');
    await settle();
    const switches = [...view.container.querySelectorAll('input[role="switch"]')] as HTMLInputElement[];
    expect(switches).toHaveLength(2);
    expect(switches.every((s) => s.disabled)).toBe(true);
    await view.unmount();
  });
});

describe('the forced update panel', () => {
  beforeEach(() => updateStore.reset());

  it('checks at once and offers the install without the open-register warning', async () => {
    const bridge = installStandIn({ read_settings: () => ({}), update_check: () => found, get_register: () => ({ sessionId: 's' }), list_orders: () => [] });
    const view = await mount(<UpdatePanel forced popout={false} />);
    await settleUntil(() => updateStore.get().phase === 'available', 'the check');
    await settle();
    expect(bridge.callsOf('update_check')).toHaveLength(1);
    expect(view.container.textContent).toContain('Install version 0.7.1 and restart');
    expect(view.container.textContent).not.toContain('A register session or an order is open');
    expect(bridge.callsOf('get_register')).toHaveLength(0);
    await view.unmount();
  });

  it('in a pop-out window points to the main window and asks nothing', async () => {
    const bridge = installStandIn({ update_check: () => found });
    const view = await mount(<UpdatePanel forced popout />);
    await settle();
    expect(view.container.textContent).toContain('Update from the main window');
    expect(bridge.callsOf('update_check')).toHaveLength(0);
    await view.unmount();
  });
});

describe('the mounted watcher', () => {
  beforeEach(() => updateStore.reset());
  afterEach(() => {
    vi.useRealTimers();
    Reflect.deleteProperty(navigator, 'webdriver');
  });

  it.each([
    ['a window staff use checks a minute after start', false, 1],
    ['a window a test drives never checks by itself', true, 0],
  ])('%s', async (_name, driven, checks) => {
    if (driven) Object.defineProperty(navigator, 'webdriver', { value: true, configurable: true });
    const bridge = installStandIn({ read_settings: () => ({ 'updates.autoCheck': true }), update_check: () => ({ ...found, available: null }) });
    vi.useFakeTimers();
    const view = await mount(<UpdateWatcher enabled openAbout={() => undefined} />);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS + 1000);
    expect(bridge.callsOf('update_check')).toHaveLength(checks);
    await view.unmount();
  });
});
