// The order as the drafts take it: the order record the order screen holds, its items' names in
// the catalog's base language, and what its tenders refunded.
import type { OrderView } from '../generated/records';
import type { OrderInput } from './drafts';

// A translation counts for a language when its key is that language or a regional form of it.
function translated(nameI18n: string | null, languages: readonly string[]): string | null {
  if (!nameI18n) return null;
  let names: unknown;
  try {
    names = JSON.parse(nameI18n);
  } catch {
    return null;
  }
  if (typeof names !== 'object' || names === null || Array.isArray(names)) return null;
  const entries = Object.entries(names).filter((e): e is [string, string] => typeof e[1] === 'string' && e[1].trim() !== '');
  for (const language of languages) {
    const found = entries.find(([key]) => key === language || key.startsWith(`${language}-`) || key.startsWith(`${language}_`));
    if (found) return found[1].trim();
  }
  return entries[0]?.[1].trim() ?? null;
}

/** The drafts' order: `baseLanguage` is the first of "catalog.languages", else English. */
export function orderInput(order: OrderView, headlineVatBp: number, baseLanguage = 'en'): OrderInput {
  const languages = [baseLanguage, 'ka', 'en'];
  return {
    items: order.items.map((item) => ({
      id: item.id,
      name: translated(item.nameI18n, languages) ?? item.name,
      code: item.catalogItemId,
      qty: item.qtyMilli > 0 ? item.qtyMilli / 1000 : item.qty,
      lineTotal: item.lineTotalMinor,
      status: item.status,
      vatBp: item.vatBp,
      returnedMilli: item.returnedMilli,
      measure: item.measure,
    })),
    discounts: order.discounts.map((d) => ({ orderItemId: d.orderItemId, amount: d.amountMinor })),
    charges: order.charges.map((c) => ({ label: c.label, kind: c.kind, amount: c.amountMinor, removed: c.removed })),
    total: order.totalMinor,
    headlineVatBp,
    exemptionBasis: order.vatExempt ? (order.vatExemption?.basis ?? '') : null,
    currency: order.currency,
    currencyDigits: order.currencyDigits,
    refundedMinor: order.tenders.reduce((sum, tender) => sum + tender.refundedMinor - tender.refundedRoundingMinor, 0),
  };
}
