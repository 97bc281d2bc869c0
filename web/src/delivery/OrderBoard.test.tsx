import { act } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { resetIntakeBoard, updateIntakeBoard, type IntakeBoard } from '../intake/board';
import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn, type Handler } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { externalOrderRow } from '../testing/external-order';
import { DeliveryPage } from './DeliveryPage';
import { OrderBoard } from './OrderBoard';
import * as lanes from './lanes';

// A card works out its state from its row each time it is drawn: the rows these calls name are
// the cards drawn. A spy on the export, not a module mock: the files of a worker share their
// modules, and a mock cannot reach a module an earlier file already loaded.
const cardState = vi.spyOn(lanes, 'cardState');
const cardsDrawn = () => [...new Set(cardState.mock.calls.map(([row]) => (row as { id?: string }).id))].sort();

// Ready for 20 minutes, and nobody came for it.
const readyPickup = externalOrderRow({
  status: 'accepted', lastSyncedState: 'ready', localOrderId: 'o1', orderType: 'take_away', stateHistory: [{ state: 'ready', at: '2026-03-14T10:40:00Z' }],
});

const BRIDGE = { 'intake.bridge': { baseUrl: 'https://bridge.test' } };

function standIn(handlers: Record<string, Handler>, permissions: string[] = []) {
  installStandIn({
    list_external_orders: () => [readyPickup], read_settings: () => BRIDGE,
    get_staff: () => [], list_paired_devices: () => [], get_permissions: () => permissions, get_kds_tickets: () => [],
    ...handlers,
  });
  staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
}

const text = () => document.body.textContent ?? '';
const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === name);

