// The managed flag over a settings tab, on a stand-in bridge: a failed read locks the pages a back
// office may own behind the retry notice, and a paired venue (not in training) marks them managed.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { ManagedGate } from './managed';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
});

const FAILED = 'Whether a backoffice manages this venue could not be read. The pages it may own stay locked until it is.';
const status = (paired: boolean) => ({
  paired, host: paired ? 'bo.example' : null, loopbackOrigin: null, connectionId: null, connectionName: null,
  connectionMismatch: null, apiVersion: null, capabilities: {}, purchasingScope: null,
});

async function gate(tab: string, answer: () => unknown, profile: unknown = { role: 'master' }) {
  const bridge = installStandIn({ backoffice_status: answer, get_device_profile: () => profile });
  view = await mount(<ManagedGate tab={tab}>{(managed) => <p data-testid="tab">{`managed ${String(managed)}`}</p>}</ManagedGate>);
  await settle();
  return bridge;
}
const shown = () => document.querySelector('[data-testid="tab"]')?.textContent ?? null;
const text = () => document.body.textContent ?? '';

describe('the managed flag over a settings tab', () => {
  it.each([
    ['paired', status(true), { role: 'master' }, 'managed true', true],
    ['not paired', status(false), { role: 'master' }, 'managed false', false],
    ['paired, in training', status(true), { role: 'master', training: { id: 't1' } }, 'managed false', false],
  ])('%s', async (_name, answer, profile, flag, badge) => {
    await gate('identity', () => answer, profile);
    await settleUntil(() => shown() === flag, flag);
    expect(text().includes('Managed by backoffice')).toBe(badge);
    expect(text()).not.toContain(FAILED);
  });

  it('a failed read locks an owned page behind the notice until a retry reads it', async () => {
    let fail = true;
    await gate('identity', () => {
      if (fail) throw { kind: 'internal', message: 'internal error' };
      return status(true);
    });
    await settleUntil(() => text().includes(FAILED), 'the notice');
    expect(shown()).toBeNull();
    fail = false;
    const retry = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Retry');
    await act(async () => retry?.click());
    await settleUntil(() => shown() === 'managed true', 'the page once read');
    expect(text()).not.toContain(FAILED);
  });

  it('a page the back office does not own stays open after a failed read', async () => {
    await gate('payments', () => {
      throw { kind: 'internal', message: 'internal error' };
    });
    await settleUntil(() => text().includes(FAILED), 'the notice');
    expect(shown()).toBe('managed null');
  });
});
