// The generated bindings against a stand-in back end: names, argument objects, the envelope and
// the raw methods.
import { afterEach, describe, expect, it } from 'vitest';

import { commands } from './generated/bindings';
import { setTransport } from './ipc';

type Sent = { cmd: string; args: Record<string, unknown> };

// Answers by command name; a function answer may throw to fail the call.
function backEnd(answers: Record<string, (args: Record<string, unknown>) => unknown>): Sent[] {
  const sent: Sent[] = [];
  setTransport(async (cmd, args) => {
    sent.push({ cmd, args });
    const answer = answers[cmd];
    if (!answer) throw `Command ${cmd} not found`;
    return answer(args);
  });
  return sent;
}

const missingKey = (command: string, key: string) =>
  `invalid args \`${key}\` for command \`${command}\`: command ${command} missing required key ${key}`;

afterEach(() => setTransport(undefined));

describe('command bindings', () => {
  it('offer one method per command, the raw ones as the table marks them', () => {
    const names = Object.keys(commands);
    expect(names).toHaveLength(322);
    expect(names).toContain('b2bMarkCancelRequested');
    expect(names).toContain('setVenueConfigAs');
    const raw = [
      'shelfLabelStandingPublish', 'intakeListingsPublish', 'shelfLabelLocateAnswer', 'getBundles', 'lanStatus', 'lanMaster',
      'getDisplayFocus', 'getDisplaySourceId', 'reportDisplayShowing', 'reportPresence', 'listDisplayShowing',
      'thisDeviceModel', 'pendingJoinRequests', 'getDeviceProfile', 'pickFolder', 'discoverMasters',
      'lanRetryNow', 'bridgeSocketClose', 'cameraStreamStatus', 'checkPhysicalKeyboard',
      'toggleVirtualKeyboard', 'hostPlatform', 'osNotify',
    ];
    // Every call is refused here: a raw method rejects with the text, the others resolve the envelope.
    backEnd({});
    return Promise.all(
      names.map(async (name) => {
        const method = commands[name as keyof typeof commands] as (a: object) => Promise<unknown>;
        const outcome = await method({}).then(
          (value) => ({ settled: 'resolved', value }),
          (value) => ({ settled: 'rejected', value }),
        );
        expect([name, outcome.settled]).toEqual([name, raw.includes(name) ? 'rejected' : 'resolved']);
      }),
    );
  });

  it('send the arguments by key and envelope answers and failures', async () => {
    const sent = backEnd({
      get_business_date: () => '2026-12-17',
      get_order: (args) => {
        if (!('orderId' in args)) throw missingKey('get_order', 'orderId');
        return { id: args.orderId };
      },
      list_orders: (args) => {
        if (!('openOnly' in args)) throw missingKey('list_orders', 'openOnly');
        return [];
      },
      get_staff_holding: () => {
        throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'no', permission: null, reason: null } };
      },
    });
    expect(await commands.getBusinessDate()).toEqual({ status: 'ok', data: '2026-12-17' });
    expect(await commands.getOrder({ orderId: 'o-1' })).toEqual({ status: 'ok', data: { id: 'o-1' } });
    expect(await (commands.getOrder as (a: object) => Promise<unknown>)({})).toEqual({
      status: 'error',
      error: missingKey('get_order', 'orderId'),
    });
    expect(await commands.listOrders({ openOnly: true })).toEqual({ status: 'ok', data: [] });
    expect(await (commands.listOrders as (a: object) => Promise<unknown>)({ businessDate: '2026-12-17' })).toEqual({
      status: 'error',
      error: missingKey('list_orders', 'openOnly'),
    });
    const refused = await commands.getStaffHolding({ permission: 'staff.write' });
    expect(refused).toEqual({
      status: 'error',
      error: { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'no', permission: null, reason: null } },
    });
    expect(sent.map((s) => [s.cmd, s.args])).toEqual([
      ['get_business_date', {}],
      ['get_order', { orderId: 'o-1' }],
      ['get_order', {}],
      ['list_orders', { openOnly: true }],
      ['list_orders', { businessDate: '2026-12-17' }],
      ['get_staff_holding', { permission: 'staff.write' }],
    ]);
  });

  it('take one object of named arguments, so two of one type cannot trade places', async () => {
    const sent = backEnd({ order_type_change_preview: () => ({}), set_venue_config_as: () => null });
    await commands.orderTypeChangePreview({ orderType: 'takeaway', orderId: 'o-1' });
    await commands.setVenueConfigAs({ entries: [['k', 'v']], actorStaffId: 's-1' });
    // Each call below must fail to compile: the build's type check runs over this file.
    // @ts-expect-error positions are no form of a binding's arguments
    await commands.orderTypeChangePreview('takeaway', 'o-1');
    // @ts-expect-error a key the table does not name
    await commands.getOrder({ order: 'o-1' });
    // @ts-expect-error a required key left out
    await commands.evenSplitPreview({ orderId: 'o-1' });
    expect(sent.slice(0, 2).map((s) => [s.cmd, s.args])).toEqual([
      ['order_type_change_preview', { orderId: 'o-1', orderType: 'takeaway' }],
      ['set_venue_config_as', { actorStaffId: 's-1', entries: [['k', 'v']] }],
    ]);
  });

  it('hand raw answers back as they come and never wrap a script error', async () => {
    const fault = new TypeError('the bridge is gone');
    backEnd({
      host_platform: () => 'linux',
      os_notify: () => false,
      get_display_focus: () => {
        throw missingKey('get_display_focus', 'deviceId');
      },
      get_staff: () => {
        throw fault;
      },
    });
    expect(await commands.hostPlatform()).toBe('linux');
    expect(await commands.osNotify({ key: 'k', orderId: null, title: 't', body: 'b', attention: true })).toBe(false);
    await expect((commands.getDisplayFocus as (a: object) => Promise<unknown>)({})).rejects.toBe(
      missingKey('get_display_focus', 'deviceId'),
    );
    await expect(commands.getStaff()).rejects.toBe(fault);
  });
});
