// Forgetting the connection against a stand-in back end: the waiting orders are closed first, and
// nothing is deleted when one of them cannot be.
import { describe, expect, it } from 'vitest';

import { installStandIn } from '../../testing/bridge';
import { forget, NothingDisconnected } from './flows';

const waiting = [{ id: 'x1', status: 'pending' }, { id: 'x2', status: 'accepted' }];
const cancelled = () => ({ events: [], duplicate: false, bufferedLocalOrderId: null });

describe('forgetting the connection', () => {
  it('closes each waiting order as the intake, then deletes the settings and the credential', async () => {
    const standIn = installStandIn({
      list_external_orders: () => waiting,
      submit_command: cancelled,
      set_venue_config_as: () => [],
      set_secret: () => null,
    }, { intake_courier_cursors: { v1: 'then' }, intake_platform_venues: { v1: {} } });
    await forget('ana');
    const [submitted, ...more] = standIn.callsOf('submit_command').map((a) => a.command);
    expect(more).toEqual([]);
    expect(submitted).toMatchObject({
      commandId: 'extord-forget-x1', type: 'external_order.cancel', deviceId: 'master', staffId: 'intake-bridge',
      payload: { externalOrderId: 'x1', reason: 'discarded — Online orders disconnected before it was answered' },
    });
    const writes = standIn.callsOf('set_venue_config_as');
    expect(writes).toHaveLength(1);
    expect(Object.fromEntries(writes[0]!.entries as [string, string][])).toEqual({
      'intake.enabled': 'false', 'intake.bridge': '{"baseUrl":""}', 'intake.venueMap': '[]',
      'intake.autoAccept': '{"enabled":false,"prepTimeMinutes":15}', 'intake.acceptWindowByPlatform': '{}',
    });
    expect(standIn.callsOf('set_secret')).toEqual([{ key: 'intake_device', value: null, actorStaffId: 'ana' }]);
    expect([...standIn.store.keys()]).toEqual([]);
    // The cancels come before anything is deleted.
    const order = standIn.calls.map((c) => c.cmd).filter((c) => ['submit_command', 'set_venue_config_as', 'set_secret'].includes(c));
    expect(order).toEqual(['submit_command', 'set_venue_config_as', 'set_secret']);
  });

  it('changes nothing when a waiting order cannot be closed', async () => {
    const standIn = installStandIn({
      list_external_orders: () => waiting,
      submit_command: () => {
        throw { kind: 'rejected', rejection: { code: 'invariant', message: 'the order is no longer waiting' } };
      },
      set_venue_config_as: () => [],
      set_secret: () => null,
    });
    await expect(forget('ana')).rejects.toBeInstanceOf(NothingDisconnected);
    expect(standIn.callsOf('set_venue_config_as')).toEqual([]);
    expect(standIn.callsOf('set_secret')).toEqual([]);
  });
});
