import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn, type Handler } from '../testing/bridge';
import { mount, type Mounted } from '../testing/dom';
import { KioskDoor, type DoorStage } from './KioskDoor';
import { QUEUE_KEY } from './maintenance';

let view: Mounted | null = null;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date', 'performance'] });
  window.localStorage.clear();
});
afterEach(async () => {
  await view?.unmount();
  view = null;
  vi.useRealTimers();
  setTransport(undefined);
});

const PROFILE = { deviceId: 'k1', deviceName: 'Front', masterUrl: 'https://10.0.0.1:7443', masterCertSha256: 'ab:12:cd:34:ef' };
const text = () => view?.container.textContent ?? '';
const queued = () => (JSON.parse(window.localStorage.getItem(QUEUE_KEY) ?? '[]') as { action: string }[]).map((r) => r.action);

async function door(handlers: Record<string, Handler>, stage: DoorStage = 'pad') {
  const stages: (DoorStage | null)[] = [];
  const bridge = installStandIn({ kiosk_lock_engage: () => null, kiosk_device_facts: () => ({ name: null, appVersion: '1.0', platform: 'linux', localAddress: null }), ...handlers });
  view = await mount(<KioskDoor profile={PROFILE} live={false} stage={stage} onStage={(s) => stages.push(s)} printTest={async () => false} />);
  return { bridge, stages };
}
async function type(code: string) {
  for (const digit of code) await press(digit);
  await press('Enter');
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}
async function press(name: string) {
  const found = [...(view?.container.querySelectorAll('button') ?? [])].find((b) => b.textContent === name);
  if (!found) throw new Error(`no button ${name}: ${text()}`);
  await act(async () => found.click());
}

describe('the kiosk door', () => {
  it('answers wrong codes, then the lock-out in minutes rounded up, queueing it while the master is away', async () => {
    const answers = [{ kind: 'wrong', shutForSecs: null }, { kind: 'wrong', shutForSecs: 60 }, { kind: 'shut', secondsLeft: 61 }];
    await door({
      kiosk_door_open: () => answers.shift(),
      submit_command: () => Promise.reject({ kind: 'internal', message: 'no master' }),
    });
    await type('1111');
    expect(text()).toContain('That is not the code.');
    await type('2222');
    expect(text()).toContain('Too many wrong codes. Try again in 1 minute.');
    expect(queued()).toEqual(['locked_out']);
    await type('3333');
    expect(text()).toContain('Too many wrong codes. Try again in 2 minutes.');
  });

  it('opens the menu with the code, recording "unlocked", and shows the short fingerprint', async () => {
    const { stages } = await door({ kiosk_door_open: () => ({ kind: 'opened' }), submit_command: () => Promise.reject({ kind: 'internal', message: 'no master' }) });
    await type('24681357');
    expect(stages).toEqual(['menu']);
    expect(queued()).toEqual(['unlocked']);
    await view!.rerender(<KioskDoor profile={PROFILE} live={false} stage="menu" onStage={(s) => stages.push(s)} printTest={async () => false} />);
    expect(text()).toContain('AB12 CD34');
    expect(text()).toContain('Not connected to the master');
  });

  it('closes the pad after 10 s untouched with no record, and the menu after 60 s with one', async () => {
    const pad = await door({ submit_command: () => Promise.reject({ kind: 'internal', message: 'no master' }) });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(9_999);
    });
    expect(pad.stages).toEqual([]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(pad.stages).toEqual([null]);
    expect(queued()).toEqual([]);
    await view!.unmount();

    const menu = await door({ submit_command: () => Promise.reject({ kind: 'internal', message: 'no master' }) }, 'menu');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000);
    });
    expect(menu.stages).toEqual([null]);
    expect(queued()).toEqual(['back_to_ordering']);
  });

  it('records the shut-down before it runs, and shows why it did not', async () => {
    const { bridge } = await door(
      { kiosk_power: () => Promise.reject({ kind: 'internal', message: 'the maintenance code has not been entered' }), submit_command: () => Promise.reject({ kind: 'internal', message: 'no master' }) },
      'menu',
    );
    await press('Shut down');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    await press('Confirm');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(text()).toContain('That did not work: the maintenance code has not been entered');
    expect(queued()).toEqual(['shut_down']);
    expect(bridge.callsOf('kiosk_power')).toEqual([{ action: 'shut_down' }]);
    expect(bridge.calls.map((c) => c.cmd).filter((c) => c === 'submit_command' || c === 'kiosk_power')).toEqual(['submit_command', 'kiosk_power']);
  });

  it('checks for updates, then installs the found one on its second press, recording it first', async () => {
    const found = [{ currentVersion: '1.0', available: null, notes: null, publishedAt: null, endpoint: 'https://feed' },
      { currentVersion: '1.0', available: '1.1', notes: null, publishedAt: null, endpoint: 'https://feed' }];
    const { bridge } = await door({
      update_check: () => (found.length > 0 ? found.shift() : Promise.reject({ kind: 'internal', message: 'connection refused' })),
      update_install: () => Promise.reject({ kind: 'internal', message: 'this copy cannot replace itself' }),
      submit_command: () => Promise.reject({ kind: 'internal', message: 'no master' }),
    }, 'menu');
    const settle = () => act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    await press('Check for updates');
    await settle();
    expect(text()).toContain('This is the newest version.');
    await press('Check for updates');
    await settle();
    expect(text()).not.toContain('Check for updates');
    await press('Install version 1.1');
    expect(bridge.callsOf('update_install')).toEqual([]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    await press('Confirm');
    await settle();
    expect(queued()).toEqual(['installed_update']);
    expect(bridge.callsOf('update_check')).toEqual([{ endpoint: null }, { endpoint: null }]);
    expect(bridge.calls.map((c) => c.cmd).filter((c) => c === 'submit_command' || c === 'update_install')).toEqual(['submit_command', 'update_install']);
    expect(text()).toContain('That did not work. Try again.');
  });

  it('says when the update server cannot be reached', async () => {
    await door({ update_check: () => Promise.reject({ kind: 'internal', message: 'connection refused' }) }, 'menu');
    await press('Check for updates');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(text()).toContain('The update server could not be reached.');
  });
});
