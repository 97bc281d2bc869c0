// The e-mail tab's reads against a stand-in bridge: a refused choice reads the settings again, and
// when that read fails too, its failure takes the tab's place with a retry, as a first read's does.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { EmailTab } from './EmailTab';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
});

const text = () => view?.container.textContent ?? '';
const button = (name: string) => [...(view?.container.querySelectorAll('button') ?? [])].find((b) => b.textContent === name);
const sendSwitch = () => [...(view?.container.querySelectorAll('label') ?? [])].find((l) => l.textContent === 'Send e-mail')?.querySelector('input') ?? null;

describe('the e-mail tab', () => {
  it('shows the failed read after a refused choice in place of the tab, and the tab again after a retry', async () => {
    const readable = { now: true };
    const bridge = installStandIn({
      read_settings: ({ keys }) => {
        if (!readable.now) throw { kind: 'internal', message: 'database is locked' };
        return Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => [key, key === 'email.enabled' ? false : null]));
      },
      secret_is_set: () => false,
      set_venue_config_as: () => {
        readable.now = false;
        throw { kind: 'forbidden', message: 'not allowed here' };
      },
    });
    staffState.login({ id: 's1', name: 'Ana', role: 'owner', active: true, hasPin: true });
    view = await mount(<EmailTab />);
    await settleUntil(() => sendSwitch() !== null, 'the tab');
    await act(async () => sendSwitch()!.click());
    await settleUntil(() => text().includes('These settings could not be read.'), 'the failed read again');
    expect(text()).toContain('database is locked');
    expect(sendSwitch()).toBeNull();
    expect(bridge.callsOf('read_settings').length).toBeGreaterThanOrEqual(2);
    readable.now = true;
    await act(async () => button('Retry')!.click());
    await settleUntil(() => sendSwitch() !== null, 'the tab after the retry');
    expect(sendSwitch()!.checked).toBe(false);
  });
});
