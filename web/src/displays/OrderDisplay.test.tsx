import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import type { OrderView } from '../generated/records';
import { setTransport } from '../ipc';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount } from '../testing/dom';
import { OrderDisplayBody } from '../guest-screens/OrderDisplayBody';
import { OrderDisplayScreen, SHOWING_REPEAT_MS } from './OrderDisplayScreen';
import { readOrderDisplay, type OrderDisplayConfig } from './settings';
import { THANKS_MS } from './state';

const config = (over: Partial<OrderDisplayConfig> = {}) => ({ ...readOrderDisplay({ enabled: true }), ...over });
const line = (id: string, name: string, qty: number, total: number, over: Record<string, unknown> = {}) => ({
  id,
  name,
  qty,
  lineTotalMinor: total,
  status: 'pending',
  modifiers: [] as unknown[],
  ...over,
});
function order(id: string, over: Record<string, unknown> = {}): OrderView {
  return {
    id,
    status: 'open',
    orderType: 'dine_in',
    items: [line(`${id}-1`, 'Soup', 2, 2000)],
    charges: [],
    discounts: [],
    tenders: [],
    guestCount: null,
    parentOrderId: null,
    totalMinor: 2000,
    paidMinor: 0,
    ...over,
  } as unknown as OrderView;
}
const text = (el: Element) => (el.textContent ?? '').replace(/\s+/g, ' ').trim();

describe('OrderDisplayBody', () => {
  const draw = async (o: OrderView | null, c = config()) => {
    const view = await mount(<OrderDisplayBody order={o} venueName="Harbour Café" config={c} signature />);
    const shown = text(view.container);
    await view.unmount();
    return shown;
  };

  it('idle: the venue name once, and the signature', async () => {
    expect(await draw(null)).toBe('Harbour CaféPowered by Corvanto POS');
    expect(await draw(null, config({ idleText: 'Welcome' }))).toBe('Harbour CaféWelcomePowered by Corvanto POS');
  });

  it('ringing up: live lines with quantity and total, modifiers, charges, total, paid and due', async () => {
    const o = order('a', {
      items: [
        line('1', 'Burger', 1, 1650, {
          modifiers: [
            { id: 'm1', kind: 'add', name: 'Cheese' },
            { id: 'm2', kind: 'remove', name: 'Onion' },
          ],
        }),
        line('2', 'Wine', 2, 1800, { status: 'voided' }),
      ],
      charges: [
        { chargeId: 'svc', kind: 'charge', label: 'Service', basis: 'percent', percentBp: 1250, amountMinor: 206, removed: false },
        { chargeId: 'cov', kind: 'charge', label: 'Cover', basis: 'fixed_per_guest', unitAmountMinor: 100, amountMinor: 100, removed: false },
        { chargeId: 'hh', kind: 'discount', label: 'Happy hour', basis: 'fixed_per_order', amountMinor: 200, removed: false },
        { chargeId: 'gone', kind: 'charge', label: 'Removed fee', basis: 'fixed_per_order', amountMinor: 50, removed: true },
      ],
      totalMinor: 1756,
      paidMinor: 1000,
    });
    const view = await mount(<OrderDisplayBody order={o} venueName="V" config={config()} signature />);
    const rows = [...view.container.querySelectorAll('.display-order__line, .display-order__foot > *')].map(text);
    expect(rows).toEqual([
      '1× Burger$16.50+ CheeseNO Onion',
      'Service · 12.5% of subtotal$2.06',
      'Cover · $1.00 × 1 guest$1.00',
      '− Happy hour · per order−$2.00',
      'Total$17.56',
      'Paid$10.00',
      'To pay$7.56',
    ]);
    await view.rerender(<OrderDisplayBody order={o} venueName="V" config={config({ showModifiers: false })} signature />);
    expect(text(view.container.querySelector('.display-order__line') as Element)).toBe('1× Burger$16.50');
    await view.unmount();
  });

  it('greets a member above the lines: the first name, and the units in each unit word', async () => {
    const member = {
      firstName: 'Ana',
      programs: [
        { id: 'club', name: 'Bonus Club', units: 120, unit: 'points' as const, unitLabel: null },
        { id: 'card', name: 'Coffee Card', units: 1, unit: 'stamps' as const, unitLabel: null },
        { id: 'beans', name: 'Beans', units: 7, unit: 'points' as const, unitLabel: 'beans' },
      ],
    };
    const view = await mount(<OrderDisplayBody order={order('a')} venueName="V" config={config()} signature member={member} />);
    expect([...view.container.querySelectorAll('.display-member > *')].map(text)).toEqual([
      'Welcome back, Ana', 'Bonus Club 120 points', 'Coffee Card 1 stamp', 'Beans beans: 7',
    ]);
    await view.rerender(<OrderDisplayBody order={order('a')} venueName="V" config={config()} signature member={null} />);
    expect(view.container.querySelector('.display-member')).toBeNull();
    await view.unmount();
  });

  it("ringing up: the guest's rows add up to the total, discounts and comps taken off", async () => {
    // 10.00 soup less a 1.00 line discount, a comped 8.00 wine, an order discount of 10% of 9.00,
    // and 10% service on the 8.10 left.
    const o = order('a', {
      items: [line('1', 'Soup', 1, 1000), line('2', 'Wine', 1, 800, { status: 'comped' }), line('3', 'Tea', 1, 300, { status: 'voided' })],
      discounts: [
        { id: 'd1', orderItemId: '1', kind: 'amount', value: 100, amountMinor: 100, reason: 'Cold' },
        { id: 'd2', orderItemId: null, kind: 'percent', value: 1000, amountMinor: 90, reason: 'Regular guest' },
      ],
      charges: [{ chargeId: 'svc', kind: 'charge', label: 'Service', basis: 'percent', percentBp: 1000, amountMinor: 81, removed: false }],
      totalMinor: 891,
    });
    const view = await mount(<OrderDisplayBody order={o} venueName="V" config={config()} signature />);
    const rows = [...view.container.querySelectorAll('.display-order__row')].map(text);
    expect(rows).toEqual([
      '1× Soup$10.00',
      '− line (Cold)−$1.00',
      '1× Wine$8.00',
      '− Comped−$8.00',
      '− order 10% (Regular guest)−$0.90',
      'Service · 10% of subtotal$0.81',
      'Total$8.91',
    ]);
    const amountOf = (row: string) => {
      const [, sign, digits] = /(−?)\$(\d+\.\d\d)$/.exec(row)!;
      return (sign ? -1 : 1) * Math.round(Number(digits) * 100);
    };
    expect(rows.slice(0, -1).reduce((sum, row) => sum + amountOf(row), 0)).toBe(amountOf(rows[rows.length - 1]!));
    await view.unmount();
  });

  it('thank-you: the total and the change of all tenders', async () => {
    const closed = order('a', { status: 'closed', totalMinor: 1400, tenders: [{ changeMinor: 600 }, { changeMinor: 0 }] });
    expect(await draw(closed)).toBe('Thank you!$14.00Change $6.00');
    expect(await draw(order('a', { status: 'closed', totalMinor: 1400, tenders: [{ changeMinor: 0 }] }))).toBe('Thank you!$14.00');
  });
});

