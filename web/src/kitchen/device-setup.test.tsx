import { act } from 'react';
import { afterEach, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { mount, settleUntil } from '../testing/dom';
import { readKdsPrefs } from './prefs';
import { SettingsDialog } from './SettingsDialog';

afterEach(() => setTransport(undefined));

it('sets the kitchen screen up again from its folded device setup, in the reset wording, through leave_venue', async () => {
  const left: unknown[] = [];
  setTransport(async (cmd, args) => {
    if (cmd === 'get_device_profile') return { role: 'kds' };
    if (cmd === 'this_device_policy') return { leave: 'manager' };
    if (cmd === 'leave_venue') {
      left.push(args);
      return null;
    }
    throw { kind: 'internal', message: `command ${cmd} is not available in this build` };
  });
  const shown = await mount(<SettingsDialog prefs={readKdsPrefs({})} loaded saving={false} save={() => undefined} onClose={() => undefined} />);
  const fold = shown.container.querySelector('details')!;
  expect(fold.querySelector('summary')?.textContent).toBe('Device setup');
  expect(fold.textContent).toContain('Only for setting up or pairing this screen again. This does not refresh or clear tickets.');
  const again = [...fold.querySelectorAll('button')].find((b) => b.textContent === 'Set up this device again…')!;
  await act(async () => again.click());
  // A kitchen screen under a "manager" rule leaves with a plain confirmation.
  await settleUntil(() => document.body.textContent?.includes('Yes, reset this device') === true, 'the reset dialog');
  expect(document.body.textContent).toContain('Reset this device?');
  const confirm = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Yes, reset this device')!;
  await act(async () => confirm.click());
  await settleUntil(() => left.length === 1, 'leave_venue');
  expect(left).toEqual([{ staffId: null, pinProof: null }]);
  await shown.unmount();
});
