import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { resetStaffState, staffState } from '../staff/state';
import { mount, settle, settleUntil } from '../testing/dom';
import { ConnectionCard, ConnectionDialog } from './ConnectionDialog';

afterEach(() => {
  setTransport(undefined);
  resetStaffState();
});

const button = (text: string) => {
  const found = [...document.querySelectorAll('button')].find((b) => b.textContent === text);
  if (!found) throw new Error(`no button ${text}`);
  return found;
};

function type(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
  setter?.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

describe('ConnectionDialog', () => {
  it.each([
    ['192.168.1.20', '192.168.1.20:7355'],
    [' 192.168.1.20:8000 ', '192.168.1.20:8000'],
  ])('sends a typed address %j as %j', async (typed, sent) => {
    const urls: unknown[] = [];
    setTransport(async (cmd, args) => {
      if (cmd === 'set_master_url') {
        urls.push((args as { masterUrl: string }).masterUrl);
        return { role: 'terminal', masterUrl: `https://${sent.trim()}` };
      }
      if (cmd === 'get_staff_holding') return [];
      if (cmd === 'lan_status') return 'stale';
      throw { kind: 'internal', message: `command ${cmd} is not available in this build` };
    });
    const view = await mount(<ConnectionDialog onClose={() => undefined} />);
    await settle();
    // No diagnosis could be read: the dialog says so instead of showing an empty one.
    expect(document.body.textContent).toContain('This device could not read its own connection details.');
    await act(async () => button("Change the master's address").click());
    const input = document.querySelector<HTMLInputElement>('.connection-address input');
    if (!input) throw new Error('no address field');
    await act(async () => type(input, typed));
    await act(async () => button('Save').click());
    await settle();
    expect(urls).toEqual([sent]);
    await view.unmount();
  });

  it('enables "Promote to master" from the fourth digit of a manager\'s PIN', async () => {
    setTransport(async (cmd) => {
      if (cmd === 'get_staff_holding') return [{ id: 's1', name: 'Mia', role: 'manager', active: true, hasPin: true, source: 'local' }];
      if (cmd === 'host_platform') return 'linux';
      throw { kind: 'internal', message: 'not here' };
    });
    const view = await mount(<ConnectionDialog onClose={() => undefined} />);
    await settle();
    await act(async () => button('Mia').click());
    for (const digit of '123') await act(async () => button(digit).click());
    expect(button('Promote to master').disabled).toBe(true);
    await act(async () => button('4').click());
    expect(button('Promote to master').disabled).toBe(false);
    await view.unmount();
  });

  describe('a new address whose master this device never pinned', () => {
    const fingerprint = 'abcd1234' + 'ef'.repeat(28);
    function promotedElsewhere(permissions: string[]) {
      const calls: Record<string, unknown>[] = [];
      setTransport(async (cmd, args) => {
        if (cmd === 'set_master_url') {
          calls.push(args);
          if (!('expectedCertSha256' in args) || args.expectedCertSha256 === undefined)
            throw { kind: 'rejected', rejection: { code: 'APPROVAL_REQUIRED', message: 'confirm the certificate of the main computer at 10.0.0.9:7355' } };
          return { role: 'terminal', masterUrl: 'https://10.0.0.9:7355' };
        }
        if (cmd === 'probe_master') return { masterDeviceId: 'till-1', certSha256: fingerprint };
        if (cmd === 'get_staff_holding') return [{ id: 's1', name: 'Mia', role: 'manager', active: true, hasPin: true, source: 'local' }];
        if (cmd === 'get_permissions') return permissions;
        throw { kind: 'internal', message: 'not here' };
      });
      staffState.login({ id: 'w1', name: 'Wes', role: 'waiter', active: true, hasPin: true });
      return calls;
    }
    async function typeAddress() {
      const view = await mount(<ConnectionDialog onClose={() => undefined} />);
      await settle();
      await act(async () => button("Change the master's address").click());
      const input = document.querySelector<HTMLInputElement>('.connection-address input');
      if (!input) throw new Error('no address field');
      await act(async () => type(input, '10.0.0.9'));
      await act(async () => button('Save').click());
      await settle();
      return view;
    }

    it("shows its short fingerprint; a waiter's tap sends nothing, a manager's PIN pins it", async () => {
      const calls = promotedElsewhere(['orders.write']);
      const view = await typeAddress();
      expect(document.querySelector('.connection-fingerprint')?.textContent).toBe('ABCD 1234');
      await act(async () => button('Use this main computer').click());
      await settle();
      expect(document.body.textContent).toContain('Only someone who may manage devices can trust a new main computer.');
      expect(calls).toHaveLength(1);
      await act(async () => button('Mia').click());
      for (const digit of '1234') await act(async () => button(digit).click());
      await act(async () => button('Use this main computer').click());
      // The PIN's proof is a digest from the platform's crypto, which answers later under load.
      await settleUntil(() => calls.length === 2, 'the address sent with the PIN');
      expect(calls).toHaveLength(2);
      expect(calls[1]).toEqual({
        masterUrl: '10.0.0.9:7355', expectedCertSha256: fingerprint, staffId: 's1',
        pinProof: '03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4',
      });
      await view.unmount();
    });

    it('a signed-in holder of devices.write pins it with a tap', async () => {
      const calls = promotedElsewhere(['devices.write']);
      await settle();
      const view = await typeAddress();
      await act(async () => button('Use this main computer').click());
      await settle();
      expect(calls[1]).toEqual({ masterUrl: '10.0.0.9:7355', expectedCertSha256: fingerprint });
      expect(document.body.textContent).not.toContain('Only someone who may manage devices');
      await view.unmount();
    });
  });
});

describe('ConnectionCard', () => {
  it.each([
    ['a paired device offers leaving the venue in the leave wording', { role: 'terminal', masterUrl: 'https://10.0.0.2:7355' }, true],
    ['a master, which follows nobody, does not', { role: 'master' }, false],
  ])('%s', async (_, profile, offered) => {
    const left: unknown[] = [];
    setTransport(async (cmd, args) => {
      if (cmd === 'get_device_profile') return profile;
      if (cmd === 'this_device_policy') return { leave: 'confirm' };
      if (cmd === 'leave_venue') return left.push(args), null;
      throw { kind: 'internal', message: `command ${cmd} is not available in this build` };
    });
    const shown = await mount(<ConnectionCard />);
    await settle();
    const leave = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Leave this venue');
    expect(leave !== undefined).toBe(offered);
    if (leave) {
      await act(async () => leave.click());
      await settleUntil(() => document.body.textContent?.includes('Leave this venue?') === true, 'the leave dialog');
      await act(async () => button('Yes, leave this venue').click());
      await settle();
      expect(left).toEqual([{ staffId: null, pinProof: null }]);
    }
    await shown.unmount();
  });
});
