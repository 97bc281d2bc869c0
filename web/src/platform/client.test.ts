import { afterEach, describe, expect, it } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { onAnyEvent, onEvent, readSetting, submit, SUBMIT_CALL } from './client';

afterEach(() => setTransport(undefined));

describe('the typed client', () => {
  it('sends one command as its sender, a second person added to the payload only when given', async () => {
    const bridge = installStandIn({ [SUBMIT_CALL]: () => ({ events: [], duplicate: false, bufferedLocalOrderId: null }) });
    const at = Date.UTC(2026, 11, 18, 9, 30);
    await submit('order.close', { orderId: 'o1' }, { deviceId: null, staffId: 'ana', at });
    await submit('ticket.reweigh', { ticketId: 't', orderItemId: 'l', qtyMilli: 250 }, { deviceId: 'kds', staffId: 'kds', at }, { staffId: 'mo', pinProof: 'p' });
    const [plain, approved] = bridge.callsOf(SUBMIT_CALL).map((args) => args.command);
    // The master itself sends as "master"; the time is the sender's.
    expect(plain).toMatchObject({ type: 'order.close', deviceId: 'master', staffId: 'ana', issuedAt: '2026-12-18T09:30:00.000Z', payload: { orderId: 'o1' } });
    expect(approved).toMatchObject({ deviceId: 'kds', payload: { ticketId: 't', qtyMilli: 250, approval: { staffId: 'mo', pinProof: 'p' } } });
    expect(plain).not.toHaveProperty('payload.approval');
  });

  it('hands a listener the events of its types only, and tells it of lost events', () => {
    const heard: unknown[] = [];
    const stop = onEvent(['config.updated', 'staff.updated'], (event) => heard.push(event.type), () => heard.push('lost'));
    const stopAny = onAnyEvent((event) => heard.push(event === null ? 'any:lost' : `any:${event.type}`));
    for (const value of [{ type: 'config.updated', payload: { keys: [] } }, { type: 'order.opened' }, null, 'not an event', { payload: {} }, { type: 'staff.updated' }]) {
      deliver('corvanto://event', value);
    }
    stop();
    stopAny();
    // Heard by whatever else listens (another file's module, in a shared worker): shaped as the engine writes it.
    deliver('corvanto://event', { type: 'config.updated', payload: { keys: [] } });
    expect(heard).toEqual(['config.updated', 'any:config.updated', 'any:order.opened', 'lost', 'any:lost', 'staff.updated', 'any:staff.updated']);
  });

  it('reads settings documents as the engine answers them, and nothing usable as null', async () => {
    const asked: unknown[] = [];
    const read: Record<string, unknown> = { 'payments.methods': [{ id: 'cash', kind: 'cash' }], 'payments.cashRounding': null };
    installStandIn({ read_settings: ({ keys }) => (asked.push(keys), read) });
    expect(await readSetting('payments.methods')).toEqual([{ id: 'cash', kind: 'cash' }]);
    expect(await readSetting('payments.cashRounding')).toBeNull();
    expect(await readSetting('charges')).toBeNull();
    expect(asked).toEqual([['payments.methods'], ['payments.cashRounding'], ['charges']]);
  });
});
