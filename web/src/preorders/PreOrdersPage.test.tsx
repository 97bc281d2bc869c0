// The pre-orders page against a stand-in bridge: the module's switch is read with the list, and
// read again with it on a change of the settings; a pre-order opened is read whole.
import { act } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, expect, it } from 'vitest';

import { deliver } from '../events';
import { translate } from '../i18n/i18n';
import type { PreOrderRow, PreOrderView } from '../generated/records';
import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { giveBoxesHeight } from '../testing/boxes';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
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
const row: PreOrderRow = {
  preOrderId: 'p1', number: 1, customerName: 'Guest Rosa', pickupAt: pickup, totalMinor: 2400, heldMinor: 0, status: 'open',
  firstLines: [{ qty: 2, name: 'Cake' }], lineCount: 1,
};
const whole: PreOrderView = {
  preOrderId: 'p1', number: 1, fields: { customerName: 'Guest Rosa', pickupAt: pickup, note: 'Candles on top' },
  lines: [{ brand: 'main', catalogItemId: 'cake', name: 'Cake', qty: 2, unitPriceMinor: 1200, modifiers: [], lineTotalMinor: 2400, note: 'no nuts' }],
  totalMinor: 2400, heldMinor: 0, status: 'open', deposits: [], createdByStaffId: 'st1', createdAt: pickup, updatedAt: pickup,
};
const event = (type: string, seq: number) =>
  deliver('corvanto://event', { epoch: 1, seq, eventId: `e${seq}`, commandId: `c${seq}`, v: 1, businessDate: '2026-03-14', createdAt: '2026-03-14T12:00:00Z', type, payload: {} });
const venue = (enabled: () => boolean) => ({
  get_permissions: () => ['preorders.read', 'preorders.write'],
  get_device_profile: () => ({ role: 'master', deviceId: null }),
  read_settings: ({ keys }: Record<string, unknown>) => Object.fromEntries((keys as string[]).map((key) => [key, key === 'preorders.enabled' ? enabled() : null])),
  get_register: () => null,
});

it('shows the module off until a change of the settings turns it on, then its rows', async () => {
  let on = false;
  installStandIn({ ...venue(() => on), pre_order_rows: () => [row] });
  staffState.login({ id: 'st1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  view = await mount(<MemoryRouter><PreOrdersPage /></MemoryRouter>);
  await settleUntil(() => text().includes(translate('corvanto.preorders.module_off')), 'the module off');
  expect(text()).not.toContain('Guest Rosa');
  on = true;
  await act(async () => event('config.updated', 2));
  await settleUntil(() => text().includes('Guest Rosa'), 'the rows');
  expect(text()).not.toContain(translate('corvanto.preorders.module_off'));
});

// The list's rows carry no line notes, deposits or notes: the dialog shows them from the whole read,
// and from a new one as the list reads again on a change (here a deposit taken while it is open).
it('opens a pre-order read whole, and shows it read again as the list reads again', async () => {
  let held = 0;
  const bridge = installStandIn({
    ...venue(() => true),
    pre_order_rows: () => [{ ...row, heldMinor: held }],
    pre_order_get: ({ preOrderId }) => (preOrderId === 'p1' ? { ...whole, heldMinor: held } : null),
  });
  staffState.login({ id: 'st1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  view = await mount(<MemoryRouter><PreOrdersPage /></MemoryRouter>);
  await settleUntil(() => text().includes('Guest Rosa'), 'the rows');
  expect(bridge.callsOf('pre_order_get')).toEqual([]);
  const page = () => document.body.textContent ?? '';
  const returning = translate('corvanto.preorders.return_deposit');

  await act(async () => view!.container.querySelector<HTMLButtonElement>('.pre-row__main')!.click());
  await settleUntil(() => page().includes('no nuts'), 'the opened pre-order');
  expect(page()).toContain('Candles on top');
  expect(page()).not.toContain(returning);
  expect(bridge.callsOf('pre_order_get')).toEqual([{ preOrderId: 'p1' }]);

  held = 1000;
  await act(async () => event('pre_order.deposit_taken', 3));
  await settleUntil(() => page().includes(returning), 'the deposit shown in the open dialog');
  expect(bridge.callsOf('pre_orders_list')).toEqual([]);
});

it('opens nothing when the whole read fails', async () => {
  installStandIn({
    ...venue(() => true),
    pre_order_rows: () => [row],
    pre_order_get: () => {
      throw { kind: 'internal', message: 'disk I/O error' };
    },
  });
  staffState.login({ id: 'st1', name: 'Ana', role: 'owner', active: true, hasPin: true });
  view = await mount(<MemoryRouter><PreOrdersPage /></MemoryRouter>);
  await settleUntil(() => text().includes('Guest Rosa'), 'the rows');
  await act(async () => view!.container.querySelector<HTMLButtonElement>('.pre-row__main')!.click());
  await settle();
  expect(document.querySelector('[role="dialog"]')).toBeNull();
  expect(text()).toContain('Guest Rosa');
});
