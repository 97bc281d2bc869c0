import { describe, expect, it } from 'vitest';

import { categoryCount, EVERYTHING, grant, revoke, sameGrants } from './role-grid';
import { grantSummary, roleIdShown } from '../staff/staff-roles';

describe('the role grid', () => {
  it.each([
    ['a change brings its read', [], 'venue.write', ['venue.write', 'venue.read']],
    ['an act brings its read', ['order.write'], 'loyalty.enrol', ['order.write', 'loyalty.enrol', 'loyalty.read']],
    ['costing brings seeing costs', [], 'costing.write', ['costing.write', 'catalog.cost']],
    ['a grant already there changes nothing', ['order.void'], 'order.void', ['order.void']],
  ])('granting: %s', (_, grants, permission, expected) => {
    expect(grant(grants, permission)).toEqual(expected);
  });

  it.each([
    ['takes the read that has no tick of its own', ['venue.write', 'venue.read'], 'venue.write', []],
    ['keeps a read that has its own tick', ['fiscal.write', 'fiscal.read'], 'fiscal.write', ['fiscal.read']],
    ['keeps seeing costs, an act of its own', ['costing.write', 'catalog.cost'], 'costing.write', ['catalog.cost']],
    ['keeps a read another grant still brings', ['customers.write', 'customers.erase', 'customers.read'], 'customers.erase', ['customers.write', 'customers.read']],
  ])('revoking: %s', (_, grants, permission, expected) => {
    expect(revoke(grants, permission)).toEqual(expected);
  });

  it('counts a category’s ticks over all of its modules’ permissions', () => {
    expect(categoryCount([], 'orders')).toEqual({ on: 0, of: 7 });
    expect(categoryCount(['order.void', 'order.comp', 'venue.write'], 'orders')).toEqual({ on: 2, of: 7 });
    expect(categoryCount(['fiscal.read'], 'fiscal')).toEqual({ on: 1, of: 2 });
  });

  it('reads the whole set as "Everything" and a part of it clause by clause', () => {
    expect(grantSummary([...EVERYTHING], EVERYTHING)).toBe('Everything');
    expect(grantSummary(EVERYTHING.filter((p) => p !== 'data.reset'), EVERYTHING)).not.toBe('Everything');
    expect(grantSummary(['order.write', 'order.discount', 'order.comp'], EVERYTHING)).toBe('takes orders and payments · approves discounts and comps');
    expect(EVERYTHING).toHaveLength(new Set(EVERYTHING).size);
    expect(EVERYTHING).toEqual(expect.arrayContaining(['order.write', 'terminal.write', 'venue.read', 'staff.read', 'catalog.cost']));
  });

  it('compares grants as sets', () => {
    expect(sameGrants(['a', 'b'], ['b', 'a'])).toBe(true);
    expect(sameGrants(['a'], ['a', 'b'])).toBe(false);
  });
});

describe('a role in the list', () => {
  it.each([
    [{ role: 'waiter', label: 'Waiter' }, false],
    [{ role: 'owner', label: null }, false],
    [{ role: 'head_chef', label: 'Head chef' }, false],
    [{ role: 'bar', label: 'Night bar' }, true],
    [{ role: 'custom_7', label: null }, false],
  ])('%o shows its id: %s', (role, shown) => {
    expect(roleIdShown(role)).toBe(shown);
  });
});
