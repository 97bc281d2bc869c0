import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { changeLanguage, i18next } from '../i18n/i18n';
import { setTransport } from '../ipc';
import { resetStaffState } from '../staff/state';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount, settle, settleUntil, type Mounted } from '../testing/dom';
import { PROBLEMS } from './apply';
import { DISMISSAL_KEY, FirstRunWizard } from './FirstRunWizard';
import type { RunServices } from './run';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
  resetStaffState();
});

const controls = () => [...document.querySelectorAll<HTMLButtonElement | HTMLInputElement>('button, input')];
const named = (name: string) => {
  const found = controls().find((el) => (el.getAttribute('aria-label') ?? el.closest('label')?.textContent ?? el.textContent)?.trim() === name);
  if (!found) throw new Error(`no control ${name}: ${document.body.textContent}`);
  return found;
};
const click = async (name: string) => {
  await act(async () => named(name).click());
  await settle();
};
const type = async (name: string, text: string) => {
  const input = named(name);
  if (!(input instanceof HTMLInputElement)) throw new Error(`${name} is not a field`);
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
};
const pin = async (digits: string) => {
  for (const digit of digits) await click(digit);
  await click('Enter');
};

type Person = { id: string; name: string; role: string; active: boolean; hasPin: boolean; source: string };

/** A venue of its own: a roster, settings writes and role writes, the first of which is refused. */
function venue(refuseRolesOnce: boolean): { bridge: StandIn; staff: Person[] } {
  const staff: Person[] = [];
  let refuse = refuseRolesOnce;
  const bridge = installStandIn({
    get_venue_config: () => null,
    read_settings: () => ({}),
    set_venue_config: () => [],
    get_staff: () => staff,
    get_staff_holding: () => [],
    staff_create: ({ name, role }) => {
      staff.push({ id: `s${staff.length + 1}`, name: String(name), role: String(role), active: true, hasPin: false, source: 'local' });
      return null;
    },
    set_staff_pin: ({ staffId }) => {
      const person = staff.find((m) => m.id === staffId);
      if (person) person.hasPin = true;
      return null;
    },
    verify_staff_pin: () => 'accepted',
    set_roles: () => {
      if (refuse) {
        refuse = false;
        throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'roles need someone who may roles.write', permission: 'roles.write' } };
      }
      return [];
    },
    report_presence: () => null,
  });
  return { bridge, staff };
}

const services: RunServices = { identity: async (members) => [['venue.name', members.venueName ?? '']], catalogLanguage: () => 'en-US' };

/** Welcome to summary: something else, take away only, no kitchen, the rest skipped (or the printer
 *  named), Ana with 2468. */
async function answerAll(printer = 'Continue') {
  await click('Start a new venue');
  await click('Something else');
  await click('Take away');
  await click('Continue');
  await click('Skip this'); // kitchen
  await click('Skip this'); // identity
  await click('Skip this'); // hours
  await settleUntil(() => !document.body.textContent?.includes('Looking for printers'), 'the printers listed');
  await click(printer);
  await type('Your name', ' Ana ');
  await click('Choose a PIN');
  await pin('2468');
  await pin('2469');
  expect(document.body.textContent).toContain('PINs do not match — start over');
  await pin('2468');
  await pin('2468');
  // The PIN's proof is a digest, which answers in a turn of its own.
  await settleUntil(() => document.querySelector('h2')?.textContent === 'Ready to trade', 'the summary');
}