describe('the board', () => {
  afterEach(() => {
    staffState.logout();
    resetIntakeBoard();
    setTransport(undefined);
    vi.useRealTimers();
  });

  it.each([
    [15, 'Ready for over 15 min and nobody came.'],
    [-5, null],
    [null, null],
  ])('counts a pickup not collected after the venue’s "intake.notCollectedAfterMinutes" (%s), else after 60', async (minutes, hint) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(Date.parse('2026-03-14T11:00:00Z'));
    standIn({ read_settings: () => ({ ...BRIDGE, ...(minutes === null ? {} : { 'intake.notCollectedAfterMinutes': minutes }) }) });
    const view = await mount(<MemoryRouter><OrderBoard master /></MemoryRouter>);
    await settle();
    expect(text()).toContain('Wolt #A1');
    if (hint) expect(text()).toContain(hint);
    else expect(text()).not.toContain('nobody came');
    await view.unmount();
  });

  it.each<[string, boolean | null, boolean]>([
    ['wolt', null, true],
    ['glovo', null, false],
    ['glovo', true, true],
    ['wolt', false, false],
  ])('offers Collected on a %s pickup whose listing says %s of the handover only where it is the venue’s', async (platform, reported, offered) => {
    standIn({ list_external_orders: () => [{ ...readyPickup, platform }] });
    if (reported !== null) {
      const listing = { platform, venueType: 'restaurant', enabled: true, capabilities: { canReject: true, canCancelAfterAccept: false, pickupHandoverIsOurs: reported } };
      updateIntakeBoard(() => ({ listings: { v: { platforms: [listing], fetchedAt: '2026-03-14T10:00:00Z' } } } as unknown as Partial<IntakeBoard>));
    }
    const view = await mount(<MemoryRouter><OrderBoard master /></MemoryRouter>);
    await settle();
    expect(text()).toContain('#A1');
    expect(button('Collected') !== undefined).toBe(offered);
    await view.unmount();
  });

  it.each([
    ['one order\'s change redraws its card only', 'Bea', ['e2']],
    ['a read that changes nothing redraws no card', 'Ann', []],
  ])('%s, the kitchen read again beside it', async (_, name, redrawn) => {
    const ids = ['e1', 'e2', 'e3'];
    let rows = ids.map((id, n) => externalOrderRow({ id, displayCode: `A${n + 1}`, customerName: 'Ann', localOrderId: `o${n + 1}`, status: 'accepted', lastSyncedState: 'in_preparation' }));
    const ticket = { id: 't1', orderId: 'o1', station: 'hot', items: [] };
    // Every read is parsed afresh, rows and tickets alike.
    standIn({ list_external_orders: () => structuredClone(rows), get_kds_tickets: () => [structuredClone(ticket)] });
    const view = await mount(<MemoryRouter><OrderBoard master /></MemoryRouter>);
    await settle();
    expect(text()).toContain('Wolt #A3');
    rows = rows.map((row) => (row.id === 'e2' ? { ...row, customerName: name } : row));
    cardState.mockClear();
    try {
      await act(async () => deliver('corvanto://event', { eventId: 'x1', type: 'external_order.status_synced', payload: {} }));
      await settle();
      expect(cardsDrawn()).toEqual(redrawn);
      expect(text()).toContain(name);
    } finally {
      await view.unmount();
    }
  });

  it('says a failed read of its rows is no empty inbox, and reads them again on Retry', async () => {
    let fail = true;
    standIn({ list_external_orders: () => {
      if (fail) throw { kind: 'internal', message: 'database is locked' };
      return [readyPickup];
    } });
    const view = await mount(<MemoryRouter><OrderBoard master /></MemoryRouter>);
    await settle();
    const alert = document.querySelector('[role="alert"]');
    expect(alert?.textContent).toContain('The order list could not be read, so this board may be missing orders. This is not an empty inbox.');
    expect(text()).not.toContain('Wolt #A1');
    fail = false;
    await act(async () => button('Retry')!.click());
    await settle();
    expect(text()).not.toContain('could not be read');
    expect(text()).toContain('Wolt #A1');
    await view.unmount();
  });

  it('names each station of a cooking card’s kitchen progress as the venue named it', async () => {
    const cooking = externalOrderRow({ status: 'accepted', lastSyncedState: 'in_preparation', localOrderId: 'o1' });
    const ticket = (id: string, station: string) => ({ id, orderId: 'o1', station, status: 'open', items: [{ name: 'Soup', qty: 1, kitchenState: 'in_progress' }] });
    standIn({
      list_external_orders: () => [cooking], get_kds_tickets: () => [ticket('t1', 'hot'), ticket('t2', 'bar')],
      read_settings: () => ({ ...BRIDGE, stations: [{ id: 'hot', name: ' Hot line ' }, { id: 'bar', name: '' }] }),
    });
    const view = await mount(<MemoryRouter><OrderBoard master /></MemoryRouter>);
    await settle();
    expect(text()).toContain('Hot line: 1× Soup Cooking');
    expect(text()).toContain('bar: 1× Soup Cooking');
    await view.unmount();
  });

  const bad = (orderId?: string) => ({ source: 'event' as const, issues: [], ...(orderId ? { orderId } : {}) });
  it.each<[string, IntakeBoard['unreadable'], string | null]>([
    ['one order however many of its events failed', { v: [bad('x1'), bad('x1')] }, '1 order could not be read and is not on this board.'],
    ['each venue’s orders and every nameless one', { v: [bad('x1'), bad()], w: [bad('x1'), bad()] }, '4 orders could not be read and are not on this board.'],
    ['nothing for an order that has since arrived readable', { v: [bad(readyPickup.id)] }, null],
    ['nothing when every order read', { v: [] }, null],
  ])('counts the bridge’s unreadable orders: %s', async (_, unreadable, expected) => {
    standIn({});
    updateIntakeBoard(() => ({ unreadable }));
    const view = await mount(<MemoryRouter><OrderBoard master /></MemoryRouter>);
    await settle();
    expect(text()).toContain('Wolt #A1');
    if (expected) expect(text()).toContain(expected);
    else expect(text()).not.toContain('could not be read');
    await view.unmount();
  });
});

function SettingsStandIn() {
  const state: unknown = useLocation().state;
  return <p>settings page {JSON.stringify(state)}</p>;
}

describe('the Online orders page', () => {
  afterEach(() => {
    staffState.logout();
    setTransport(undefined);
  });

  it.each([
    [['intake.write'], true],
    [['order.write', 'intake.read'], false],
  ])('links to its settings tab for staff holding %j', async (permissions, shown) => {
    standIn({}, permissions);
    const view = await mount(
      <MemoryRouter initialEntries={['/delivery']}>
        <Routes>
          <Route path="/delivery" element={<DeliveryPage />} />
          <Route path="/settings" element={<SettingsStandIn />} />
        </Routes>
      </MemoryRouter>,
    );
    await settle();
    expect(text()).toContain('Wolt #A1');
    const link = button('Online orders settings');
    expect(link !== undefined).toBe(shown);
    if (link) {
      await act(async () => link.click());
      expect(text()).toContain('settings page {"tab":"delivery"}');
    }
    await view.unmount();
  });
});
