// The platform's whole menu, as the bridge reads it back, with the items as the review compares them.
import type { PlatformMenuRead } from '../../intake/platform-menu';
import type { MenuItem } from './compare';

export type WholeMenu = PlatformMenuRead<MenuItem>;

/** The one currency the platform's items carry; none when they carry several or none. */
export function platformCurrency(items: readonly MenuItem[]): string | null {
  const seen = new Set(items.flatMap((i) => (i.currency ? [i.currency] : [])));
  return seen.size === 1 ? [...seen][0]! : null;
}
