import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { invoke, setTransport } from '../ipc';
import { installStandIn, type StandIn } from '../testing/bridge';
import { mount as mountNode, settle, type Mounted } from '../testing/dom';
import { idleModeChange, idleProtectionActive, idleSettingsOf } from './idle';
import { SignedIn } from './Lock';
import { SignIn } from './SignIn';
import { showToast, shownToasts } from '../platform/toasts';
import { ACTIVE_STAFF_KEY, LAST_STAFF_KEY, resetStaffState, staffState, type StaffMember } from './state';

// sha256sum of the PINs' text.
const PROOF_1234 = '03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4';
const PROOF_4321 = 'fe2592b42a727e977f055947385b709cc82b16b9a87f88c6abf3900d65d0cdc3';
const PROOF_1235 = '310ced37200b1a0dae25edb263fe52c491f6e467268acab0ffec06666e2ed959';

const ana: StaffMember = { id: 'ana', name: 'Ana', role: 'owner', active: true, hasPin: true };
const bo = { id: 'bo', name: 'Bo', role: 'waiter', active: true, hasPin: true };
const cy = { id: 'cy', name: 'Cy', role: 'waiter', active: false, hasPin: true };
let pins: Record<string, string> = {};

const verify = ({ staffId, pinProof }: Record<string, unknown>) =>
  pins[String(staffId)] === pinProof ? 'accepted' : 'wrong_pin';
const refusal = (code: string, message: string) => ({ kind: 'rejected', rejection: { code, message } });

function bridge(more: Record<string, (args: Record<string, unknown>) => unknown> = {}, store: Record<string, unknown> = {}): StandIn {
  return installStandIn(
    {
      get_staff: () => [bo, cy, ana],
      verify_staff_pin: verify,
      get_permissions: () => ['order.write'],
      report_presence: () => null,
      get_venue_config: () => null,
      ...more,
    },
    store,
  );
}

const buttons = (root: ParentNode) => [...root.querySelectorAll('button')];
function button(root: ParentNode, name: string): HTMLButtonElement {
  const found = buttons(root).filter((b) => (b.getAttribute('aria-label') ?? b.textContent) === name);
  expect(found, `button ${name}`).toHaveLength(1);
  return found[0]!;
}
const click = (root: ParentNode, name: string) => act(async () => button(root, name).click());
async function type(root: ParentNode, digits: string) {
  for (const digit of digits) await click(root, digit);
}
const key = (name: string) => act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: name })));
const shownPin = (root: ParentNode) => root.querySelector('output')?.textContent;
const alertText = (root: ParentNode) => root.querySelector('[role="alert"]')?.textContent ?? null;

// Whatever a case mounted goes when it ends, passed or failed, so that no timer of one runs in the next.
const mounted: Mounted[] = [];
async function mount(node: Parameters<typeof mountNode>[0]) {
  const view = await mountNode(node);
  mounted.push(view);
  return view;
}
/**
 * Lets the page run until the condition holds: PIN proofs take the crypto module a while, and
 * longer on a loaded machine, so the wait is bounded by the clock rather than by turns. `step`
 * lets the page run once (the default needs real timers).
 */
async function until(condition: () => boolean, what: string, step: () => Promise<void> = settle) {
  const deadline = Date.now() + 10_000;
  while (!condition() && Date.now() < deadline) await step();
  expect(condition(), what).toBe(true);
}

beforeEach(() => {
  resetStaffState();
  pins = { ana: PROOF_1234, bo: PROOF_1234 };
});
afterEach(async () => {
  for (const view of mounted.splice(0)) await view.unmount();
  resetStaffState();
  setTransport(undefined);
  vi.useRealTimers();
});

