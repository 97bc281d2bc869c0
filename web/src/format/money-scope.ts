// Whether a tab may show money, from the money stamps of its range or date: one currency (or
// none stamped) shows it; stamps that could not be read, or two currencies, hold it back.
import type { MoneyStampRow } from '../generated/records';

export type MoneyScope =
  | { kind: 'one'; currency?: string; digits?: number }
  | { kind: 'unknown' }
  | { kind: 'mixed'; currencies: string[] };

export function moneyScope(stamps: MoneyStampRow[] | undefined): MoneyScope {
  if (!stamps) return { kind: 'unknown' };
  const currencies: string[] = [];
  let digits: number | undefined;
  for (const stamp of stamps) {
    if (!stamp.currency) continue;
    if (!currencies.includes(stamp.currency)) currencies.push(stamp.currency);
    if (digits === undefined && stamp.currencyDigits != null) digits = stamp.currencyDigits;
  }
  if (currencies.length > 1) return { kind: 'mixed', currencies };
  return currencies.length === 1 ? { kind: 'one', currency: currencies[0], digits } : { kind: 'one' };
}

export function moneyHeldBack(scope: MoneyScope): boolean {
  return scope.kind !== 'one';
}

// The currencies of a mixed scope as the notice lists them.
export function currencyList(scope: MoneyScope): string {
  return scope.kind === 'mixed' ? scope.currencies.join(', ') : '';
}
