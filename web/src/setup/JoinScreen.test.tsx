import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { mount, settle } from '../testing/dom';
import { JoinScreen } from './JoinScreen';

afterEach(() => setTransport(undefined));

const F = 'abcd1234'.repeat(8);
const button = (text: string) => {
  const found = [...document.querySelectorAll('button')].find((b) => b.textContent === text);
  if (!found) throw new Error(`no button ${text}`);
  return found;
};
const field = (label: string) => {
  const found = [...document.querySelectorAll('label')].find((l) => l.textContent?.startsWith(label))?.querySelector('input');
  if (!found) throw new Error(`no field ${label}`);
  return found;
};
async function type(input: HTMLInputElement, text: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const rejection = (code: string) => ({ kind: 'rejected', rejection: { code, message: 'refused', permission: null, reason: null } });

type Call = { cmd: string; args: Record<string, unknown> };
function master(answers: { setup?: unknown }) {
  const calls: Call[] = [];
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args });
    if (cmd === 'this_device_model') return 'ThinkCentre';
    if (cmd === 'probe_master') return { masterDeviceId: 'm', certSha256: args.masterUrl === '10.0.0.5:7355' || args.masterUrl === '10.0.0.6:7355' ? F : null };
    if (cmd === 'setup_replica') {
      if (answers.setup) throw answers.setup;
      return { profile: { role: 'terminal', deviceName: args.deviceName }, venueName: 'Chez Test', rejoined: false };
    }
    throw { kind: 'internal', message: `command ${cmd} is not available in this build` };
  });
  return calls;
}

describe('JoinScreen', () => {
  it('probes a typed address at 7355, shows its short fingerprint and joins there', async () => {
    const calls = master({});
    let done: unknown = null;
    const view = await mount(<JoinScreen onDone={(p) => (done = p)} />);
    await settle();
    await type(field("Main computer's address"), '10.0.0.5');
    await act(async () => field("Main computer's address").dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    await settle();
    expect(document.body.textContent).toContain('Found it — fingerprint ABCD 1234');
    await type(field('Pairing code'), '123456');
    await type(field('Device name'), 'Bar');
    await act(async () => button('Join').click());
    await settle();
    expect(calls.find((c) => c.cmd === 'setup_replica')?.args).toMatchObject({ masterUrl: 'https://10.0.0.5:7355', code: '123456', deviceName: 'Bar', role: 'terminal', expectedCertSha256: null });
    expect(document.body.textContent).toContain('Joined Chez Test');
    expect(document.body.textContent).toContain("This device is now one of the venue's terminals.");
    await act(async () => button('Continue').click());
    await settle();
    expect(done).toMatchObject({ role: 'terminal', deviceName: 'Bar' });
    await view.unmount();
  });

  it('says a refused code in plain words', async () => {
    master({ setup: rejection('UNAUTHENTICATED') });
    const view = await mount(<JoinScreen onDone={() => undefined} />);
    await settle();
    await type(field("Main computer's address"), '10.0.0.5:7355');
    await type(field('Pairing code'), '000000');
    await type(field('Device name'), 'Bar');
    await act(async () => button('Join').click());
    await settle();
    expect(document.body.textContent).toContain('That code did not work — it has expired, was used already, or was mistyped.');
    await view.unmount();
  });

  it('keeps the scanned fingerprint when the address is edited, and names the wrong master', async () => {
    const calls = master({ setup: rejection('FORBIDDEN') });
    const view = await mount(<JoinScreen onDone={() => undefined} />);
    await settle();
    await act(async () => {
      window.dispatchEvent(new CustomEvent('corvanto:scanned', { detail: `corvanto://pair?v=1&a=10.0.0.5:7355&c=123456&f=${F}` }));
    });
    await settle();
    await settle();
    // The scan joined at once, pinned; the address edited by hand to another machine stays pinned.
    await type(field("Main computer's address"), '10.0.0.9:7355');
    await act(async () => button('Join').click());
    await settle();
    const joins = calls.filter((c) => c.cmd === 'setup_replica').map((c) => [c.args.masterUrl, c.args.expectedCertSha256]);
    expect(joins).toEqual([['https://10.0.0.5:7355', F], ['https://10.0.0.9:7355', F]]);
    expect(document.body.textContent).toContain('The computer at that address is not the one whose code you scanned.');
    await view.unmount();
  });
});