describe('the sign-in screen', () => {
  it('lists the active staff by name with the last one first, and signs in only on a matching PIN', async () => {
    const standIn = bridge({}, { [LAST_STAFF_KEY]: 'bo' });
    const view = await mount(<SignIn />);
    await until(() => buttons(view.container).length > 0, 'the roster');
    expect(buttons(view.container).map((b) => b.textContent)).toEqual(['Bo', 'Ana']);
    await click(view.container, 'Ana');
    expect(view.container.textContent).toContain('Ana, enter your PIN');
    expect(shownPin(view.container)).toBe('—');
    await type(view.container, '432');
    expect(shownPin(view.container)).toBe('•••');
    expect(button(view.container, 'Enter').disabled).toBe(true);
    await type(view.container, '1');
    await click(view.container, 'Enter');
    await until(() => alertText(view.container) !== null, 'the verdict');
    expect(alertText(view.container)).toBe('Wrong PIN');
    expect(shownPin(view.container)).toBe('—');
    expect(staffState.get().staff).toBeNull();

    // Typed on a keyboard, Enter submits.
    for (const digit of '1234') await key(digit);
    await key('Enter');
    await until(() => staffState.get().permissions !== null, 'the sign-in');
    expect(staffState.get()).toMatchObject({ staff: { id: 'ana' }, permissions: ['order.write'], locked: false });
    expect(standIn.callsOf('verify_staff_pin')).toEqual([
      { staffId: 'ana', pinProof: PROOF_4321 },
      { staffId: 'ana', pinProof: PROOF_1234 },
    ]);
    expect(standIn.store.get(ACTIVE_STAFF_KEY)).toBe('ana');
    expect(standIn.callsOf('report_presence')).toEqual([{ staffId: 'ana' }]);
    // Neither the PIN nor its proof is kept or logged anywhere.
    const kept = JSON.stringify([...standIn.store.entries(), standIn.callsOf('plugin:log|log')]);
    expect(kept).not.toContain(PROOF_1234);
    expect(kept).not.toContain('1234');
  });

  it('shows a refusal under its own title, and takes no other verdict for a match', async () => {
    const answers = [
      () => { throw refusal('FORBIDDEN', 'too many wrong PINs — wait 1s and try again'); },
      () => 'maybe',
    ];
    bridge({ verify_staff_pin: () => answers.shift()?.() });
    const view = await mount(<SignIn />);
    await until(() => buttons(view.container).length > 0, 'the roster');
    await click(view.container, 'Ana');
    await type(view.container, '1234');
    await click(view.container, 'Enter');
    await until(() => alertText(view.container) !== null, 'the refusal');
    expect(alertText(view.container)).toBe('Cannot sign in just now — too many wrong PINs — wait 1s and try again');
    await type(view.container, '1234');
    await click(view.container, 'Enter');
    await until(() => alertText(view.container)?.includes('maybe') ?? false, 'the second answer');
    expect(alertText(view.container)).toBe('Cannot sign in just now — unexpected PIN verdict "maybe"');
    expect(staffState.get().staff).toBeNull();
  });

  it('has a first PIN typed twice, starting over on a mismatch', async () => {
    const standIn = bridge({
      get_staff: () => [{ ...bo, hasPin: false }],
      set_staff_pin: ({ staffId, pinHash }) => void (pins[String(staffId)] = String(pinHash)),
    });
    delete pins.bo;
    const view = await mount(<SignIn />);
    await until(() => buttons(view.container).length > 0, 'the roster');
    await click(view.container, 'Bo');
    expect(view.container.textContent).toContain('Choose a PIN — at least 4 digits');
    await type(view.container, '1234');
    await click(view.container, 'Enter');
    expect(view.container.textContent).toContain('Repeat the new PIN');
    await type(view.container, '1243');
    await click(view.container, 'Enter');
    await until(() => alertText(view.container) !== null, 'the mismatch');
    expect(alertText(view.container)).toBe('PINs do not match — start over');
    expect(view.container.textContent).toContain('Choose a PIN');
    expect(standIn.callsOf('set_staff_pin')).toEqual([]);
    for (const attempt of ['1234', '1234']) {
      await type(view.container, attempt);
      await click(view.container, 'Enter');
    }
    await until(() => staffState.get().staff !== null, 'the sign-in');
    expect(standIn.callsOf('set_staff_pin')).toEqual([{ staffId: 'bo', pinHash: PROOF_1234 }]);
    expect(staffState.get().staff?.id).toBe('bo');
  });

  it('asks a manager to stand in before a first PIN is chosen, once someone has a PIN', async () => {
    const standIn = bridge({
      get_staff: () => [ana, { ...bo, hasPin: false }],
      get_staff_holding: ({ permission, exceptStaffId }) => (permission === 'staff.write' && exceptStaffId === 'bo' ? [ana] : []),
      set_staff_pin: ({ staffId, pinHash, managerStaffId, managerPinProof }) => {
        if (managerStaffId !== 'ana' || managerPinProof !== PROOF_1234)
          throw refusal('APPROVAL_REQUIRED', 'setting a first PIN needs someone who may staff.write, and their PIN');
        pins[String(staffId)] = String(pinHash);
        return null;
      },
    });
    delete pins.bo;
    const view = await mount(<SignIn />);
    await until(() => buttons(view.container).length > 0, 'the roster');
    const chooseAs = async (manager: string, pin: string) => {
      await until(() => view.container.textContent?.includes('A manager lets Bo choose a first PIN') ?? false, 'the manager step');
      await click(view.container, manager);
      expect(view.container.textContent).toContain(`${manager}, enter your PIN`);
      // Each PIN is typed once its step asks for it: while a step's answer is worked out, the pad's
      // keys are disabled and would drop what is typed.
      const steps: [string, string][] = [[`${manager}, enter your PIN`, pin], ['Choose a PIN', '4321'], ['Repeat the new PIN', '4321']];
      for (const [step, typed] of steps) {
        await until(() => (view.container.querySelector('#sign-in-prompt')?.textContent ?? '').startsWith(step) &&
          !button(view.container, '1').disabled, `the pad at "${step}"`);
        await type(view.container, typed);
        await click(view.container, 'Enter');
      }
    };
    await click(view.container, 'Bo');
    await chooseAs('Ana', '1235');
    await until(() => alertText(view.container) !== null, 'the refusal');
    expect(alertText(view.container)).toContain('setting a first PIN needs someone who may staff.write, and their PIN');
    expect(staffState.get().staff).toBeNull();
    await chooseAs('Ana', '1234');
    await until(() => staffState.get().staff !== null, 'the sign-in');
    expect(staffState.get().staff?.id).toBe('bo');
    expect(standIn.callsOf('set_staff_pin').slice(-1)[0]).toEqual({
      staffId: 'bo', pinHash: PROOF_4321, managerStaffId: 'ana', managerPinProof: PROOF_1234,
    });
    // Seven PIN proofs, each a while of the crypto module on a loaded machine.
  }, 30_000);

  it('offers adding the first person when nobody is active', async () => {
    let staff: unknown[] = [cy];
    const standIn = bridge({
      get_staff: () => staff,
      staff_create: ({ name, role }) => void (staff = [cy, { id: 'new', name, role, active: true, hasPin: false }]),
    });
    const view = await mount(<SignIn />);
    await until(() => view.container.querySelector('input') !== null, 'the first-person form');
    const input = view.container.querySelector('input')!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, 'Dee');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await click(view.container, 'Add');
    await until(() => view.container.textContent?.includes('Choose a PIN') ?? false, 'the PIN step');
    expect(standIn.callsOf('staff_create')).toEqual([{ name: 'Dee', role: 'owner' }]);
    expect(view.container.textContent).toContain('Choose a PIN');
  });
});

