import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../../ipc';
import { installStandIn } from '../../testing/bridge';
import { mount, settleUntil } from '../../testing/dom';
import { DeliveryTab } from './DeliveryTab';

afterEach(() => setTransport(undefined));

const OFFER = 'Sell on the delivery platforms, from this terminal';
const POINT = 'Customers who never walk past.';
const MASTER_ONLY = "Connecting happens on the venue's master — that is where the credential lives.";
const RUNS_THERE = "The ordering service connection runs on the venue's master; this page edits the venue's settings, which apply there.";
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
