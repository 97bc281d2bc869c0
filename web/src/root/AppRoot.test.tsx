import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { defaultMoneySettings, moneySettings, setMoneySettings } from '../format/money';
import { setTransport } from '../ipc';
import { resetStaffState, staffState } from '../staff/state';
import { mount } from '../testing/dom';
import { AppRoot } from './AppRoot';
import { readWindowParams } from '../platform/window-params';

type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

function standIn(answers: Answers, calls: string[] = []) {
  setTransport(async (cmd, args) => {
    calls.push(cmd);
    const answer = answers[cmd];
    if (answer) return answer(args);
    if (cmd.startsWith('plugin:')) return null;
    throw { kind: 'internal', message: `command ${cmd} is not available in this build` };
  });
}

const master = { deviceId: 'd1', role: 'master' };
const stats = () => ({ dbFile: 'corvanto.db', counts: { events: 4, orders: 2 } });

// The till's screens are behind the sign-in: someone is signed in where a test is about them.
const signIn = () => staffState.login({ id: 's1', name: 'Ana', role: 'owner', active: true, hasPin: true });

afterEach(() => {
  resetStaffState();
  setTransport(undefined);
  setMoneySettings(defaultMoneySettings);
  vi.restoreAllMocks();
});

const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

describe('AppRoot', () => {
  it('draws nothing of the till before the money settings have settled', async () => {
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    standIn({
      get_device_profile: () => master,
      database_stats: stats,
      get_venue_config: async () => {
        await held;
        return null;
      },
      read_settings: async () => {
        await held;
        return { 'venue.currency': 'JPY' };
      },
    });
    signIn();
    const view = await mount(<AppRoot platform="linux" params={readWindowParams('')} />);
    await settle();
    expect(view.container.querySelector('.main-shell')).toBeNull();
    expect(moneySettings().currency).toBe('USD');
    release();
    await settle();
    await settle();
    expect(moneySettings().currency).toBe('JPY');
    expect(view.container.querySelector('.main-shell')).not.toBeNull();
    await view.unmount();
  });

  it('opens on the first-run wizard without a profile; a set-up that fails says why and stays on the wizard', async () => {
    const calls: string[] = [];
    standIn({
      get_device_profile: () => null,
      database_stats: stats,
      setup_master: () => {
        throw { kind: 'internal', message: 'device already set up' };
      },
    }, calls);
    const view = await mount(<AppRoot platform="linux" params={readWindowParams('')} />);
    await settle();
    expect(view.container.querySelector('h2')?.textContent).toBe("Let's set this venue up");
    expect(calls).not.toContain('setup_master');
    const skip = [...view.container.querySelectorAll('button')].find((b) => b.textContent === "Skip — I'll set it up myself");
    await act(async () => skip?.click());
    await settle();
    expect(calls.filter((c) => c === 'setup_master')).toHaveLength(1);
    expect(view.container.textContent).toContain('device already set up');
    expect(view.container.querySelector('h2')?.textContent).toBe("Let's set this venue up");
    await view.unmount();
  });

  it('shows the kitchen board, for a kitchen pop-out on a master', async () => {
    const calls: string[] = [];
    standIn({ get_device_profile: () => master, database_stats: stats, get_kds_tickets: () => [] }, calls);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const view = await mount(<AppRoot platform="linux" params={readWindowParams('?kds=1')} />);
    await settle();
    await settle();
    expect(view.container.querySelector('h1')?.textContent).toBe('All stations');
    // A pop-out neither waits for the reference data nor logs it as done.
    expect(calls.filter((c) => c === 'plugin:log|log')).toEqual([]);
    await view.unmount();
  });

  it.each([
    ['master', ['plugin:window|toggle_fullscreen']],
    ['kiosk', []],
  ])('binds F11 to full screen on a %s device only where the kiosk lock does not hold it', async (role, sent) => {
    const calls: string[] = [];
    vi.stubGlobal('webkit', { messageHandlers: { corvanto: { postMessage: async () => ({ ok: true, value: null }) } } });
    standIn({ get_device_profile: () => ({ deviceId: 'd1', role }), database_stats: stats, get_kds_tickets: () => [] }, calls);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const view = await mount(<AppRoot platform="linux" params={readWindowParams('?kds=1')} />);
    await settle();
    await settle();
    await act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F11' })));
    expect(calls.filter((c) => c.includes('fullscreen'))).toEqual(sent);
    await view.unmount();
    vi.unstubAllGlobals();
  });

  it('shows the LAN band on a terminal and nothing of it on a master', async () => {
    for (const [role, band] of [['terminal', true], ['master', false]] as const) {
      standIn({
        get_device_profile: () => ({ deviceId: 'd1', role }),
        database_stats: stats,
        lan_status: () => 'stale',
        this_device_policy: () => ({ jobs: ['orders'] }),
      });
      vi.spyOn(console, 'info').mockImplementation(() => undefined);
      signIn();
      const view = await mount(<AppRoot platform="linux" params={readWindowParams('')} />);
      await settle();
      await settle();
      expect(view.container.querySelector('.main-shell')).not.toBeNull();
      expect(view.container.querySelector('.lan-band') !== null).toBe(band);
      await view.unmount();
    }
  });
});