describe('the signed-in state', () => {
  it('takes the notices said to one person away when they sign out or another signs in', async () => {
    bridge({ get_permissions: () => [] });
    staffState.login(bo);
    showToast({ tone: 'success', title: 'Change: $6.00', ms: 60_000 });
    staffState.login(bo);
    expect(shownToasts().map((t) => t.title)).toEqual(['Change: $6.00']);
    staffState.logout();
    expect(shownToasts()).toEqual([]);
    staffState.login(bo);
    showToast({ tone: 'success', title: 'Change: $2.00', ms: 60_000 });
    staffState.login(ana);
    expect(shownToasts()).toEqual([]);
    await settle();
  });

  it('drops a permission answer that arrives after someone else signed in', async () => {
    const held: ((list: string[]) => void)[] = [];
    bridge({ get_permissions: () => new Promise((resolve) => held.push(resolve)) });
    staffState.login(ana);
    staffState.login(bo);
    await settle();
    held[0]!(['venue.write']);
    await settle();
    expect(staffState.get().permissions).toBeNull();
    held[1]!(['order.write']);
    await settle();
    expect(staffState.get()).toMatchObject({ staff: { id: 'bo' }, permissions: ['order.write'] });
  });

  it('restores the last person locked while they are active, and forgets one who is not', async () => {
    for (const [id, restored] of [['ana', true], ['cy', false], ['gone', false]] as const) {
      resetStaffState();
      const standIn = bridge({}, { [ACTIVE_STAFF_KEY]: id });
      await staffState.restoreSignIn();
      expect(staffState.get().staff?.id ?? null, id).toBe(restored ? id : null);
      expect(staffState.get().locked, id).toBe(restored);
      expect(standIn.store.has(ACTIVE_STAFF_KEY), id).toBe(restored);
    }
  });

  it('locks when the back end no longer knows the person', async () => {
    bridge({ set_venue_config_as: () => { throw refusal('UNAUTHENTICATED', 'nobody is signed in as ana'); } });
    staffState.login(ana);
    await expect(invoke('set_venue_config_as', { actorStaffId: 'ana', entries: [] })).rejects.toBeTruthy();
    expect(staffState.get().locked).toBe(true);
  });
});

