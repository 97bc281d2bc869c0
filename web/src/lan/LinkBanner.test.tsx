import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { mount, settle } from '../testing/dom';
import { LanLinkBanner } from './LinkBanner';

afterEach(() => {
  setTransport(undefined);
  vi.useRealTimers();
});

// The shell answers a command with its data; the bindings make the envelope.
const ok = (data: unknown) => data;
const press = async (container: HTMLElement, text: string) => {
  const button = [...container.ownerDocument.querySelectorAll('button')].find((b) => b.textContent === text);
  if (!button) throw new Error(`no button ${text}: ${container.ownerDocument.body.textContent}`);
  await act(async () => button.click());
  await settle();
};

describe('LanLinkBanner', () => {
  it('shows a first "stale" as lost at once and "at least 1m" a minute later, until "live"', async () => {
    vi.useFakeTimers();
    setTransport(async (cmd) => (cmd === 'lan_status' ? 'stale' : null));
    const view = await mount(<LanLinkBanner />);
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(view.container.textContent).toBe('Master lost — searching…');
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(view.container.textContent).toBe('Master lost — searching… at least 1m');
    await act(async () => deliver('corvanto://status', 'connecting'));
    expect(view.container.textContent).toBe('Master lost — searching… at least 1m');
    await act(async () => deliver('corvanto://status', 'live'));
    expect(view.container.textContent).toBe('');
    await view.unmount();
  });

  it('resets without a PIN when the master no longer knows this device', async () => {
    const calls: string[] = [];
    setTransport(async (cmd) => {
      calls.push(cmd);
      if (cmd === 'lan_status') return 'unknown_to_master';
      if (cmd === 'get_device_profile') return { role: 'terminal' };
      return ok(null);
    });
    const view = await mount(<LanLinkBanner />);
    await settle();
    expect(view.container.querySelector('h2')?.textContent).toBe('The master does not know this device');
    await press(view.container, 'Reset this device');
    expect(document.body.textContent).toContain('Wipes this device');
    await press(view.container, 'Yes, reset this device');
    // Ungated: no policy is read, and the device is reset rather than taken out of the venue.
    expect(calls).toContain('reset_device');
    expect(calls).not.toContain('this_device_policy');
    expect(calls).not.toContain('leave_venue');
    await view.unmount();
  });

  it('warns that the two held orders are deleted with a revoked device', async () => {
    const held = [1, 2].map((n) => ({ localOrderId: `o${n}`, status: 'pending', items: [{ qty: 1, name: 'Soup', lineTotalMinor: 450 }] }));
    setTransport(async (cmd) => {
      if (cmd === 'lan_status') return 'revoked';
      if (cmd === 'list_offline_orders') return ok(held);
      if (cmd === 'get_device_profile') return { role: 'terminal' };
      return ok(null);
    });
    const view = await mount(<LanLinkBanner />);
    await settle();
    await press(view.container, 'Reset this device');
    expect(document.body.textContent).toContain('The 2 orders taken here that never reached the master are deleted with it.');
    await view.unmount();
  });

  it('opens the connection dialog from the lost band, saying why in plain words', async () => {
    const diagnosis = {
      status: 'lost', master: { name: 'Bar', deviceId: 'm', host: '10.0.0.5', port: 7355 }, lastHeardSecondsAgo: 400,
      probe: { answer: 'refused', identity: null, elapsedMs: 3 }, addresses: [{ address: '10.0.0.9', interface: 'eth0', kind: 'wired' }],
      routeAddress: '10.0.0.9', wifi: { name: null, reason: 'no_wifi' }, visible: { masters: [], secondsAgo: null }, queuedOrders: 2, queuedCommands: 2,
    };
    setTransport(async (cmd) => {
      if (cmd === 'lan_status') return 'stale';
      if (cmd === 'lan_diagnosis') return ok(diagnosis);
      if (cmd === 'get_staff_holding') return ok([]);
      if (cmd === 'host_platform') return 'linux';
      return ok(null);
    });
    const view = await mount(<LanLinkBanner />);
    await settle();
    await press(view.container, 'Master lost — searching…');
    const dialog = document.querySelector('[role=dialog]');
    expect(dialog?.textContent).toContain(
      "The master's computer is on, but refused the connection — the app is not running on it, or it now uses another port. Start the app on the master.",
    );
    expect(dialog?.textContent).toContain('6m ago');
    expect(dialog?.textContent).toContain('Wired — 10.0.0.9');
    expect(dialog?.textContent).toContain('2 orders — sent when the master is back');
    expect(dialog?.textContent).toContain('No managers on this device yet');
    await view.unmount();
  });
});
