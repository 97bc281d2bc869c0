// The staff tab's rules: how a role reads, the id a new role is stored under, a member's initials
// and how long ago they were last active, and the summary of what a role may do.
import type { RoleGrants } from '../generated/records';

const DEFAULT_LABELS: Readonly<Record<string, string>> = { owner: 'Owner', manager: 'Manager', cashier: 'Cashier' };

/** The stored label when not blank; the three starter roles by name; any other by its id. */
export function roleLabel(role: Pick<RoleGrants, 'role' | 'label'>): string {
  const label = role.label?.trim();
  return label ? label : DEFAULT_LABELS[role.role] ?? role.role;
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
  return name === (DEFAULT_LABELS[roleId] ?? roleId) ? null : name;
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

const CLAUSES: readonly [readonly string[], string][] = [
  [['order.write'], 'takes orders and payments'],
  [['order.void'], 'voids'],
  [['order.discount', 'order.comp'], 'approves discounts and comps'],
  [['order.discount'], 'approves discounts'],
  [['order.comp'], 'approves comps'],
  [['order.refund'], 'refunds'],
  [['register.close'], 'closes the register'],
  [['cash.move'], 'moves cash in and out of the drawer'],
  [['reports.read'], 'sees Reports'],
  [['cameras.read'], 'sees cameras'],
  [['catalog.write'], 'prices the catalog'],
  [['catalog.cost'], 'sees costs and margins'],
  [['venue.write'], "opens the venue's settings"],
  [['fiscal.write'], 'sets up the fiscal device'],
  [['backoffice.write'], 'connects the backoffice'],
  [['staff.write'], 'manages colleagues'],
  [['training.start'], 'starts training'],
  [['roles.write'], 'manages roles'],
  [['devices.write'], 'pairs and revokes terminals'],
  [['data.reset'], 'restores, clears and resets this terminal'],
];

/** What a set of grants lets a role do, clause by clause; "Nothing yet" for none. */
export function grantSummary(grants: readonly string[], everything: readonly string[]): string {
  if (everything.length > 0 && everything.every((p) => grants.includes(p))) return 'Everything';
  const used = new Set<string>();
  const parts: string[] = [];
  for (const [needs, text] of CLAUSES) {
    if (needs.every((p) => grants.includes(p) && !used.has(p))) {
      needs.forEach((p) => used.add(p));
      parts.push(text);
    }
  }
  return parts.length > 0 ? parts.join(' · ') : 'Nothing yet';
}
