// Tabs the frame may open read-only: each is opened by someone holding the write permission, so a
// tab that decides for itself instead of following the frame's `readOnly` fails here.
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { resetStaffState, staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { B2bTab } from '../b2b/B2bTab';
import { FiscalTab } from '../fiscal/FiscalTab';
import { resetSectionStore } from '../ui/settings-sections';
import { ShiftsTab } from '../timeclock/ShiftsTab';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  resetStaffState();
  resetSectionStore();
  setTransport(undefined);
});

const FIELDS = 'button, input, select, textarea';
const controls = () => [...document.querySelectorAll<HTMLButtonElement | HTMLInputElement | HTMLSelectElement>(FIELDS)];
const named = (names: readonly string[]) => () => [...document.querySelectorAll('button')].filter((b) => names.includes(b.textContent?.trim() ?? ''));

const shift = {
  shiftId: 'sh1', staffId: 'ana', staffName: 'Ana', businessDate: '2026-12-19', clockedInAt: '2026-12-19T08:00:00Z', clockedOutAt: null, minutes: null,
  inDeviceId: 'dev-1', outDeviceId: null, corrected: false, voidedAt: null, voidReason: null, createdByStaffId: 'ana', probablyForgotten: false,
};

type Case = {
  tab: string;
  permissions: string[];
  settings: Record<string, unknown>;
  extra?: Parameters<typeof installStandIn>[0];
  kept?: Record<string, unknown>;
  render: (readOnly: boolean) => ReactNode;
  // What the tab shows once read, and the controls that change something.
  ready: () => boolean;
  acts: () => Element[];
};

const CASES: Case[] = [
  {
    tab: 'fiscal',
    permissions: ['fiscal.read', 'fiscal.write'],
    settings: { 'venue.country': 'GE', 'fiscal.path': 'daisy' },
    extra: { list_serial_ports: () => [{ path: '/dev/ttyUSB0', kind: 'usb', likely: true }], get_register: () => null, secret_is_set: () => false },
    render: (readOnly) => <MemoryRouter><FiscalTab readOnly={readOnly} /></MemoryRouter>,
    ready: () => document.querySelector('select') !== null,
    acts: controls,
  },
  {
    tab: 'b2b',
    permissions: ['fiscal.read', 'fiscal.write'],
    settings: { 'b2b.enabled': true, 'venue.country': 'GE', 'venue.currency': 'GEL', 'venue.legalEntity': { companyId: '405000111' } },
    extra: { secret_is_set: () => true },
    kept: { b2b_account: { su: 'venue:405000111', unId: '555', tin: '405000111' }, b2b_test_result: { ok: true, line: 'Accepted' } },
    render: (readOnly) => <B2bTab readOnly={readOnly} />,
    ready: () => document.querySelector('input[type=password]') !== null,
    acts: controls,
  },
  {
    tab: 'shifts',
    permissions: ['timeclock.read', 'timeclock.write'],
    settings: {},
    extra: { get_business_date: () => '2026-12-19', get_staff: () => [{ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true, source: 'local' }], shifts_list: () => [shift] },
    render: (readOnly) => <ShiftsTab readOnly={readOnly} />,
    ready: () => document.querySelector('table') !== null,
    acts: named(['Add a missed shift', 'Clock out at…', 'Void']),
  },
];

async function open(c: Case, readOnly: boolean) {
  const values = new Map(Object.entries(c.settings));
  installStandIn({
    get_permissions: () => c.permissions,
    get_device_profile: () => ({ role: 'master', deviceId: 'dev-1' }),
    read_settings: ({ keys }) => Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => [String(key), values.get(String(key)) ?? null])),
    get_venue_config: ({ key }) => {
      const value = values.get(String(key));
      return value === undefined ? null : typeof value === 'string' ? value : JSON.stringify(value);
    },
    ...c.extra,
  }, c.kept);
  staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
  view = await mount(c.render(readOnly));
  await settleUntil(c.ready, `the ${c.tab} tab`);
}

describe.each(CASES)('the $tab tab', (c) => {
  it('opened read-only disables or leaves out every action', async () => {
    await open(c, true);
    const acts = c.acts();
    expect(acts.filter((a) => !a.matches(':disabled')).map((a) => a.outerHTML.slice(0, 80))).toEqual([]);
  });

  it('opened to act offers its actions', async () => {
    await open(c, false);
    const acts = c.acts();
    expect(acts.length).toBeGreaterThan(0);
    expect(acts.some((a) => !a.matches(':disabled'))).toBe(true);
  });
});