describe('OrderDisplayScreen', () => {
  let bridge: StandIn;
  let orders: Record<string, OrderView>;
  beforeEach(() => {
    vi.useFakeTimers();
    orders = { a: order('a'), b: order('b', { items: [line('b-1', 'Tea', 1, 300)] }) };
    bridge = installStandIn({
      get_display_focus: () => null,
      get_order: (args) => orders[String(args.orderId)] ?? null,
      get_venue_config: () => null,
      read_settings: () => ({ 'venue.name': 'Harbour Café' }),
      report_display_showing: () => null,
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    setTransport(undefined);
  });
  const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
  const focus = (orderId: string | null, deviceId = 'till-1') =>
    act(async () => {
      deliver('corvanto://display-focus', { deviceId, orderId });
      await vi.advanceTimersByTimeAsync(0);
    });
  const reports = () => bridge.callsOf('report_display_showing').map((r) => r.orderId);

  it('follows its own till only, and reports A, null, B, then B every 5 s', async () => {
    const view = await mount(<OrderDisplayScreen sourceId="till-1" config={config()} />);
    await flush();
    await focus('a');
    await focus('b', 'till-2');
    expect(text(view.container)).toContain('2× Soup');
    await focus('b');
    expect(text(view.container)).toContain('1× Tea');
    await act(() => vi.advanceTimersByTimeAsync(SHOWING_REPEAT_MS * 2));
    expect(reports()).toEqual([null, 'a', null, 'b', 'b', 'b']);
    expect(bridge.callsOf('report_display_showing')[1]).toEqual({ orderId: 'a', viewportW: window.innerWidth, viewportH: window.innerHeight });
    await view.unmount();
    expect(reports().slice(-1)).toEqual([null]);
  });

  it('shows the thank-you for 8 s, unless the till focuses another order first', async () => {
    const view = await mount(<OrderDisplayScreen sourceId="till-1" config={config()} />);
    await focus('a');
    orders.a = order('a', { status: 'closed', tenders: [{ changeMinor: 600 }] });
    await act(async () => {
      deliver('corvanto://event', { type: 'tender.applied', orderId: 'a' });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(text(view.container)).toContain('Thank you!');
    await act(() => vi.advanceTimersByTimeAsync(THANKS_MS - 1));
    expect(text(view.container)).toContain('Thank you!');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(text(view.container)).toBe('Harbour CaféPowered by Corvanto POS');

    await focus('a');
    expect(text(view.container)).toContain('Thank you!');
    await focus('b');
    await act(() => vi.advanceTimersByTimeAsync(THANKS_MS));
    expect(text(view.container)).toContain('1× Tea');
    await view.unmount();
  });

  it('shows a part of an even split as a share of the whole order, its lines listed once', async () => {
    const share = { source: 'share', status: 'no_kitchen' };
    orders.part = order('part', {
      parentOrderId: 'whole',
      items: [line('s1', 'Share of #201', 1, 250, share), line('s2', 'Share of #201', 1, 167, share)],
      totalMinor: 417,
    });
    orders.whole = order('whole', { status: 'split', orderNumber: 201, items: [line('w1', 'Soup', 1, 450), line('w2', 'Burger', 2, 1600)], totalMinor: 1250 });
    const part = (id: string, suffix: number, totalMinor: number, parentOrderId = 'whole') => ({ id, parentOrderId, orderNumberSuffix: suffix, totalMinor, status: 'open' });
    // The day's list holds the parts out of order, an undone earlier split and another order's part.
    bridge.answer({
      list_orders: () => [part('p3', 3, 416), part('part', 1, 417), { ...part('old', 1, 1250), status: 'unsplit' }, part('p2', 2, 417), part('x', 1, 99, 'other')],
    });
    const view = await mount(<OrderDisplayScreen sourceId="till-1" config={config()} />);
    await focus('part');
    await flush();
    const rows = [...view.container.querySelectorAll('.display-order__line')].map(text);
    expect(rows).toEqual(['Share of #201 · 1 of 3 · even split$4.171× Soup2× Burger']);
    await view.unmount();
  });

  it('greets a guest who joins while the order is shown, and follows the balance; another guest changes nothing', async () => {
    let memberships: unknown[] = [];
    orders.a = order('a', { customerId: 'c-ana', customerDisplayName: 'Ana Beridze' });
    bridge.answer({
      read_settings: () => ({ 'venue.name': 'Harbour Café', 'loyalty.enabled': true, 'customers.enabled': true }),
      loyalty_programs: () => [{ id: 'club', name: 'Bonus Club', unit: 'points' }],
      loyalty_memberships: () => memberships,
    });
    const view = await mount(<OrderDisplayScreen sourceId="till-1" config={config()} />);
    await focus('a');
    expect(view.container.querySelector('.display-member')).toBeNull();
    const loyalty = (type: string, customerId: string, available: number) =>
      act(async () => {
        memberships = [{ customerId: 'c-ana', programId: 'club', enrolledAt: '2026-12-31', balance: available, available }];
        deliver('corvanto://event', { type, orderId: null, payload: { customerId, programId: 'club' } });
        await vi.advanceTimersByTimeAsync(0);
      });
    await loyalty('loyalty.member_enrolled', 'c-ana', 0);
    expect([...view.container.querySelectorAll('.display-member > *')].map(text)).toEqual(['Welcome back, Ana', 'Bonus Club 0 points']);
    const reads = bridge.callsOf('loyalty_memberships').length;
    await loyalty('loyalty.adjusted', 'c-other', 5);
    expect(bridge.callsOf('loyalty_memberships').length).toBe(reads);
    await loyalty('loyalty.adjusted', 'c-ana', 5);
    expect(text(view.container)).toContain('Bonus Club 5 points');
    await view.unmount();
  });

  it('goes idle at once when the shown order is voided, and ignores a failed fetch', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const view = await mount(<OrderDisplayScreen sourceId="till-1" config={config()} />);
    await focus('a');
    bridge.answer({
      get_order: () => {
        throw { kind: 'internal', message: 'database is locked' };
      },
    });
    await act(async () => {
      deliver('corvanto://event', null);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(text(view.container)).toContain('2× Soup');
    expect(error).toHaveBeenCalledWith('customer display: order fetch failed', expect.anything());
    bridge.answer({ get_order: () => order('a', { status: 'voided' }) });
    await act(async () => {
      deliver('corvanto://event', { type: 'order.voided', orderId: 'a' });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(text(view.container)).toBe('Harbour CaféPowered by Corvanto POS');
    expect(reports().slice(-1)).toEqual([null]);
    await view.unmount();
  });
});
