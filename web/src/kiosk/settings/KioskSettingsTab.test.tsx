// The kiosk settings tab against a stand-in bridge: the draft saves through the settings frame's
// section in one write as the person signed in, problems hold the save, a hidden category takes
// its rows with it, and the code card says why a code was refused.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../../ipc';
import { MENU_DOC } from '../fixtures';
import { staffState } from '../../staff/state';
import { installStandIn, type StandIn } from '../../testing/bridge';
import { mount, settleUntil, type Mounted } from '../../testing/dom';
import { resetSectionStore, sectionStore } from '../../ui/settings-sections';
import { KioskSettingsTab } from './KioskSettingsTab';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  resetSectionStore();
  setTransport(undefined);
});

const text = () => view?.container.textContent ?? '';
const button = (name: string) => [...(view?.container.querySelectorAll('button') ?? [])].find((b) => b.textContent === name);
const field = (label: string) => {
  const l = [...(view?.container.querySelectorAll('label') ?? [])].find((x) => x.textContent === label);
  return ((l?.htmlFor ? document.getElementById(l.htmlFor) : l?.querySelector('input')) as HTMLInputElement | null) ?? null;
};
async function type(input: HTMLInputElement, value: string) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function venue(read: Record<string, unknown>, code: (payload: Record<string, unknown>) => unknown = () => []): StandIn {
  const bridge = installStandIn({
    read_settings: ({ keys }) => Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => [key, read[String(key)] ?? null])),
    get_venue_config: () => null,
    get_venue_configs: ({ keys }) => (Array.isArray(keys) ? keys.map(() => null) : []),
    get_catalog: () => JSON.stringify(MENU_DOC),
    list_paired_devices: () => [],
    connected_devices: () => [],
    get_kiosk_maintenance_latest: () => [],
    set_venue_config_as: () => [],
    set_kiosk_maintenance_code: code,
  });
  staffState.login({ id: 's1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  return bridge;
}

describe('the kiosk settings tab', () => {
  it('saves the draft in one write as the person signed in, once its problems are mended', async () => {
    const bridge = venue({ 'kiosk.enabled': true, 'kiosk.maxOpenUnpaid': 7, 'kiosk.idleSeconds': 90 });
    view = await mount(<KioskSettingsTab onOpen={() => undefined} />);
    await settleUntil(() => field('Unpaid orders per kiosk') !== null, 'the tab');
    expect(field('Unpaid orders per kiosk')!.value).toBe('7');
    await act(async () => button('Look')!.click());
    await type(field('Clear an abandoned basket after (seconds)')!, '15');
    await settleUntil(() => sectionStore.get().status.kiosk?.problems.length === 1, 'the idle problem');
    expect(sectionStore.get().status.kiosk!.problems).toEqual(['the idle time must be a whole number of seconds from 20 to 900']);
    await type(field('Clear an abandoned basket after (seconds)')!, '45');
    await settleUntil(() => sectionStore.get().status.kiosk?.problems.length === 0, 'no problem');
    expect(sectionStore.get().status.kiosk!.dirty).toBe(true);
    await act(async () => sectionStore.handlers('kiosk')!.submit());
    const writes = bridge.callsOf('set_venue_config_as');
    expect(writes).toHaveLength(1);
    expect(writes[0]!.actorStaffId).toBe('s1');
    const entries = Object.fromEntries(writes[0]!.entries as [string, string][]);
    expect(entries).toMatchObject({ 'kiosk.maxOpenUnpaid': '7', 'kiosk.idleSeconds': '45', 'kiosk.payment': 'counter' });
    await settleUntil(() => sectionStore.get().status.kiosk?.dirty === false, 'the saved draft');
  });

  it('ticks and disables the rows below a hidden category', async () => {
    venue({ 'kiosk.enabled': true });
    view = await mount(<KioskSettingsTab onOpen={() => undefined} />);
    await settleUntil(() => button('Menu') !== undefined, 'the tab');
    await act(async () => button('Menu')!.click());
    expect(field('Sides')!.disabled).toBe(false);
    await act(async () => field('Food')!.click());
    expect(field('Sides')!.checked).toBe(true);
    expect(field('Sides')!.disabled).toBe(true);
    expect(text()).toContain('Hidden with the category above');
  });

  it('picks items with the finder, and says when the hiding keeps a pick off the kiosk', async () => {
    const bridge = venue({ 'kiosk.enabled': true, 'kiosk.featured': ['main/fries', 'main/left'] });
    view = await mount(<KioskSettingsTab onOpen={() => undefined} />);
    await settleUntil(() => button('Menu') !== undefined, 'the tab');
    await act(async () => button('Menu')!.click());
    const picks = () => [...view!.container.querySelectorAll('[aria-label="Our picks"] li')].map((li) => li.textContent ?? '');
    expect(picks().map((p) => p.split('Move up')[0])).toEqual(['Fries', 'No longer in the catalog']);
    await act(async () => field('Food')!.click());
    expect(picks()[0]).toContain('Hidden at the kiosk, so not shown');
    const finder = view.container.querySelector<HTMLInputElement>('[aria-label="Our picks"] input[type="search"]')!;
    await type(finder, 'e');
    const offered = [...view.container.querySelectorAll('[aria-label="Our picks"] .kiosk-finder button')].map((b) => b.textContent);
    // Burger and Fries sit under the hidden Food, so only Water and Cake are found.
    expect(offered).toEqual(['Water', 'Cake']);
    await act(async () => (view!.container.querySelector('[aria-label="Our picks"] .kiosk-finder button') as HTMLButtonElement).click());
    expect(finder.value).toBe('');
    await act(async () => sectionStore.handlers('kiosk')!.submit());
    const entries = Object.fromEntries(bridge.callsOf('set_venue_config_as')[0]!.entries as [string, string][]);
    expect(JSON.parse(entries['kiosk.featured']!)).toEqual(['main/fries', 'main/left', 'main/water']);
    expect(JSON.parse(entries['kiosk.hidden']!)).toEqual({ categories: ['main/food'], items: [] });
  });

  it('holds the save while a new collection has no name or item, and writes it once it has both', async () => {
    const bridge = venue({ 'kiosk.enabled': true });
    view = await mount(<KioskSettingsTab onOpen={() => undefined} />);
    await settleUntil(() => button('Menu') !== undefined, 'the tab');
    await act(async () => button('Menu')!.click());
    await act(async () => button('Add a collection')!.click());
    expect(text()).toContain('New collection');
    await settleUntil(() => sectionStore.get().status.kiosk?.problems.length === 1, 'the collections problem');
    await type(field('Name (English)')!, 'Lunch');
    const finder = view.container.querySelector<HTMLInputElement>('.kiosk-collection input[type="search"]')!;
    await type(finder, 'burg');
    await act(async () => (view!.container.querySelector('.kiosk-collection .kiosk-finder button') as HTMLButtonElement).click());
    await settleUntil(() => sectionStore.get().status.kiosk?.problems.length === 0, 'no problem');
    await act(async () => sectionStore.handlers('kiosk')!.submit());
    const entries = Object.fromEntries(bridge.callsOf('set_venue_config_as')[0]!.entries as [string, string][]);
    expect(JSON.parse(entries['kiosk.collections']!)).toEqual([{ id: expect.stringMatching(/^[a-z0-9]{9}$/), title: { en: 'Lunch' }, items: ['main/burger'] }]);
  });

  it('says a code that is a colleague’s PIN is refused, and saves a good one', async () => {
    let answer: unknown = { kind: 'rejected', rejection: { code: 'INVARIANT', message: 'pin', reason: 'maintenance_code_is_a_pin' } };
    const bridge = venue({ 'kiosk.enabled': true }, () => {
      if (answer !== null) throw answer;
      return [];
    });
    view = await mount(<KioskSettingsTab onOpen={() => undefined} />);
    await settleUntil(() => button('Kiosks') !== undefined, 'the tab');
    await act(async () => button('Kiosks')!.click());
    expect(text()).toContain('No code is set');
    await type(field('Code')!, '12345');
    await type(field('The code again')!, '12345');
    expect(text()).toContain('A code is 6 to 8 digits.');
    expect(button('Save code')!.disabled).toBe(true);
    await type(field('Code')!, '246810');
    await type(field('The code again')!, '246810');
    await act(async () => button('Save code')!.click());
    await settleUntil(() => text().includes('That is a colleague’s PIN.') || text().includes("That is a colleague's PIN."), 'the refusal');
    answer = null;
    await type(field('Code')!, '135790');
    await type(field('The code again')!, '135790');
    await act(async () => button('Save code')!.click());
    await settleUntil(() => text().includes('The code is saved.'), 'the saved code');
    expect(bridge.callsOf('set_kiosk_maintenance_code').map((c) => [c.actorStaffId, c.code])).toEqual([['s1', '246810'], ['s1', '135790']]);
    expect(text()).toContain('A code is set');
  });
});
