import { describe, expect, it } from 'vitest';

import type { ExternalOrderView } from '../generated/records';
import { DeliveryApiError, isUnknownOrder } from '../intake/errors';
import { cancellable, keptPrep, notCollectedDue, notCollectedMinutes, paysAtCounter, prepChoice, readyPlan, steppedPrep } from './actions';

describe('the prep-time dialog of Accept', () => {
  it.each([
    ['wolt', null, { max: 25, presets: [10, 15] }],
    ['bolt', null, { max: 40, presets: [10, 15, 30] }],
    ['ubereats', null, { max: Infinity, presets: [10, 15, 30] }],
    ['glovo', null, null],
    ['wolt', '2026-03-14T18:00:00Z', null],
  ])('%s (pre-order %s) offers %j', (platform, scheduledFor, expected) => {
    expect(prepChoice({ platform, scheduledFor })).toEqual(expected);
  });

  it.each([
    ['30', 25, 25], ['0', 25, 1], ['12', 25, 12], ['', 25, null], ['abc', 25, null], ['90', Infinity, 90],
  ])('a typed %s under a longest of %s is kept at %s', (typed, max, kept) => {
    expect(keptPrep(typed, max)).toBe(kept);
  });

  it.each([
    ['', 5, 20], ['', -5, 10], ['24', 5, 25], ['25', 5, 25], ['3', -5, 1], ['40', -5, 20],
  ])('from %j a step of %s lands on %s within 1..25', (typed, delta, landed) => {
    expect(steppedPrep(typed, delta, 25)).toBe(landed);
  });
});

describe('what Mark ready has to do', () => {
  const kitchen = [
    { id: 't1', orderId: 'o1', status: 'in_progress' },
    { id: 't2', orderId: 'o1', status: 'new' },
    { id: 't3', orderId: 'o1', status: 'ready' },
    { id: 'x1', orderId: 'o2', status: 'new' },
  ];
  it.each([
    [null, [{ status: 'new' }], { kind: 'no_local' }],
    ['o1', [], { kind: 'no_tickets' }],
    ['o1', [{ status: 'ready' }, { status: 'served' }], { kind: 'all_ready' }],
    ['o1', [{ status: 'in_progress' }, { status: 'ready' }], { kind: 'bump', ticketIds: ['t1', 't2'] }],
  ])('local order %s with tickets %j', (local, tickets, plan) => {
    expect(readyPlan(local, tickets, kitchen)).toEqual(plan);
  });
});

describe('a pickup nobody collected', () => {
  const ready = (over: Partial<ExternalOrderView>) => ({
    status: 'accepted', lastSyncedState: 'ready', orderType: 'take_away' as const, deliveredBy: null, paymentType: 'cash_on_delivery',
    stateHistory: [{ state: 'in_preparation', at: '2026-03-14T11:00:00Z' }, { state: 'ready', at: '2026-03-14T11:10:00Z' }],
    updatedAt: '2026-03-14T11:30:00Z', ...over,
  });
  const at = (hhmm: string) => Date.parse(`2026-03-14T${hhmm}:00Z`);
  it.each([
    [{}, '12:09', false],
    [{}, '12:10', true],
    [{ lastSyncedState: 'in_preparation' }, '13:00', false],
    [{ orderType: 'delivery' as const }, '13:00', false],
    // Without a ready stamp the last change counts.
    [{ stateHistory: [] }, '12:10', false],
    [{ stateHistory: [] }, '12:30', true],
  ])('%j at %s is due: %s', (over, now, due) => {
    expect(notCollectedDue(ready(over), 60, at(now))).toBe(due);
  });

  it.each([[undefined, 60], [-5, 60], ['30', 60], [0, 0], [45, 45]])('the setting %j gives %s minutes', (setting, minutes) => {
    expect(notCollectedMinutes(setting)).toBe(minutes);
  });

  it('pays at the counter only when cash and collected by the customer', () => {
    expect(paysAtCounter({ paymentType: 'cash_on_delivery', orderType: 'take_away', deliveredBy: null })).toBe(true);
    expect(paysAtCounter({ paymentType: 'prepaid', orderType: 'take_away', deliveredBy: null })).toBe(false);
    expect(paysAtCounter({ paymentType: 'cash_on_delivery', orderType: 'delivery', deliveredBy: 'venue' })).toBe(false);
  });
});

describe('an order the bridge does not know', () => {
  it.each([
    [new DeliveryApiError(404, 'unknown', 'HTTP 404'), true],
    [new DeliveryApiError(409, 'not_found', 'gone'), true],
    [new DeliveryApiError(409, 'conflict', 'already accepted'), false],
    [new Error('order not found'), false],
  ])('%s may leave the board: %s', (failure, leaves) => {
    expect(isUnknownOrder(failure)).toBe(leaves);
  });
});

describe('when Cancel order… is offered', () => {
  const open = { requestId: 'r', reason: 'x', requestedBy: 'ana', deviceId: 'd' };
  it.each([
    [{ status: 'accepted', lastSyncedState: 'in_preparation', cancelRequest: null }, true, true],
    [{ status: 'accepted', lastSyncedState: 'ready', cancelRequest: null }, true, true],
    [{ status: 'accepted', lastSyncedState: 'in_preparation', cancelRequest: null }, false, false],
    [{ status: 'pending', lastSyncedState: null, cancelRequest: null }, true, false],
    [{ status: 'accepted', lastSyncedState: 'picked_up', cancelRequest: null }, true, false],
    [{ status: 'accepted', lastSyncedState: 'completed', cancelRequest: null }, true, false],
    [{ status: 'accepted', lastSyncedState: 'ready', cancelRequest: open }, true, false],
    [{ status: 'accepted', lastSyncedState: 'ready', cancelRequest: { ...open, error: 'refused' } }, true, true],
  ])('%j with the platform allowing it %s: %s', (row, allowed, offered) => {
    expect(cancellable(row, allowed)).toBe(offered);
  });
});
