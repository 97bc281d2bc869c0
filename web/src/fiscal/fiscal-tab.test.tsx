// The fiscal tab against a stand-in bridge: the path saves at once, switching off a path that was
// on when the page opened asks first (and warns mid-service), and "Ask the device" talks to a fake
// register through the fiscal port commands.
import { act } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { fromBase64, toBase64 } from './port';
import { changeLanguage } from '../i18n/i18n';
import { setTransport } from '../ipc';
import { staffState } from '../staff/state';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { FakeFiscalRegister } from '../testing/fake-fiscal-register';
import { FiscalTab } from './FiscalTab';
import { resetSectionStore, sectionStore } from '../ui/settings-sections';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  staffState.logout();
  setTransport(undefined);
  resetSectionStore();
});

const PORT = '/dev/ttyUSB0';

function venue(stored: Record<string, string>, { registerOpen = false, register = new FakeFiscalRegister(), password = null as string | null } = {}) {
  const values = new Map(Object.entries(stored));
  // The back end's secret store: the page may set a secret and ask whether one is set, no more.
  const secrets = new Map<string, string>(password === null ? [] : [['fiscal_operator_password', password]]);
  const bridge = installStandIn({
    set_secret: ({ key, value }) => {
      if (typeof value === 'string') secrets.set(String(key), value);
      else secrets.delete(String(key));
      return null;
    },
    secret_is_set: ({ key }) => secrets.has(String(key)),
    get_venue_config: ({ key }) => values.get(String(key)) ?? null,
    // The engine answers these documents parsed (the stored texts here are already in that form),
    // and the country, a plain text, as stored.
    read_settings: ({ keys }) => Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => {
      const text = values.get(String(key));
      return [String(key), text === undefined ? null : key === 'venue.country' ? text : JSON.parse(text)];
    })),
    set_venue_config_as: ({ entries }) => {
      for (const [key, value] of entries as [string, string][]) values.set(key, value);
      return [];
    },
    get_permissions: () => ['fiscal.write'],
    get_device_profile: () => ({ role: 'master', deviceId: 'dev-1' }),
    get_register: () => (registerOpen ? { sessionId: 's1', closedAt: null } : null),
    get_business_date: () => '2026-12-19',
    report_payment_mix: () => [],
    list_devices: () => [],
    list_serial_ports: () => [{ path: PORT, kind: 'usb', likely: true }],
    fiscal_port_open: () => null,
    fiscal_port_close: () => null,
    fiscal_port_write: async ({ base64 }) => {
      await register.write(fromBase64(String(base64)));
      return null;
    },
    fiscal_port_read: async () => toBase64(await register.read()),
  });
  staffState.login({ id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true });
  return { bridge, values, register, secrets };
}

const select = (label: string) => {
  const found = [...document.querySelectorAll('label')].find((l) => l.textContent === label);
  const control = found && document.getElementById(found.htmlFor);
  if (!(control instanceof HTMLSelectElement)) throw new Error(`no choice ${label}`);
  return control;
};
const choose = async (label: string, value: string) => {
  await act(async () => {
    const control = select(label);
    control.value = value;
    control.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await settle();
};
const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === name);
const click = async (name: string) => {
  await act(async () => button(name)!.click());
  await settle();
};
const dialog = () => document.querySelector('[role="dialog"]');
const HOW = 'How sales are registered';

describe('the path choice', () => {
  it('asks before switching off a path that was on when the page opened, and keeps it on when told to', async () => {
    const { values } = venue({ 'venue.country': 'GE', 'fiscal.path': '"daisy"' });
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => !!document.querySelector('label'), 'the tab');
    await choose(HOW, 'none');
    await settleUntil(() => dialog() !== null, 'the question');
    expect(dialog()?.textContent).toContain('Stop recording fiscal receipt numbers?');
    expect(dialog()?.textContent).not.toContain('This is mid-service.');
    expect(values.get('fiscal.path')).toBe('"daisy"');
    await click('Keep it on');
    expect(dialog()).toBeNull();
    expect(values.get('fiscal.path')).toBe('"daisy"');
    await choose(HOW, 'none');
    await settleUntil(() => dialog() !== null, 'the question again');
    await click('Turn off');
    await settleUntil(() => values.get('fiscal.path') === '"none"', 'the path saved off');
  });

  it('warns mid-service when the register is open', async () => {
    venue({ 'venue.country': 'GE', 'fiscal.path': '"manual"' }, { registerOpen: true });
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => !!document.querySelector('label'), 'the tab');
    await choose(HOW, 'none');
    await settleUntil(() => dialog() !== null, 'the question');
    expect(dialog()?.textContent).toContain('This is mid-service.');
  });

  it('saves a path tried and undone in one visit without asking', async () => {
    const { values } = venue({ 'venue.country': 'GE' });
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => !!document.querySelector('label'), 'the tab');
    await choose(HOW, 'daisy');
    await settleUntil(() => values.get('fiscal.path') === '"daisy"', 'the path saved on');
    await choose(HOW, 'none');
    await settleUntil(() => values.get('fiscal.path') === '"none"', 'the path saved off');
    expect(dialog()).toBeNull();
  });

  it('offers only none and manual outside Georgia, and names no country when none is set', async () => {
    venue({ 'venue.country': '"AM"' });
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => !!document.querySelector('label'), 'the tab');
    expect([...select(HOW).options].map((o) => o.value)).toEqual(['none', 'manual']);
    expect(document.body.textContent).toContain('Not supported in AM');
    await view.unmount();
    venue({});
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => document.body.textContent?.includes('No country is set.') ?? false, 'the no-country notice');
  });
});

