// The pre-orders page against a stand-in bridge: the module's switch is read with the list, and
// read again with it on a change of the settings.
import { act } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, expect, it } from 'vitest';

import { deliver } from '../events';
import { translate } from '../i18n/i18n';
import type { PreOrderView } from '../generated/records';
import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { giveBoxesHeight } from '../testing/boxes';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { PreOrdersPage } from './PreOrdersPage';

let view: Mounted | undefined;
giveBoxesHeight('pre-list');
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
});

const text = () => view?.container.textContent ?? '';
const pickup = new Date(Date.now() + 86_400_000).toISOString();
const pre: PreOrderView = {
  preOrderId: 'p1', number: 1, fields: { customerName: 'Guest Rosa', pickupAt: pickup }, lines: [], totalMinor: 2400, heldMinor: 0,
  status: 'open', deposits: [], createdByStaffId: 'st1', createdAt: pickup, updatedAt: pickup,
};

it('shows the module off until a change of the settings turns it on, then its rows', async () => {
  let on = false;
  installStandIn({
    get_permissions: () => ['preorders.read', 'preorders.write'],
    get_device_profile: () => ({ role: 'master', deviceId: null }),
    read_settings: ({ keys }) => Object.fromEntries((keys as string[]).map((key) => [key, key === 'preorders.enabled' ? on : null])),
    get_register: () => null,
    pre_orders_list: () => [pre],
  });
  staffState.login({ id: 'st1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  view = await mount(<MemoryRouter><PreOrdersPage /></MemoryRouter>);
  await settleUntil(() => text().includes(translate('corvanto.preorders.module_off')), 'the module off');
  expect(text()).not.toContain('Guest Rosa');
  on = true;
  await act(async () => deliver('corvanto://event', { epoch: 1, seq: 2, eventId: 'e2', commandId: 'c2', v: 1, businessDate: '2026-03-14', createdAt: '2026-03-14T12:00:00Z', type: 'config.updated', payload: {} }));
  await settleUntil(() => text().includes('Guest Rosa'), 'the rows');
  expect(text()).not.toContain(translate('corvanto.preorders.module_off'));
});
