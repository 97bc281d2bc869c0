import { act } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../../ipc';
import { staffState } from '../../staff/state';
import { installStandIn } from '../../testing/bridge';
import { mount, settle, settleUntil } from '../../testing/dom';
import { sectionStore } from '../../ui/settings-sections';
import { DeliveryTab } from './DeliveryTab';

afterEach(() => setTransport(undefined));

const OFFER = 'Sell on the delivery platforms, from this terminal';
const POINT = 'Customers who never walk past.';
const MASTER_ONLY = "Connecting happens on the venue's master — that is where the credential lives.";
const RUNS_THERE = "The ordering service connection runs on the venue's master; this page edits the venue's settings, which apply there.";
const WINDOW = 'Count an acceptance window of';
const NOT_COLLECTED = 'Offer Not collected on a pickup order after';
const running = { 'intake.enabled': true, 'intake.bridge': { baseUrl: 'https://bridge.example.com' }, 'intake.venueMap': [{ bridgeVenueId: 'v1', brands: ['b'], fallbackBrand: 'b' }] };

describe('the Online orders tab on a device that is not the master', () => {
  it.each([
    ['offers online orders, with what they do, while they are off', {}, false, [OFFER, POINT, MASTER_ONLY], [RUNS_THERE]],
    ['says where the running connection lives', running, true, [RUNS_THERE, MASTER_ONLY], [OFFER, POINT]],
  ] as const)('%s, and offers no control', async (_, settings, enrolled, shown, hidden) => {
    installStandIn({ read_settings: () => settings, secret_is_set: () => enrolled });
    const view = await mount(<DeliveryTab master={false} />);
    await settleUntil(() => view.container.textContent?.includes(MASTER_ONLY) === true, 'the tab');
    const text = view.container.textContent ?? '';
    for (const line of shown) expect(text).toContain(line);
    for (const line of hidden) expect(text).not.toContain(line);
    expect(view.container.querySelectorAll('button, input, select')).toHaveLength(0);
    await view.unmount();
  });
});

describe('the running tab', () => {
  it.each([
    ['opens on the sub-tab a caller names', { tab: 'delivery', sub: 'receiving' }, 'Receiving'],
    ['opens on Platforms otherwise', { tab: 'delivery', sub: 'elsewhere' }, 'Platforms'],
  ])('%s', async (_, state, chosen) => {
    installStandIn({ read_settings: () => running, secret_is_set: () => true, get_permissions: () => ['intake.write'] });
    const view = await mount(<MemoryRouter initialEntries={[{ pathname: '/settings', state }]}><DeliveryTab master /></MemoryRouter>);
    await settleUntil(() => view.container.querySelector('[role="tab"]') !== null, 'the sub-tabs');
    expect(view.container.querySelector('[role="tab"][aria-selected="true"]')?.textContent).toBe(chosen);
    await view.unmount();
  });
});

describe('a save on the running tab', () => {
  it('keeps what was changed while the saved settings were read back, and shows the rest as stored', async () => {
    const stored: Record<string, unknown> = { ...running, 'intake.acceptWindowMinutes': 8, 'intake.notCollectedAfterMinutes': 60 };
    let saved = false;
    let readBack: (() => void) | null = null;
    installStandIn({
      // The first read opens the tab; the one after the save waits until the test lets it answer.
      read_settings: () => (saved ? new Promise((done) => { readBack = () => done({ ...stored }); }) : { ...stored }),
      secret_is_set: () => true,
      get_permissions: () => ['intake.write'],
      set_venue_config_as: ({ entries }) => {
        for (const [key, value] of entries as [string, string][]) stored[key] = key === 'intake.acceptWindowMinutes' ? 8 : JSON.parse(value);
        saved = true;
        return [];
      },
    });
    staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
    const view = await mount(<MemoryRouter initialEntries={[{ pathname: '/settings', state: { tab: 'delivery', sub: 'receiving' } }]}><DeliveryTab master /></MemoryRouter>);
    const field = (label: string) => view.container.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
    const type = async (label: string, text: string) => {
      await act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field(label), text);
        field(label).dispatchEvent(new Event('input', { bubbles: true }));
      });
    };
    await settleUntil(() => field(WINDOW) !== null, 'the receiving settings');
    await type(WINDOW, '-3');
    await act(async () => sectionStore.handlers('delivery')!.submit());
    await settleUntil(() => readBack !== null, 'the read-back');
    await type(NOT_COLLECTED, '25');
    await act(async () => readBack!());
    await settle();
    // The window settled as stored (a negative one is 8); the handover typed meanwhile is still there, to be saved.
    expect([field(WINDOW).value, field(NOT_COLLECTED).value]).toEqual(['8', '25']);
    expect(sectionStore.get().status.delivery?.dirty).toBe(true);
    staffState.logout();
    await view.unmount();
  });
});