describe('the first-run wizard', () => {
  it('writes the answers before the owner exists, then signs in with the held PIN proof for the roles only, and signs out', async () => {
    const { bridge, staff } = venue(true);
    const createMaster = vi.fn(async () => true);
    const onClose = vi.fn();
    view = await mount(<FirstRunWizard createMaster={createMaster} services={services} currencyOfCountry={() => null} onClose={onClose} />);
    await answerAll();
    expect(createMaster).not.toHaveBeenCalled();
    await click('Start trading');
    expect(createMaster).toHaveBeenCalledTimes(1);
    const order = bridge.calls.map((c) => c.cmd).filter((cmd) => ['set_venue_config', 'staff_create', 'set_staff_pin', 'verify_staff_pin', 'set_roles', 'report_presence'].includes(cmd));
    expect(order).toEqual(['set_venue_config', 'staff_create', 'set_staff_pin', 'verify_staff_pin', 'set_roles', 'report_presence']);
    expect(bridge.callsOf('verify_staff_pin')).toEqual([{ staffId: 's1', pinProof: await sha256('2468') }]);
    expect(bridge.callsOf('report_presence')).toEqual([{ staffId: null }]);
    expect(document.querySelector('[role="alert"]')?.textContent).toContain('Some of your answers were not saved');
    expect(document.body.textContent).toContain('The starter roles could not be saved');
    expect(onClose).not.toHaveBeenCalled();

    const before = bridge.calls.length;
    await click('Try again');
    const again = bridge.calls.slice(before).map((c) => c.cmd).filter((cmd) => !cmd.startsWith('plugin:') && !cmd.startsWith('get_') && !cmd.startsWith('read_'));
    expect(again).toEqual(['verify_staff_pin', 'set_roles', 'report_presence']);
    expect(bridge.callsOf('set_roles')[1]).toMatchObject({ actorStaffId: 's1', defaultBundle: 'standard' });
    expect(staff.map((m) => [m.name, m.role])).toEqual([['Ana', 'owner']]);
    expect(onClose).toHaveBeenCalledWith('closed');
    expect(bridge.store.get(DISMISSAL_KEY)).toMatchObject({ reason: 'answered' });
    // The PIN, and its proof, never reach the store.
    expect(JSON.stringify([...bridge.store.values()])).not.toContain(await sha256('2468'));
    // Every question of the wizard answered click by click, each step rendered and settled: on a
    // machine running the other suites beside it that takes longer than the default 5 s.
  }, 30_000);

  it('offers the USB printer this machine reports and stores the chosen one as the receipt printer', async () => {
    const { bridge } = venue(false);
    bridge.answer({
      list_usb_devices: () => [{ vendorId: 0x04b8, productId: 0x0202, description: 'EPSON TM-T20' }],
      list_system_printers: () => {
        throw { kind: 'internal', message: 'no print queues on this platform' };
      },
    });
    view = await mount(<FirstRunWizard createMaster={async () => true} services={services} currencyOfCountry={() => null} onClose={() => undefined} />);
    await answerAll('EPSON TM-T20');
    expect(document.body.textContent).toContain('EPSON TM-T20 prints the receipts');
    await click('Start trading');
    const written = bridge.callsOf('set_venue_config').flatMap((c) => (Array.isArray(c.entries) ? c.entries : [])).filter((entry) => Array.isArray(entry) && entry[0] === 'printers');
    expect(written.map((entry) => JSON.parse(String(entry[1])))).toEqual([[{
      id: 'usb-04b8-0202', name: 'EPSON TM-T20', transport: 'usb', vendorId: 0x04b8, productId: 0x0202, paperWidth: '80mm', encoding: 'ascii', roles: ['receipt'],
    }]]);
  }, 30_000);

  it('writes no printer list over one it could not read', async () => {
    const { bridge } = venue(false);
    bridge.answer({
      list_usb_devices: () => [{ vendorId: 0x04b8, productId: 0x0202, description: 'EPSON TM-T20' }],
      read_settings: ({ keys }) => {
        if (Array.isArray(keys) && keys.includes('printers')) throw { kind: 'internal', message: 'database is locked' };
        return {};
      },
      list_system_printers: () => {
        throw { kind: 'internal', message: 'no print queues on this platform' };
      },
    });
    view = await mount(<FirstRunWizard createMaster={async () => true} services={services} currencyOfCountry={() => null} onClose={() => undefined} />);
    await answerAll('EPSON TM-T20');
    expect(document.body.textContent).toContain('EPSON TM-T20 prints the receipts');
    await click('Start trading');
    const written = bridge.callsOf('set_venue_config').flatMap((c) => (Array.isArray(c.entries) ? c.entries : [])).filter((entry) => Array.isArray(entry) && entry[0] === 'printers');
    expect(written).toEqual([]);
    expect(document.body.textContent).toContain(PROBLEMS.printer);
  }, 30_000);

  it('skipping at the welcome makes the master, records the decline and closes as reachable', async () => {
    const { bridge } = venue(false);
    const createMaster = vi.fn(async () => true);
    const onClose = vi.fn();
    view = await mount(<FirstRunWizard createMaster={createMaster} services={services} currencyOfCountry={() => null} onClose={onClose} />);
    await click("Skip — I'll set it up myself");
    expect(createMaster).toHaveBeenCalledTimes(1);
    expect(bridge.store.get(DISMISSAL_KEY)).toMatchObject({ reason: 'declined' });
    expect(onClose).toHaveBeenCalledWith('reachable');
  });

  it('stays where it was, storing nothing, when the master cannot be made', async () => {
    const { bridge } = venue(false);
    const onClose = vi.fn();
    view = await mount(<FirstRunWizard createMaster={async () => false} services={services} currencyOfCountry={() => null} onClose={onClose} />);
    await click("Skip — I'll set it up myself");
    expect(onClose).not.toHaveBeenCalled();
    expect(bridge.store.has(DISMISSAL_KEY)).toBe(false);
    expect(document.querySelector('h2')?.textContent).toBe("Let's set this venue up");
  });

  it('finds a language by its name and keeps the choice as the device preference', async () => {
    const { bridge } = venue(false);
    view = await mount(<FirstRunWizard services={services} currencyOfCountry={() => null} onClose={() => undefined} />);
    await type('Find a language', 'fran');
    const shown = [...document.querySelectorAll('.first-run__language-list button')].map((b) => b.textContent);
    expect(shown).toEqual(['Français']);
    await click('Français');
    // French's table is read first, then spoken.
    await settleUntil(() => i18next.language === 'fr', 'French spoken');
    expect(bridge.store.get('user_preferences')).toMatchObject({ language: 'fr' });
    await act(async () => changeLanguage('en'));
  });

  it('refuses a VAT rate above 100 and asks before discarding answers', async () => {
    venue(false);
    view = await mount(<FirstRunWizard services={services} currencyOfCountry={(c) => (c === 'FR' ? 'EUR' : null)} onClose={() => undefined} />);
    await click('Start a new venue');
    await click('Shop');
    await click('Continue');
    await click('No kitchen');
    await type('VAT rate (%)', '100.5');
    expect(named('Continue').hasAttribute('disabled')).toBe(true);
    await type('VAT rate (%)', '10');
    expect(named('Continue').hasAttribute('disabled')).toBe(false);
    await click("Skip — I'll set it up myself");
    expect(document.body.textContent).toContain('Discard my answers');
  });
});

async function sha256(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}
