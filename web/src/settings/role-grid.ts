// What a role may do, laid out as the role editor shows it: permission modules in categories,
// each with a "See" and a "Change" toggle and single acts, and the reads that a change or an act
// brings with it.
import type { Permission } from '../generated/records';
import { oneOf } from '../platform/guards';

export type Category = 'orders' | 'day' | 'venue' | 'fiscal' | 'connections' | 'people' | 'terminal';
export type RoleModule = { key: string; category: Category; see?: Permission; change?: Permission; acts: readonly Permission[] };

export const CATEGORIES: readonly Category[] = ['orders', 'day', 'venue', 'fiscal', 'connections', 'people', 'terminal'];

export const MODULES: readonly RoleModule[] = [
  { key: 'orders', category: 'orders', acts: ['order.void', 'order.discount', 'order.comp', 'order.write_off', 'order.refund', 'order.remove_charge', 'order.vat_exempt'] },
  { key: 'catalog', category: 'venue', change: 'catalog.write', acts: ['catalog.cost'] },
  { key: 'venue', category: 'venue', change: 'venue.write', acts: [] },
  { key: 'hardware', category: 'venue', change: 'hardware.write', acts: [] },
  { key: 'sales', category: 'venue', change: 'sales.write', acts: [] },
  { key: 'fiscal', category: 'fiscal', see: 'fiscal.read', change: 'fiscal.write', acts: [] },
  { key: 'backoffice', category: 'connections', see: 'backoffice.read', change: 'backoffice.write', acts: [] },
  { key: 'intake', category: 'connections', change: 'intake.write', acts: [] },
  { key: 'cameras', category: 'connections', see: 'cameras.read', change: 'cameras.write', acts: [] },
  { key: 'devices', category: 'connections', change: 'devices.write', acts: [] },
  { key: 'staff', category: 'people', change: 'staff.write', acts: ['training.start'] },
  { key: 'roles', category: 'people', change: 'roles.write', acts: [] },
  { key: 'customers', category: 'people', see: 'customers.read', change: 'customers.write', acts: ['customers.erase'] },
  { key: 'reservations', category: 'people', see: 'reservations.read', change: 'reservations.write', acts: [] },
  { key: 'preorders', category: 'people', see: 'preorders.read', change: 'preorders.write', acts: ['preorders.keep'] },
  { key: 'timeclock', category: 'people', see: 'timeclock.read', change: 'timeclock.write', acts: [] },
  { key: 'loyalty', category: 'people', see: 'loyalty.read', acts: ['loyalty.enrol', 'loyalty.redeem', 'loyalty.claim', 'loyalty.adjust'] },
  { key: 'register', category: 'day', acts: ['register.close', 'cash.move'] },
  { key: 'reports', category: 'day', see: 'reports.read', acts: [] },
  { key: 'purchasing', category: 'day', see: 'purchasing.read', change: 'purchasing.write', acts: [] },
  { key: 'inventory', category: 'day', see: 'inventory.read', change: 'inventory.write', acts: [] },
  { key: 'costing', category: 'day', change: 'costing.write', acts: [] },
  { key: 'supply', category: 'day', acts: ['supply.buy'] },
  { key: 'data', category: 'terminal', acts: ['data.export', 'data.reset'] },
];

/** The "See" permission that granting a change or an act brings with it. */
export const IMPLIED: Readonly<Partial<Record<string, Permission>>> = {
  'venue.write': 'venue.read', 'hardware.write': 'hardware.read', 'sales.write': 'sales.read', 'fiscal.write': 'fiscal.read',
  'backoffice.write': 'backoffice.read', 'intake.write': 'intake.read', 'cameras.write': 'cameras.read', 'devices.write': 'devices.read',
  'staff.write': 'staff.read', 'inventory.write': 'inventory.read', 'purchasing.write': 'purchasing.read', 'costing.write': 'catalog.cost',
  'customers.write': 'customers.read', 'customers.erase': 'customers.read', 'reservations.write': 'reservations.read',
  'preorders.write': 'preorders.read', 'preorders.keep': 'preorders.read', 'timeclock.write': 'timeclock.read',
  'loyalty.enrol': 'loyalty.read', 'loyalty.redeem': 'loyalty.read', 'loyalty.claim': 'loyalty.read', 'loyalty.adjust': 'loyalty.read',
};

const modulePermissions = (m: RoleModule): Permission[] => [m.see, m.change, ...m.acts].filter((p): p is Permission => p !== undefined);

/** Everything a role can be given: order taking, this terminal, every module's permissions and the reads they bring. */
export const EVERYTHING: readonly Permission[] = [...new Set<Permission>([
  'order.write', 'terminal.write', ...MODULES.flatMap(modulePermissions), ...Object.values(IMPLIED).filter((p): p is Permission => p !== undefined),
])];

export const isPermission = (value: unknown): value is Permission => oneOf(EVERYTHING, value);

// The permissions with a tick of their own: a read that has one stays when what brought it goes.
const OWN_TOGGLE = new Set<string>(MODULES.flatMap((m) => [...(m.see ? [m.see] : []), ...m.acts]));

/** The grants with the permission added, and the read it brings. */
export function grant(grants: readonly string[], permission: string): string[] {
  const implied = IMPLIED[permission];
  return [...new Set([...grants, permission, ...(implied ? [implied] : [])])];
}

/** The grants without the permission, and without the read it brought unless that read has its own
 *  toggle (or another grant still brings it). */
export function revoke(grants: readonly string[], permission: string): string[] {
  const left = grants.filter((p) => p !== permission);
  const implied = IMPLIED[permission];
  if (!implied || OWN_TOGGLE.has(implied)) return left;
  const stillBrought = left.some((p) => IMPLIED[p] === implied);
  return stillBrought ? left : left.filter((p) => p !== implied);
}

/** A category's granted permissions over all of its modules' permissions. */
export function categoryCount(grants: readonly string[], category: Category): { on: number; of: number } {
  const all = MODULES.filter((m) => m.category === category).flatMap(modulePermissions);
  return { on: all.filter((p) => grants.includes(p)).length, of: all.length };
}

/** Whether two grant lists hold the same permissions, whatever their order. */
export const sameGrants = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((p) => b.includes(p)) && b.every((p) => a.includes(p));
