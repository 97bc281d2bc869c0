// The staff tab's rules: how a role reads, the id a new role is stored under, a member's initials
// and how long ago they were last active, and the summary of what a role may do.
import type { RoleGrants } from '../generated/records';
import { translate } from '../i18n/i18n';

// The starter roles' names, in the screen's language.
const STARTER_ROLES = new Set(['owner', 'manager', 'cashier']);
const defaultLabel = (roleId: string): string => (STARTER_ROLES.has(roleId) ? translate(`corvanto.roles.starter_${roleId}`) : roleId);

/** The stored label when not blank; the three starter roles by name; any other by its id. */
export function roleLabel(role: Pick<RoleGrants, 'role' | 'label'>): string {
  const label = role.label?.trim();
  return label ? label : defaultLabel(role.role);
}

/** Whether a role's id says more than its name: not when the id is only the name spelt as an id
 *  ("waiter" beside "Waiter"), else a list reads "Waiter waiter". */
export function roleIdShown(role: Pick<RoleGrants, 'role' | 'label'>): boolean {
  return roleIdFor(roleLabel(role), []) !== role.role;
}

/** A new role's id from its name: lower case, runs of anything else "_", "_2" on when taken. */
export function roleIdFor(name: string, taken: readonly string[]): string {
  const base = name.toLowerCase().replace(/[^a-z0-9]+/g, '_').replace(/^_+|_+$/g, '') || 'role';
  if (!taken.includes(base)) return base;
  for (let n = 2; ; n += 1) if (!taken.includes(`${base}_${n}`)) return `${base}_${n}`;
}

/** The label a role stores: none when the name is the role's default label, else the trimmed name. */
export function storedLabel(roleId: string, typed: string): string | null {
  const name = typed.trim();
  return name === defaultLabel(roleId) ? null : name;
}

const startsWord = /^[\p{L}\p{N}]/u;
/** Two letters for a face without a picture; "?" for a blank name. */
export function initials(name: string): string {
  const trimmed = name.trim();
  if (trimmed === '') return '?';
  const words = trimmed.split(/\s+/).filter((w) => startsWord.test(w));
  const picked = words.length >= 2 ? [...words[0]!][0]! + [...words[words.length - 1]!][0]! : [...trimmed].slice(0, 2).join('');
  return [...picked].map((c) => (/[\u10A0-\u10FF]/.test(c) ? c : c.toUpperCase())).join('');
}

export type Age = { key: 'just_now' } | { key: 'minutes_ago' | 'hours_ago'; count: number } | { key: 'at'; when: string } | { key: 'never' };
/** How long before the list was read someone was last active. */
export function lastActive(at: string | null | undefined, loadedAt: number): Age {
  if (!at) return { key: 'never' };
  const then = Date.parse(at);
  if (Number.isNaN(then)) return { key: 'at', when: at };
  const minutes = Math.floor((loadedAt - then) / 60_000);
  if (minutes < 1) return { key: 'just_now' };
  if (minutes < 60) return { key: 'minutes_ago', count: minutes };
  if (minutes < 720) return { key: 'hours_ago', count: Math.floor(minutes / 60) };
  return { key: 'at', when: at };
}

const G = 'corvanto.roles.';
/** Each clause's grants and its text's key. */
const CLAUSES: readonly [readonly string[], string][] = [
  [['order.write'], 'grant_orders'],
  [['order.void'], 'grant_voids'],
  [['order.discount', 'order.comp'], 'grant_discounts_comps'],
  [['order.discount'], 'grant_discounts'],
  [['order.comp'], 'grant_comps'],
  [['order.refund'], 'grant_refunds'],
  [['register.close'], 'grant_register'],
  [['cash.move'], 'grant_cash'],
  [['reports.read'], 'grant_reports'],
  [['cameras.read'], 'grant_cameras'],
  [['catalog.write'], 'grant_catalog'],
  [['catalog.cost'], 'grant_costs'],
  [['venue.write'], 'grant_venue'],
  [['fiscal.write'], 'grant_fiscal'],
  [['backoffice.write'], 'grant_backoffice'],
  [['staff.write'], 'grant_staff'],
  [['training.start'], 'grant_training'],
  [['roles.write'], 'grant_roles'],
  [['devices.write'], 'grant_devices'],
  [['data.reset'], 'grant_data'],
];

/** What a set of grants lets a role do, clause by clause; "Nothing yet" for none. */
export function grantSummary(grants: readonly string[], everything: readonly string[]): string {
  if (everything.length > 0 && everything.every((p) => grants.includes(p))) return translate(`${G}grant_everything`);
  const used = new Set<string>();
  const parts: string[] = [];
  for (const [needs, text] of CLAUSES) {
    if (needs.every((p) => grants.includes(p) && !used.has(p))) {
      needs.forEach((p) => used.add(p));
      parts.push(translate(`${G}${text}`));
    }
  }
  return parts.length > 0 ? parts.join(' · ') : translate(`${G}grant_nothing`);
}
