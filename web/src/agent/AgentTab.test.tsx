import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { resetStaffState, staffState } from '../staff/state';
import { mount, settle } from '../testing/dom';
import { AgentTab } from './AgentTab';

afterEach(() => {
  setTransport(undefined);
  resetStaffState();
});

const status = (enabled: boolean, listeningOn: number | null = 7356) => ({ enabled, listeningOn: enabled ? listeningOn : null, error: null, endpointPath: '/mcp', protocolVersion: '2025-06-18' });
const assistant = { id: 'a1', name: 'Desk assistant', role: 'agent', active: true, lastSeenAt: null, appVersion: null, platform: null, model: null, payments: null, policy: {}, formFactor: null, lastAction: null, actorStaffId: 'gone-id' };
const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text);

function door(enabled: boolean, permissions: string[]) {
  const sent: string[] = [];
  let on = enabled;
  setTransport(async (cmd, args) => {
    sent.push(cmd);
    switch (cmd) {
      case 'get_permissions':
        return permissions;
      case 'agent_status':
        return status(on);
      case 'set_agent_enabled':
        on = args.enabled === true;
        return status(on);
      case 'list_devices':
        return [assistant];
      case 'get_staff':
        return [{ id: 's1', name: 'Ana', role: 'owner', active: true }];
      case 'generate_agent_pairing_code':
        return { code: '654321', ttlSeconds: 300 };
      case 'pairing_code_alive':
        return true;
      default:
        return null;
    }
  });
  staffState.login({ id: 's1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  return sent;
}

describe('AgentTab', () => {
  // The frame decides read-only from the navigation row; the tab follows it even for a holder of devices.write.
  it('opened read-only shows what is connected, and changes nothing', async () => {
    const sent = door(true, ['devices.read', 'devices.write']);
    const view = await mount(<AgentTab readOnly />);
    await settle();
    expect(document.body.textContent).toContain('You can see what is connected here.');
    expect(document.body.textContent).toContain('Acts as gone-id');
    expect(document.querySelector<HTMLInputElement>('input[role=switch]')?.disabled).toBe(true);
    expect(button('Get a connection code')?.disabled).toBe(true);
    expect(button('Disconnect')).toBeUndefined();
    expect(sent).not.toContain('set_agent_enabled');
    await view.unmount();
  });

  it('with devices.write mints a code, and switching the door off and on drops it', async () => {
    door(true, ['devices.read', 'devices.write']);
    const view = await mount(<AgentTab readOnly={false} />);
    await settle();
    expect(document.body.textContent).not.toContain('You can see what is connected here.');
    expect(button('Disconnect')?.disabled).toBe(false);
    expect(document.querySelector<HTMLInputElement>('input[type=text]')?.value).toBe('http://127.0.0.1:7356/mcp');
    await act(async () => button('Get a connection code')?.click());
    await settle();
    expect(document.body.textContent).toContain('6 5 4 3 2 1');
    expect(document.body.textContent).toContain('Good for another 5:00');
    await act(async () => document.querySelector<HTMLInputElement>('input[role=switch]')?.click());
    await settle();
    expect(document.body.textContent).toContain('Connect an AI assistant to query venue reports and records.');
    expect(document.body.textContent).not.toContain('Connected assistants');
    await act(async () => document.querySelector<HTMLInputElement>('input[role=switch]')?.click());
    await settle();
    expect(document.body.textContent).not.toContain('6 5 4 3 2 1');
    expect(button('Get a connection code')).toBeDefined();
    await view.unmount();
  });
});