describe('idle settings', () => {
  // The engine answers the mode it applies ("lock" while a delay is set) and the delay as a number.
  it('read as the engine answered them', () => {
    const cases: [Parameters<typeof idleSettingsOf>[0], ReturnType<typeof idleSettingsOf>, boolean][] = [
      [{ 'security.idleMode': 'lock', 'security.lockAfterMinutes': 5 }, { mode: 'lock', afterMinutes: 5, coverBeforeRoster: false, coverImage: '' }, true],
      [{ 'security.idleMode': 'screensaver', 'security.coverBeforeRoster': true, 'security.coverImage': ' ' }, { mode: 'screensaver', afterMinutes: null, coverBeforeRoster: true, coverImage: '' }, false],
      [{ 'security.idleMode': 'none', 'security.lockAfterMinutes': 5, 'security.coverImage': 'a.png' }, { mode: 'none', afterMinutes: 5, coverBeforeRoster: false, coverImage: 'a.png' }, false],
      [{ 'security.idleMode': 'lock', 'security.lockAfterMinutes': null }, { mode: 'lock', afterMinutes: null, coverBeforeRoster: false, coverImage: '' }, false],
      [{ 'security.idleMode': 'screensaver', 'security.lockAfterMinutes': 0.05 }, { mode: 'screensaver', afterMinutes: 0.05, coverBeforeRoster: false, coverImage: '' }, true],
      [{}, { mode: 'none', afterMinutes: null, coverBeforeRoster: false, coverImage: '' }, false],
    ];
    for (const [read, settings, active] of cases) {
      expect(idleSettingsOf(read), JSON.stringify(read)).toEqual(settings);
      expect(idleProtectionActive(settings), JSON.stringify(read)).toBe(active);
    }
    expect(idleModeChange('lock', null)).toEqual({ entries: [['security.idleMode', 'lock'], ['security.lockAfterMinutes', 5]], afterMinutes: 5 });
    expect(idleModeChange('screensaver', 2)).toEqual({ entries: [['security.idleMode', 'screensaver']], afterMinutes: 2 });
    expect(idleModeChange('none', null)).toEqual({ entries: [['security.idleMode', 'none']], afterMinutes: null });
  });
});

