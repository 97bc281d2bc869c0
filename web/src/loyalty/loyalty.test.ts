// The receipts' loyalty rows and the sweep after a register close, through the stand-in bridge.
import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import type { LoyaltyReceiptRow } from '../generated/records';
import en from '../i18n/locales/en.json';
import { logger } from '../logger';
import { installStandIn } from '../testing/bridge';
import { settleUntil } from '../testing/dom';
import { loyaltyPrintedRows, readLoyaltyRows } from '../documents/loyalty-rows';
import { startLoyaltySweep } from './sweep';

const t = (key: string, values: Record<string, unknown> = {}) =>
  String(key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], en)).replace(/\{\{(\w+)\}\}/g, (_, k: string) => String(values[k]));

const row = (programId: string, over: Partial<LoyaltyReceiptRow> = {}): LoyaltyReceiptRow => ({
  programId, programName: programId === 'club' ? 'Bonus Club' : 'Coffee Card', unit: 'points', unitLabel: null, earned: 5, redeemed: 50, balanceAfter: 75, ...over,
});
const ON = { 'loyalty.enabled': true, 'customers.enabled': true };

afterEach(() => vi.restoreAllMocks());

describe('the loyalty rows of a receipt', () => {
  it('gives each programme its own nearest expiry and prints the unit word', async () => {
    installStandIn({
      read_settings: () => ON,
      loyalty_receipt: ({ orderId, customerId }) => (orderId === 'o1' && customerId === 'ana' ? [row('club'), row('coffee', { unit: 'stamps', unitLabel: 'beans' })] : []),
      loyalty_expiry_notices: () => [
        { programId: 'coffee', units: 3, on: '2027-03-01' },
        { programId: 'club', units: 20, on: '2027-02-28' },
        { programId: 'club', units: 9, on: '2027-01-31' },
      ],
    });
    const blocks = await readLoyaltyRows('o1', 'ana');
    expect(blocks.map((b) => [b.row.programId, b.expiring])).toEqual([
      ['club', { units: 9, on: '2027-01-31' }],
      ['coffee', { units: 3, on: '2027-03-01' }],
    ]);
    expect(loyaltyPrintedRows(blocks, t, (d) => `[${d}]`)).toEqual([
      { label: 'Bonus Club', value: 'points' },
      { label: 'Earned on this order', value: '5' },
      { label: 'Redeemed on this order', value: '50' },
      { label: 'Balance after', value: '75' },
      { label: 'Expiring on [2027-01-31]', value: '9' },
      { label: 'Coffee Card', value: 'beans' },
      { label: 'Earned on this order', value: '5' },
      { label: 'Redeemed on this order', value: '50' },
      { label: 'Balance after', value: '75' },
      { label: 'Expiring on [2027-03-01]', value: '3' },
    ]);
  });

  it.each([
    ['no customer', {}, null],
    ['loyalty off', { read_settings: () => ({ 'loyalty.enabled': false, 'customers.enabled': true }) }, 'ana'],
    ['the rows fail', { loyalty_receipt: () => { throw { kind: 'internal', message: 'database is locked' }; } }, 'ana'],
    ['the notices fail', { loyalty_expiry_notices: () => { throw { kind: 'internal', message: 'database is locked' }; } }, 'ana'],
    ['a non-member', { loyalty_receipt: () => [] }, 'ana'],
  ])('gives none when %s', async (_, handlers, customerId) => {
    vi.spyOn(logger, 'warn').mockResolvedValue(undefined);
    installStandIn({ read_settings: () => ON, loyalty_receipt: () => [row('club')], loyalty_expiry_notices: () => [], ...handlers });
    expect(await readLoyaltyRows('o1', customerId)).toEqual([]);
  });
});

const closed = (eventId: string, closer: string) => ({
  epoch: 1, seq: 1, eventId, commandId: 'c', type: 'register.closed', v: 1, businessDate: '2026-12-29', payload: { sessionId: 's', countedMinor: 0, expectedMinor: 0, overShortMinor: 0, closedByStaffId: closer }, createdAt: '2026-12-29T22:00:00Z',
});

describe('the sweep after a register close', () => {
  it('sends one sweep per close heard, as the closer, from this device', async () => {
    const bridge = installStandIn({ read_settings: () => ON, submit_command: () => ({ events: [], duplicate: false, bufferedLocalOrderId: null }) });
    const stop = startLoyaltySweep({ deviceId: 'till-1' });
    deliver('corvanto://event', closed('e1', 'nino'));
    deliver('corvanto://event', closed('e1', 'nino'));
    deliver('corvanto://event', { ...closed('e2', 'ana'), type: 'register.opened' });
    await settleUntil(() => bridge.callsOf('submit_command').length === 1, 'the sweep');
    deliver('corvanto://event', closed('e3', 'giorgi'));
    await settleUntil(() => bridge.callsOf('submit_command').length === 2, 'the second sweep');
    stop();
    deliver('corvanto://event', closed('e4', 'nino'));
    await new Promise((r) => setTimeout(r, 20));
    const sent = bridge.callsOf('submit_command').map((c) => c.command as Record<string, unknown>);
    expect(sent.map((c) => [c.type, c.staffId, c.deviceId, c.payload])).toEqual([
      ['loyalty.sweep', 'nino', 'till-1', {}],
      ['loyalty.sweep', 'giorgi', 'till-1', {}],
    ]);
  });

  it('sends nothing while loyalty is off, and only logs a refusal', async () => {
    const warned: string[] = [];
    vi.spyOn(logger, 'warn').mockImplementation(async (line) => void warned.push(line));
    let on = false;
    const bridge = installStandIn({
      read_settings: () => ({ 'loyalty.enabled': on, 'customers.enabled': true }),
      submit_command: () => { throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'no' } }; },
    });
    const stop = startLoyaltySweep({ deviceId: null });
    deliver('corvanto://event', closed('e1', 'nino'));
    await settleUntil(() => bridge.callsOf('read_settings').length === 1, 'the switch read');
    await new Promise((r) => setTimeout(r, 20));
    expect(bridge.callsOf('submit_command')).toEqual([]);
    on = true;
    deliver('corvanto://event', closed('e2', 'nino'));
    await settleUntil(() => warned.length === 1, 'the refusal logged');
    stop();
    expect(warned[0]).toMatch(/^loyalty sweep refused/);
    expect((bridge.callsOf('submit_command')[0]?.command as Record<string, unknown>).deviceId).toBe('master');
  });
});
