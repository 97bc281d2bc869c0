import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { mount, settle } from '../testing/dom';
import { ConnectionDialog } from './ConnectionDialog';

afterEach(() => setTransport(undefined));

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
});
