// The stock pages against a stand-in bridge whose stock read is held: each draws what the read
// answers in the commit the answer makes, not in a render one effect later.
import { act, Profiler, useLayoutEffect } from 'react';
import { MemoryRouter, Route, Routes, useNavigate, type NavigateFunction } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import type { StockMovementView, StockUnitView } from '../generated/records';
import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { giveBoxesHeight } from '../testing/boxes';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { unit } from '../testing/stock';
import { ShelfPage } from './ShelfPage';
import { UnitPage } from './UnitPage';

let view: Mounted | undefined;
// The shelf's table draws the rows in its box's view.
giveBoxesHeight('stock-scroller');
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
});

const text = () => view?.container.textContent ?? '';
const flour = unit({ id: 'unit:flour', name: 'Flour' });

describe('the stock pages draw their answer at once', () => {
  it.each([
    ['the shelf', '/inventory', 'Flour'],
    ['a unit’s page', '/inventory/unit:flour', 'Flour'],
  ])('%s', async (_page, path, shown) => {
    let answer: (units: StockUnitView[]) => void = () => undefined;
    const held = new Promise<StockUnitView[]>((resolve) => (answer = resolve));
    installStandIn({
      get_permissions: () => ['inventory.read', 'inventory.write'],
      get_device_profile: () => ({ role: 'master', deviceId: null }),
      read_settings: ({ keys }) => Object.fromEntries((keys as string[]).map((key) => [key, key === 'inventory.enabled' ? true : null])),
      inventory_stock: () => held,
      get_catalog: () => null,
      get_business_date: () => '2026-12-19',
      inventory_movements: () => [],
      inventory_sales: () => [],
      inventory_reservations: () => [],
    });
    staffState.login({ id: 'st1', name: 'Ana', role: 'owner', active: true, hasPin: true });
    const commits: boolean[] = [];
    view = await mount(
      <MemoryRouter initialEntries={[path]}>
        <Profiler id="page" onRender={() => commits.push(text().includes(shown))}>
          <Routes>
            <Route path="/inventory" element={<ShelfPage />} />
            <Route path="/inventory/:unitId" element={<UnitPage />} />
          </Routes>
        </Profiler>
      </MemoryRouter>,
    );
    await settleUntil(() => commits.length > 0, 'the page mounted');
    commits.length = 0;
    await act(async () => answer([flour]));
    await settleUntil(() => text().includes(shown), 'the answer drawn');
    expect(commits[0]).toBe(true);
  });
});

describe('a unit’s page opened from another’s', () => {
  it('shows none of the other unit’s ledger while its own read is out', async () => {
    const sugar = unit({ id: 'unit:sugar', name: 'Sugar' });
    const received = (stockUnitId: string, reference: string): StockMovementView => ({
      id: `m-${stockUnitId}`, stockUnitId, kind: 'receive', deltaMilli: 5000, countedMilli: null, heldMilli: null, packMilli: null, makeId: null, reason: null,
      note: null, reference, lot: null, expiresAt: null, unitCostMinor: null, receiveId: null, reversed: false, staffId: 'st1', createdAt: '2026-12-18T10:00:00Z',
    });
    let sugarMoves: (moves: StockMovementView[]) => void = () => undefined;
    installStandIn({
      get_permissions: () => ['inventory.read'],
      get_device_profile: () => ({ role: 'master', deviceId: null }),
      read_settings: ({ keys }) => Object.fromEntries((keys as string[]).map((key) => [key, key === 'inventory.enabled' ? true : null])),
      inventory_stock: () => [flour, sugar],
      get_catalog: () => null,
      get_business_date: () => '2026-12-19',
      inventory_movements: ({ stockUnitId }) => (stockUnitId === flour.id ? [received(flour.id, 'DN-FLOUR')] : new Promise((resolve) => (sugarMoves = resolve))),
      inventory_sales: () => [],
      inventory_reservations: () => [],
    });
    staffState.login({ id: 'st1', name: 'Ana', role: 'owner', active: true, hasPin: true });
    let go: NavigateFunction = () => undefined;
    const Steer = () => {
      go = useNavigate();
      return null;
    };
    view = await mount(
      <MemoryRouter initialEntries={['/inventory/unit:flour']}>
        <Steer />
        <Routes><Route path="/inventory/:unitId" element={<UnitPage />} /></Routes>
      </MemoryRouter>,
    );
    await settleUntil(() => text().includes('DN-FLOUR'), 'the flour’s ledger');
    await act(async () => go('/inventory/unit:sugar'));
    expect(text()).not.toContain('DN-FLOUR');
    await act(async () => sugarMoves([received(sugar.id, 'DN-SUGAR')]));
    await settleUntil(() => text().includes('DN-SUGAR'), 'the sugar’s ledger');
  });
});

describe('the stock pages ask their reads in their first render', () => {
  // Asked from the loader's effect, the reads wait for the route's commit and its effects too.
  it.each([
    ['the shelf', '/inventory', ['inventory_stock']],
    ['a unit’s page', '/inventory/unit:flour', ['inventory_stock', 'inventory_movements', 'inventory_sales']],
  ])('%s', async (_page, path, reads) => {
    const bridge = installStandIn({
      get_permissions: () => ['inventory.read'],
      get_device_profile: () => ({ role: 'master', deviceId: null }),
      read_settings: ({ keys }) => Object.fromEntries((keys as string[]).map((key) => [key, key === 'inventory.enabled' ? true : null])),
      inventory_stock: () => [flour],
      get_catalog: () => null,
      get_business_date: () => '2026-12-19',
      inventory_movements: () => [],
      inventory_sales: () => [],
      inventory_reservations: () => [],
    });
    staffState.login({ id: 'st1', name: 'Ana', role: 'owner', active: true, hasPin: true });
    let atCommit: string[] | null = null;
    const Commit = () => {
      useLayoutEffect(() => void (atCommit ??= bridge.calls.map((c) => c.cmd)), []);
      return null;
    };
    view = await mount(
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/inventory" element={<><ShelfPage /><Commit /></>} />
          <Route path="/inventory/:unitId" element={<><UnitPage /><Commit /></>} />
        </Routes>
      </MemoryRouter>,
    );
    expect(atCommit).toEqual(expect.arrayContaining(reads));
    await settleUntil(() => text().includes('Flour'), 'the page drawn');
    // The read begun in the render is the one the page draws, not one asked again beside it.
    expect(bridge.callsOf('inventory_stock')).toHaveLength(1);
  });
});
