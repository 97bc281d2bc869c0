// The hours card's split by hours on a stand-in bridge: shown on a venue of its own, and on a
// venue a back office manages only the note that the back office splits the tips itself.
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../../ipc';
import { staffState } from '../../staff/state';
import { installStandIn } from '../../testing/bridge';
import { mount, settleUntil, type Mounted } from '../../testing/dom';
import { HoursCard } from './HoursCard';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
});

const PAIRED_NOTE = 'The backoffice this venue is connected to does its own tip split, so none is shown here.';
const status = (paired: boolean) => ({ paired, host: null, loopbackOrigin: null, connectionId: null, connectionName: null, connectionMismatch: null, apiVersion: null, capabilities: {}, purchasingScope: null });

async function card(paired: boolean | 'unread') {
  installStandIn({
    read_settings: () => ({ 'timeclock.enabled': true, 'venue.timezone': 'UTC', 'timeclock.poolExcludedRoles': [] }),
    get_staff: () => [{ id: 'a', name: 'Ana', role: 'owner', active: true, hasPin: true, source: 'local' }],
    get_permissions: () => ['timeclock.read'],
    report_hours: () => [{ businessDate: '2026-03-13', staffId: 'a', staffName: 'Ana', closedMinutes: 120, open: false, openMinutes: 0 }],
    report_tips_by_day: () => [{ businessDate: '2026-03-13', staffId: 'a', currency: 'EUR', tipsMinor: 500 }],
    report_money_stamps: () => [{ currency: 'EUR', currencyDigits: 2, orders: 3 }],
    backoffice_status: () => {
      if (paired === 'unread') throw { kind: 'internal', message: 'internal error' };
      return status(paired);
    },
    get_device_profile: () => ({ role: 'master' }),
  });
  staffState.login({ id: 'a', name: 'Ana', role: 'owner', active: true, hasPin: true });
  await staffState.refreshPermissions();
  view = await mount(<HoursCard from="2026-03-13" to="2026-03-13" />);
  await settleUntil(() => document.body.textContent?.includes('Ana') ?? false, 'the card');
}

const text = () => document.body.textContent ?? '';

describe('the share by hours', () => {
  it.each([
    ['on a venue of its own', false, true],
    ['when the back office could not be asked', 'unread' as const, true],
    ['on a venue a back office manages', true, false],
  ])('%s', async (_name, paired, shown) => {
    await card(paired);
    await settleUntil(() => text().includes(shown ? 'Share by hours' : PAIRED_NOTE), 'the split or its note');
    expect(text().includes('Share by hours')).toBe(shown);
    expect(text().includes(PAIRED_NOTE)).toBe(!shown);
  });
});
