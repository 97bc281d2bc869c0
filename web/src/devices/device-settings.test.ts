import { describe, expect, it } from 'vitest';

import type { DevicePayments, DevicePolicy } from '../generated/records';
import { cashFiscalisedElsewhere, paymentsChanged, paymentsOf, policyChanged, policyOf, saveBlocked, workingCopy, type WorkingCopy } from './device-settings';

type Stored = { role: string; formFactor: string | null; policy: DevicePolicy; payments: DevicePayments | null };
const till = (over: Partial<Stored> = {}): Stored => ({ role: 'terminal', formFactor: 'desktop', policy: {}, payments: null, ...over });
const methods = [
  { id: 'cash', kind: 'cash', enabled: true },
  { id: 'card', kind: 'card', enabled: true },
  { id: 'old', kind: 'card', enabled: false },
];

describe('the working copy', () => {
  it.each([
    ['a desktop till with nothing stored', till(), { leave: 'confirm', jobs: ['orders', 'price', 'count', 'receive', 'labels'], personal: false, biometrics: true, pay: 'every', ticked: [] }],
    ['a phone with nothing stored is personal', till({ formFactor: 'phone' }), { personal: true }],
    ['stored jobs come in the fixed order', till({ policy: { jobs: ['intake', 'orders', 'bogus'] } }), { jobs: ['orders', 'intake'] }],
    ['biometrics off only when stored false', till({ policy: { biometrics: false, personal: true } }), { biometrics: false, personal: true }],
    ['an empty list takes no payment', till({ payments: { options: [] } }), { pay: 'none' }],
    ['a list ticks its ids', till({ payments: { options: ['card'] } }), { pay: 'only', ticked: ['card'] }],
  ])('%s', (_, stored, expected) => {
    expect(workingCopy(stored)).toMatchObject(expected);
  });
});

describe('what the dialog sends', () => {
  const edit = (stored: Stored, change: Partial<WorkingCopy>) => {
    const copy = { ...workingCopy(stored), ...change };
    return { policy: policyOf(copy, stored), payments: paymentsOf(copy, methods), copy };
  };

  it.each<[string, Stored, Partial<WorkingCopy>, DevicePolicy]>([
    ['unchanged sends an empty policy', till(), {}, {}],
    ['the phone left personal sends nothing', till({ formFactor: 'phone' }), {}, {}],
    ['the five defaults without intake drop jobs', till({ policy: { jobs: ['orders', 'intake'] } }), { jobs: ['orders', 'price', 'count', 'receive', 'labels'] }, {}],
    ['one job less is sent in order', till(), { jobs: ['labels', 'orders'] }, { jobs: ['orders', 'labels'] }],
    ['a shared phone says so', till({ formFactor: 'phone' }), { personal: false }, { personal: false }],
    ['biometrics off only counts when personal', till(), { biometrics: false }, {}],
    ['personal without biometrics', till(), { personal: true, biometrics: false }, { personal: true, biometrics: false }],
    ['a kitchen screen sends only its leave', { ...till(), role: 'kds' }, { leave: 'manager', jobs: [] }, { leave: 'manager' }],
  ])('%s', (_, stored, change, expected) => {
    expect(edit(stored, change).policy).toEqual(expected);
  });

  it('counts a policy changed by its keys and values, not their order or unset keys', () => {
    expect(policyChanged({ leave: 'manager', personal: true }, { personal: true, leave: 'manager' })).toBe(false);
    expect(policyChanged({}, { jobs: null })).toBe(false);
    expect(policyChanged({ personal: false }, {})).toBe(true);
    const phone = till({ formFactor: 'phone' });
    expect(policyChanged(edit(phone, {}).policy, phone.policy)).toBe(false);
  });

  it.each<[string, Partial<WorkingCopy>, DevicePayments | null]>([
    ['every option', { pay: 'every', ticked: ['card'] }, null],
    ['no payment', { pay: 'none', ticked: ['card'] }, { options: [] }],
    ['the ticked enabled ones in the venue order', { pay: 'only', ticked: ['old', 'card', 'cash'] }, { options: ['cash', 'card'] }],
  ])('payments: %s', (_, change, expected) => {
    expect(edit(till(), change).payments).toEqual(expected);
  });

  it('counts payments changed on terminals only', () => {
    expect(paymentsChanged(null, null, 'terminal')).toBe(false);
    expect(paymentsChanged({ options: [] }, null, 'terminal')).toBe(true);
    expect(paymentsChanged({ options: ['card'] }, { options: ['card'] }, 'terminal')).toBe(false);
    expect(paymentsChanged({ options: ['card', 'cash'] }, { options: ['cash', 'card'] }, 'terminal')).toBe(true);
    expect(paymentsChanged({ options: [] }, null, 'kds')).toBe(false);
  });

  it('blocks Save while a terminal has no job, and names where cash is fiscalised', () => {
    expect(saveBlocked({ ...workingCopy(till()), jobs: [] }, 'terminal')).toBe(true);
    expect(saveBlocked({ ...workingCopy(till()), jobs: [] }, 'kds')).toBe(false);
    const copy = workingCopy(till());
    expect(cashFiscalisedElsewhere(copy, methods, true)).toBe(true);
    expect(cashFiscalisedElsewhere(copy, methods, false)).toBe(false);
    expect(cashFiscalisedElsewhere({ ...copy, pay: 'only', ticked: ['card'] }, methods, true)).toBe(false);
    expect(cashFiscalisedElsewhere({ ...copy, pay: 'none' }, methods, true)).toBe(false);
  });
});
