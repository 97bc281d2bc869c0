import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { RoleDisplayScreen } from './RoleDisplayScreen';

const DEVICES = [
  { id: 'm1', name: 'Master', role: 'master' },
  { id: 'k1', name: 'Kitchen', role: 'kds' },
  { id: 't1', name: 'Front till', role: 'terminal' },
];
let bridge: StandIn;
let shown: Mounted;

function start(stored: Record<string, unknown> = {}, orderDisplay = '{"enabled":false}') {
  bridge = installStandIn({
    get_venue_config: (args) => (args.key === 'displays.orderDisplay' ? orderDisplay : null),
    read_settings: () => ({ 'stations.enabled': true }),
    list_paired_devices: () => DEVICES,
  }, stored);
}
const text = () => shown.container.textContent ?? '';
const button = (name: string) => {
  const found = [...shown.container.querySelectorAll('button')].find((b) => b.textContent === name || b.getAttribute('aria-label') === name);
  if (!found) throw new Error(`no button ${name} in: ${text()}`);
  return found;
};
const press = (name: string) => act(async () => button(name).click());

beforeEach(() => {
  document.documentElement.classList.remove('dark');
  document.documentElement.style.removeProperty('--font-scale');
});
afterEach(async () => {
  await shown.unmount();
  setTransport(undefined);
});

describe('a device paired as a display', () => {
  it('asks what to show, offers only the tills to mirror and keeps the choice', async () => {
    start();
    shown = await mount(<RoleDisplayScreen />);
    await settleUntil(() => text().includes('What should this screen show?'), 'the chooser');
    await press('Customer order display');
    await settleUntil(() => text().includes('Front till'), 'the tills');
    expect(text()).toContain('Mirror which terminal?');
    expect(text()).toContain('Master');
    expect(text()).not.toContain('Kitchen');
    await press('Front till');
    expect(bridge.store.get('display_config')).toEqual({ kind: 'order', terminalId: 't1' });
    await settleUntil(() => text().includes('This display is switched off.'), 'the switched-off display');
    await press('Change what this screen shows');
    expect(text()).toContain('What should this screen show?');
    expect(button('Customer order display').getAttribute('aria-pressed')).toBe('true');
  });

  it('saves a theme into the stored choice at once and paints it, and applies the size on leaving', async () => {
    start({ display_config: { kind: 'pickup' } }, '{"enabled":true}');
    shown = await mount(<RoleDisplayScreen />);
    await settleUntil(() => !!shown.container.querySelector('[aria-label="Change what this screen shows"]'), 'the gear');
    await press('Change what this screen shows');
    await press('Dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(bridge.store.get('display_config')).toEqual({ kind: 'pickup', theme: 'dark' });
    expect(text()).toContain('What should this screen show?');
    await press('125%');
    await settleUntil(() => (bridge.store.get('user_preferences') as { display?: { fontScale?: number } } | undefined)?.display?.fontScale === 22.5, 'the size stored');
    // Drawn at the base size while choosing.
    expect(document.documentElement.style.getPropertyValue('--font-scale')).toBe('18px');
    await press('Venue setting');
    expect(bridge.store.get('display_config')).toEqual({ kind: 'pickup' });
    await press('Pickup board');
    expect(document.documentElement.style.getPropertyValue('--font-scale')).toBe('22.5px');
  });

  it('reads a choice kept from before and shows the kind switched off', async () => {
    start({ display_config: { kind: 'order', terminalId: 't1', theme: 'dark' } });
    shown = await mount(<RoleDisplayScreen />);
    await settleUntil(() => text().includes('A manager can enable it on the master under Settings → Displays.'), 'the switched-off display');
    expect(text()).not.toContain('What should this screen show?');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
  });
});