describe('asking the device', () => {
  const device = (settings: Record<string, string>) => JSON.stringify({ driverId: 'daisy', ownerDeviceId: 'master', settings });

  it('is held until the required fields are filled', async () => {
    venue({ 'venue.country': 'GE', 'fiscal.path': '"daisy"', 'fiscal.device': device({ port: PORT }) });
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => !!button('Ask the device'), 'the device section');
    expect(button('Ask the device')?.disabled).toBe(true);
    expect(document.body.textContent).toContain('Fill in Operator password first.');
  });

  it('shows what the register answered, its blocking problems first', async () => {
    const { register, values } = venue({ 'venue.country': 'GE', 'fiscal.path': '"daisy"', 'fiscal.device': device({ port: PORT }) }, { password: '0000' });
    register.status = [0x80, 0x80, 0x83, 0x80, 0x80, 0x78]; // out of paper, and nearly out
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => button('Ask the device')?.disabled === false, 'the check enabled');
    await click('Ask the device');
    await settleUntil(() => document.body.textContent?.includes('It answered') ?? false, 'the answer');
    const items = [...document.querySelectorAll('[role="status"] li')].map((li) => li.textContent);
    expect(items).toEqual(['Stops sales Out of paper', 'Watch Nearly out of paper']);
    expect(document.body.textContent).toContain('Serial DT000123');
    // It asked for the state only: nothing was opened, printed or saved.
    expect(register.commands()).not.toContain(0x30);
    expect(values.get('fiscal.device')).toBe(device({ port: PORT }));
  });

  it('says so when the register does not answer', async () => {
    const { register } = venue({ 'venue.country': 'GE', 'fiscal.path': '"daisy"', 'fiscal.device': device({ port: PORT }) }, { password: '0000' });
    register.silentFor = 1000;
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => button('Ask the device')?.disabled === false, 'the check enabled');
    await click('Ask the device');
    await settleUntil(() => document.body.textContent?.includes('No answer') ?? false, 'no answer', 2000);
  });
});

describe('the operator password', () => {
  const device = (settings: Record<string, string>) => JSON.stringify({ driverId: 'daisy', ownerDeviceId: 'master', settings });
  const field = () => document.querySelector<HTMLInputElement>('input[type="password"]');

  it('goes to the back end on save and never into the settings, and the field comes back empty', async () => {
    const { values, secrets } = venue({ 'venue.country': 'GE', 'fiscal.path': '"daisy"', 'fiscal.device': device({ port: PORT }) });
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => field() !== null, 'the password field');
    expect(document.body.textContent).toContain('Fill in Operator password first.');
    await act(async () => {
      const input = field()!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, '4711');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await settle();
    expect(button('Ask the device')?.disabled).toBe(false);
    await act(async () => sectionStore.handlers('fiscal')!.submit());
    await settle();
    expect(secrets.get('fiscal_operator_password')).toBe('4711');
    expect(values.get('fiscal.device')).toBe(device({ port: PORT }));
    expect(field()?.value).toBe('');
    expect(document.body.textContent).toContain('This device keeps the password and never shows it.');
  });
});

describe("Georgia's regime", () => {
  afterEach(() => changeLanguage('en'));

  it("shows the authority's mark, its summary in Georgian too, and where the Revenue Service page is", async () => {
    venue({ 'venue.country': 'GE', 'fiscal.path': '"none"' });
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => document.body.textContent?.includes('Georgia — Revenue Service') ?? false, 'the regime');
    expect(document.querySelector('[role="img"]')?.getAttribute('aria-label')).toBe('Revenue Service of Georgia');
    expect(document.querySelector('p[lang="ka"]')?.textContent).toContain('შემოსავლების სამსახურს');
    expect([...document.querySelectorAll('button')].some((b) => b.textContent === 'Open the Revenue Service page')).toBe(true);
  });

  it('is written in Georgian for a Georgian window, the summary once', async () => {
    await changeLanguage('ka');
    venue({ 'venue.country': 'GE', 'fiscal.path': '"none"' });
    view = await mount(<MemoryRouter><FiscalTab readOnly={false} /></MemoryRouter>);
    await settleUntil(() => document.body.textContent?.includes('საქართველო — შემოსავლების სამსახური') ?? false, 'the regime in Georgian');
    expect(document.body.textContent).toContain('როგორ რეგისტრირდება გაყიდვები');
    expect(document.body.textContent?.split('ბანკის ინტეგრირებული ტერმინალით').length).toBe(2);
  });
});
