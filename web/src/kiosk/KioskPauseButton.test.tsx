import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { KioskPauseButton } from './KioskPauseButton';

afterEach(() => setTransport(undefined));

function venue(enabled: boolean, devices: { role: string; active: boolean }[]) {
  let paused = false;
  const bridge = installStandIn({
    get_kiosk_config: () => ({ enabled }),
    list_paired_devices: () => devices,
    get_kiosk_pause: () => (paused ? { paused: true, reason: null, changedByStaffId: 's', changedAt: 'now' } : null),
  });
  return { bridge, pause: (on: boolean) => (paused = on) };
}

describe('the till’s kiosk pause button', () => {
  it('is absent while kiosks are off or none is paired, and shows once one is', async () => {
    venue(false, [{ role: 'kiosk', active: true }]);
    const off = await mount(<KioskPauseButton submit={vi.fn()} />);
    await settle();
    expect(off.container.textContent).toBe('');
    await off.unmount();

    const devices: { role: string; active: boolean }[] = [{ role: 'terminal', active: true }, { role: 'kiosk', active: false }];
    venue(true, devices);
    const view = await mount(<KioskPauseButton submit={vi.fn()} />);
    await settle();
    expect(view.container.textContent).toBe('');
    devices.push({ role: 'kiosk', active: true });
    deliver('corvanto://event', { type: 'device.paired', payload: {} });
    await settle();
    expect(view.container.textContent).toBe('Kiosks ordering · Pause');
    await view.unmount();
  });

  it('pauses through the till’s command path, then reads again and offers to resume', async () => {
    const v = venue(true, [{ role: 'kiosk', active: true }]);
    const submit = vi.fn(async (kind: string) => {
      v.pause(kind === 'kiosk.pause');
      return null;
    });
    const view = await mount(<KioskPauseButton submit={submit} />);
    await settle();
    view.container.querySelector('button')!.click();
    await settle();
    await settle();
    expect(submit).toHaveBeenCalledWith('kiosk.pause', {});
    expect(view.container.textContent).toBe('Kiosks paused · Resume');
    view.container.querySelector('button')!.click();
    await settle();
    await settle();
    expect(submit).toHaveBeenLastCalledWith('kiosk.resume', {});
    expect(view.container.textContent).toBe('Kiosks ordering · Pause');
    await view.unmount();
  });
});