describe('the lock', () => {
  const idle = (mode: string): Record<string, unknown> => ({ 'security.idleMode': mode, 'security.lockAfterMinutes': 1 });
  async function signedIn(mode: string) {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const config = idle(mode);
    const standIn = bridge({
      get_venue_config: () => null,
      read_settings: ({ keys }) => Object.fromEntries((Array.isArray(keys) ? keys : []).map((key) => [String(key), config[String(key)] ?? null])),
    });
    staffState.login(ana);
    const view = await mount(
      <SignedIn>
        <textarea aria-label="Note" />
      </SignedIn>,
    );
    await act(async () => vi.advanceTimersByTimeAsync(0));
    return { view, standIn };
  }
  const wait = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));
  // The timers are fake here, so the page is let run through the real event loop's own turn.
  const answered = (condition: () => boolean) =>
    until(condition, 'the answer', async () => {
      await wait(0);
      await new Promise<void>((resolve) => setImmediate(resolve));
    });

  it('locks after the delay, restarted by a key press, and unlocks only on a matching PIN', async () => {
    const { view, standIn } = await signedIn('lock');
    await wait(50_000);
    await act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' })));
    await wait(50_000);
    expect(staffState.get().locked).toBe(false);
    await wait(10_000);
    expect(staffState.get().locked).toBe(true);
    const cover = view.container.querySelector('[role="dialog"]')!;
    expect(cover.textContent).toContain('Ana');
    expect(cover.textContent).toContain('Locked while nobody was here. Enter your PIN.');
    // The page below takes nothing while locked.
    expect(view.container.querySelector('.staff-work')!.hasAttribute('inert')).toBe(true);

    await type(cover, '123');
    expect(button(cover, 'Unlock').disabled).toBe(true);
    await type(cover, '5');
    await click(cover, 'Unlock');
    await answered(() => alertText(cover) !== null);
    expect(alertText(cover)).toBe('Wrong PIN');
    expect(shownPin(cover)).toBe('—');
    expect(staffState.get().locked).toBe(true);
    await type(cover, '1234');
    await click(cover, 'Unlock');
    await answered(() => !staffState.get().locked);
    expect(staffState.get()).toMatchObject({ staff: { id: 'ana' }, locked: false });
    expect(view.container.querySelector('.staff-work')!.hasAttribute('inert')).toBe(false);
    expect(standIn.callsOf('verify_staff_pin').map((c) => c.pinProof)).toEqual([PROOF_1235, PROOF_1234]);
  });

  it('signs the person out from the lock for someone else', async () => {
    const { view, standIn } = await signedIn('lock');
    await wait(60_000);
    await click(view.container, 'Someone else');
    expect(staffState.get()).toEqual({ staff: null, permissions: null, locked: false });
    expect(standIn.store.has(ACTIVE_STAFF_KEY)).toBe(false);
    expect(standIn.callsOf('report_presence')).toEqual([{ staffId: 'ana' }, { staffId: null }]);
  });

  it('covers with the screensaver without locking, and the waking key reaches nothing below', async () => {
    const { view } = await signedIn('screensaver');
    await wait(60_000);
    expect(staffState.get().locked).toBe(false);
    expect(view.container.textContent).toContain('Touch the screen to carry on.');
    const below = vi.fn();
    window.addEventListener('keydown', below);
    await act(async () => void window.dispatchEvent(new KeyboardEvent('keydown', { key: '7', cancelable: true })));
    window.removeEventListener('keydown', below);
    expect(below).not.toHaveBeenCalled();
    expect(view.container.textContent).not.toContain('Touch the screen to carry on.');
  });
});
