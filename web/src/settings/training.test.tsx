import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { resetStaffState, staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil } from '../testing/dom';
import { TrainingSection } from './TrainingSection';

// sha256sum of "1234".
const PROOF_1234 = '03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4';

afterEach(() => {
  setTransport(undefined);
  resetStaffState();
  document.body.innerHTML = '';
});

// The approval dialog opens over the confirmation: of two buttons with one name, the newer one.
const button = (text: string) => [...document.querySelectorAll('button')].filter((b) => b.textContent === text).pop();
async function press(text: string) {
  const found = button(text);
  if (!found) throw new Error(`no button "${text}" in: ${document.body.textContent}`);
  await act(async () => found.click());
  await settle();
}

const asksApproval = { kind: 'rejected', rejection: { code: 'APPROVAL_REQUIRED', message: 'starting training requires approval', permission: 'training.start', reason: null } };

function master() {
  const bridge = installStandIn({
    get_device_profile: () => ({ role: 'master', deviceId: null }),
    get_permissions: () => ['training.start'],
    get_staff_holding: () => [{ id: 'bo', name: 'Bo', role: 'manager', active: true }],
    submit_command: ({ command }) => {
      if ((command as { payload: { approval?: unknown } }).payload.approval === undefined) throw asksApproval;
      return { events: [], duplicate: false, bufferedLocalOrderId: null };
    },
    enter_training: () => null,
  });
  staffState.login({ id: 'ana', name: 'Ana', role: 'waiter', active: true, hasPin: true });
  return bridge;
}

// Mounts the section and presses the start through its confirmation, up to the approval dialog.
async function startUntilAsked() {
  const view = await mount(<TrainingSection />);
  await settleUntil(() => button('Start training on this terminal') !== undefined, 'the section');
  await press('Start training on this terminal');
  await press('Start training');
  await settleUntil(() => button('Bo') !== undefined, 'the approval dialog');
  return view;
}

describe('starting training when the master wants it approved', () => {
  it('asks for the approver, sends the start again with their PIN proof, then enters training', async () => {
    const bridge = master();
    const view = await startUntilAsked();
    expect(document.body.textContent).toContain('Manager approval — Start training');
    expect(bridge.callsOf('enter_training')).toEqual([]);
    await press('Bo');
    for (const digit of '1234') await press(digit);
    await press('Approve');
    await settleUntil(() => bridge.callsOf('enter_training').length === 1, 'training to be entered');
    const sent = bridge.callsOf('submit_command').map((args) => (args.command as { type: string; staffId: string; payload: unknown }));
    expect(sent.map((c) => [c.type, c.staffId, c.payload])).toEqual([
      ['training.start', 'ana', {}],
      ['training.start', 'ana', { approval: { staffId: 'bo', pinProof: PROOF_1234 } }],
    ]);
    expect(bridge.callsOf('enter_training')).toEqual([{ staffId: 'ana' }]);
    await view.unmount();
  });

  it('a cancelled approval enters nothing and lets the start be pressed again', async () => {
    const bridge = master();
    const view = await startUntilAsked();
    await press('Cancel');
    await settleUntil(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Start training')?.disabled === false, 'the start to be free again');
    expect(button('Bo')).toBeUndefined();
    expect(bridge.callsOf('submit_command')).toHaveLength(1);
    expect(bridge.callsOf('enter_training')).toEqual([]);
    await view.unmount();
  });
});
