// The orders of the devices list: the usual one, and by name, role or last seen, each either way.
import { standingRank, type Standing } from './standing';

export type SortKey = 'default' | 'name' | 'role' | 'status';
export type SortRow = { id: string; name: string; role: string; active: boolean; master: boolean; standing: Standing };

const names = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
const ROLE_ORDER = ['master', 'terminal', 'kds', 'display', 'kiosk'];
const roleRank = (row: SortRow) => {
  const at = ROLE_ORDER.indexOf(row.master ? 'master' : row.role);
  return at < 0 ? ROLE_ORDER.length : at;
};
const byName = (a: SortRow, b: SortRow) => names.compare(a.name, b.name);

/** Master first, then the active devices, then the revoked ones, each group by name. */
export function usualOrder<T extends SortRow>(rows: readonly T[]): T[] {
  const group = (row: SortRow) => (row.master ? 0 : row.active ? 1 : 2);
  return [...rows].sort((a, b) => group(a) - group(b) || byName(a, b));
}

const COMPARE: Record<Exclude<SortKey, 'default'>, (a: SortRow, b: SortRow) => number> = {
  name: byName,
  role: (a, b) => roleRank(a) - roleRank(b) || byName(a, b),
  status: (a, b) => {
    const [ga, ma] = standingRank(a.standing);
    const [gb, mb] = standingRank(b.standing);
    return ga - gb || ma - mb || byName(a, b);
  },
};

/** The rows in `key`'s order (descending reverses it); equal rows keep the usual order. */
export function sortRows<T extends SortRow>(rows: readonly T[], key: SortKey, descending = false): T[] {
  const usual = usualOrder(rows);
  if (key === 'default') return usual;
  const compare = COMPARE[key];
  // Array.prototype.sort is stable, so ties keep the usual order either way.
  return usual.sort((a, b) => (descending ? compare(b, a) : compare(a, b)));
}

/** A column header's press: ascending, then descending, then back to the usual order. */
export function nextSort(current: { key: SortKey; descending: boolean }, pressed: Exclude<SortKey, 'default'>): { key: SortKey; descending: boolean } {
  if (current.key !== pressed) return { key: pressed, descending: false };
  if (!current.descending) return { key: pressed, descending: true };
  return { key: 'default', descending: false };
}
