// A listing's deductions as the order bridge received them, and the review mark
// ("intake.adjustmentsReviewed") that clears their count. Times are compared as instants: the
// bridge and this terminal may write the same moment with different offsets.

export type Deduction = {
  id: string;
  platform: string;
  orderExternalId: string;
  orderId?: string;
  at: string;
  amountMinor: number;
  currency: string;
  description: string;
  reasons: { key: string; description: string }[];
  receivedAt: string;
};
export type Deductions = { adjustments: Deduction[]; asOf: string | null };

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const instant = (text: unknown): number => (typeof text === 'string' ? Date.parse(text) : NaN);
const str = (v: unknown) => (typeof v === 'string' ? v : '');

/** The bridge's answer, its entries kept in its order; an entry without an id or amount is left out. */
export function readDeductions(answer: unknown): Deductions {
  const list = isObject(answer) && Array.isArray(answer.adjustments) ? answer.adjustments : [];
  const adjustments: Deduction[] = [];
  for (const a of list) {
    if (!isObject(a) || typeof a.id !== 'string' || typeof a.amountMinor !== 'number' || !Number.isSafeInteger(a.amountMinor)) continue;
    const d: Deduction = {
      id: a.id, platform: str(a.platform), orderExternalId: str(a.orderExternalId), at: str(a.at), amountMinor: a.amountMinor,
      currency: str(a.currency), description: str(a.description), receivedAt: str(a.receivedAt),
      reasons: Array.isArray(a.reasons) ? a.reasons.filter(isObject).map((r) => ({ key: str(r.key), description: str(r.description) })) : [],
    };
    if (typeof a.orderId === 'string' && a.orderId !== '') d.orderId = a.orderId;
    adjustments.push(d);
  }
  const asOf = isObject(answer) && typeof answer.asOf === 'string' ? answer.asOf : null;
  return { adjustments, asOf };
}

/** The setting's entries that are readable times. */
export function readReviewed(value: unknown): Record<string, string> {
  if (!isObject(value)) return {};
  return Object.fromEntries(Object.entries(value).filter((e): e is [string, string] => typeof e[1] === 'string' && !Number.isNaN(instant(e[1]))));
}

/** The setting with one listing's reviewed time set; every other entry stays exactly as stored. */
export function withReviewed(current: unknown, listingId: string, at: string): Record<string, unknown> {
  return { ...(isObject(current) ? current : {}), [listingId]: at };
}

/** Received after the reviewed time, or all of them when nothing was reviewed. */
export function isUnreviewed(deduction: Pick<Deduction, 'receivedAt'>, reviewed: string | undefined): boolean {
  if (reviewed === undefined) return true;
  const at = instant(deduction.receivedAt);
  // A time that cannot be read may be new: it counts until someone looks.
  return Number.isNaN(at) || at > instant(reviewed);
}

export function unreviewedCount(list: readonly Pick<Deduction, 'receivedAt'>[], reviewed: string | undefined): number {
  return list.filter((d) => isUnreviewed(d, reviewed)).length;
}

/** The reviewed time after marking: the latest receipt listed, or the old time when that is later. */
export function markedReviewed(list: readonly Pick<Deduction, 'receivedAt'>[], reviewed: string | undefined): string | undefined {
  let best = reviewed;
  for (const d of list) {
    const at = instant(d.receivedAt);
    if (!Number.isNaN(at) && (best === undefined || at > instant(best))) best = d.receivedAt;
  }
  return best;
}

export type CurrencyTotal = { currency: string; count: number; totalMinor: number };

/** One total per upper-cased currency, the most deductions first, then by code. */
export function totalsByCurrency(list: readonly Pick<Deduction, 'currency' | 'amountMinor'>[]): CurrencyTotal[] {
  const totals = new Map<string, CurrencyTotal>();
  for (const d of list) {
    const currency = d.currency.trim().toUpperCase();
    const t = totals.get(currency) ?? { currency, count: 0, totalMinor: 0 };
    t.count++;
    t.totalMinor += d.amountMinor;
    totals.set(currency, t);
  }
  return [...totals.values()].sort((a, b) => b.count - a.count || a.currency.localeCompare(b.currency));
}
