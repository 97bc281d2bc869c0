// VAT rates and repricing. Prices include VAT, so a new rate leaves what the guest pays alone
// unless the venue chooses to keep its net: then each moved item's price follows its rate.
import type { PriceListsDoc, TaxRate as StoredRate } from '../generated/records';
import { copyOf, itemsOf, nameOf, optionsOf, type StoredMenu } from '../order/catalog/catalog-walk';
import { translate } from '../i18n/i18n';

export type TaxRate = { id: string; name: string; bp: number; toGoBp?: number };
export type RateSet = { rates: TaxRate[]; defaultId: string | null };

export type RepricingLine = { itemId: string; brand: string; name: string; fromBp: number; toBp: number; fromMinor: number; toMinor: number };
export type RepricingPlan = { lines: RepricingLine[]; moves: { fromBp: number; toBp: number; count: number }[] };

/** p × (10000 + to) ÷ (10000 + from), to the nearest minor unit, halves up. */
export function reprice(minor: number, fromBp: number, toBp: number): number {
  if (fromBp === toBp) return minor;
  return Math.floor((2 * minor * (10000 + toBp) + (10000 + fromBp)) / (2 * (10000 + fromBp)));
}

function rateOf(item: Record<string, unknown>, set: RateSet): TaxRate | undefined {
  const own = typeof item.taxRate === 'string' && item.taxRate !== '' ? item.taxRate : set.defaultId;
  return set.rates.find((rate) => rate.id === own);
}

export function repricingPlan(menus: readonly StoredMenu[], before: RateSet, after: RateSet): RepricingPlan {
  const lines: RepricingLine[] = [];
  for (const { brand, menu } of menus) {
    for (const item of itemsOf(menu)) {
      const from = rateOf(item, before);
      const to = rateOf(item, after);
      const price = item.priceMinor;
      if (!from || !to || from.bp === to.bp || typeof price !== 'number') continue;
      lines.push({ itemId: String(item.id), brand, name: nameOf(item), fromBp: from.bp, toBp: to.bp, fromMinor: price, toMinor: reprice(price, from.bp, to.bp) });
    }
  }
  const moves: RepricingPlan['moves'] = [];
  for (const line of lines) {
    const move = moves.find((m) => m.fromBp === line.fromBp && m.toBp === line.toBp);
    if (move) move.count += 1;
    else moves.push({ fromBp: line.fromBp, toBp: line.toBp, count: 1 });
  }
  return { lines, moves };
}

/** The rates as they apply to a venue that is or is not a VAT payer: every rate 0 for a non-payer. */
export function ratesAsPayer(set: RateSet, payer: boolean): RateSet {
  if (payer) return set;
  return { defaultId: set.defaultId, rates: set.rates.map((rate) => ({ ...rate, bp: 0, ...(rate.toGoBp !== undefined ? { toGoBp: 0 } : {}) })) };
}

/** The repricing a change of the VAT payer answer offers: from the rates under the old answer to those under the new. */
export const payerChangePlan = (menus: readonly StoredMenu[], set: RateSet, wasPayer: boolean, isPayer: boolean): RepricingPlan =>
  repricingPlan(menus, ratesAsPayer(set, wasPayer), ratesAsPayer(set, isPayer));

/** "1 item moves from 10% to 20%." */
export function movesText(plan: RepricingPlan): string {
  return `${plan.moves
    .map(({ count, fromBp, toBp }) => `${count} ${count === 1 ? 'item moves' : 'items move'} from ${fromBp / 100}% to ${toBp / 100}%`)
    .join('; ')}.`;
}

export const offerClosed = () => translate('corvanto.vat_rules.offer_closed');

/** The menus with each planned item and its option prices repriced; the menus read are left as they were. */
export function repricedMenus(menus: readonly StoredMenu[], plan: RepricingPlan): StoredMenu[] {
  return menus.map(({ brand, menu }) => {
    const copy = copyOf(menu);
    for (const item of itemsOf(copy)) {
      const line = plan.lines.find((l) => l.brand === brand && l.itemId === item.id);
      if (!line) continue;
      item.priceMinor = line.toMinor;
      for (const option of optionsOf(item))
        if (typeof option.priceDeltaMinor === 'number') option.priceDeltaMinor = reprice(option.priceDeltaMinor, line.fromBp, line.toBp);
    }
    return { brand, menu: copy };
  });
}

/**
 * The price-list document with the planned items' prices repriced on every list priced in the
 * venue currency (no `currency` of its own); null when no price moved.
 */
export function repricedPriceLists(document: PriceListsDoc | null, plan: RepricingPlan): PriceListsDoc | null {
  if (document === null) return null;
  const copy = copyOf(document);
  let moved = false;
  for (const list of copy.lists ?? []) {
    const prices = list.prices;
    if ((list.currency !== undefined && list.currency !== null) || prices === undefined) continue;
    for (const line of plan.lines) {
      const minor = prices[line.itemId];
      if (typeof minor !== 'number') continue;
      const next = reprice(minor, line.fromBp, line.toBp);
      if (next !== minor) {
        prices[line.itemId] = next;
        moved = true;
      }
    }
  }
  return moved ? copy : null;
}

/**
 * The writes a save makes, in order, from the step `from` on: the repriced catalog, then the
 * rates. A retry after a refused rates write starts at the rates, so prices are never repriced
 * twice.
 */
export type VatStep = 'catalog' | 'rates';
export function vatSteps(repricing: boolean, from: VatStep | null): VatStep[] {
  const steps: VatStep[] = repricing ? ['catalog', 'rates'] : ['rates'];
  return from ? steps.slice(Math.max(0, steps.indexOf(from))) : steps;
}

export type ReadRates = RateSet & { stored: boolean };

/**
 * The rates as the engine reads "tax.rates"; with none stored or readable, the one standard rate at
 * the headline "venue.vatRateBp". The default is the stored "tax.defaultRateId", else (when no list
 * was read) the first rate.
 */
export function readRates(stored: readonly StoredRate[] | null | undefined, defaultText: string | null, headline: number | null): ReadRates {
  const kept: TaxRate[] = (stored ?? []).map((r) => ({ id: r.id, name: r.name ?? '', bp: r.bp, ...(r.toGoBp !== null ? { toGoBp: r.toGoBp } : {}) }));
  const rates = kept.length > 0 ? kept : [{ id: 'standard', name: translate('corvanto.customers.form.vat_standard'), bp: headline ?? 0 }];
  const defaultId = defaultText !== null ? defaultText : stored != null ? null : rates[0]?.id ?? null;
  return { rates, defaultId: defaultId === '' ? null : defaultId, stored: kept.length > 0 };
}

/** A typed percentage as basis points, rounded to the nearest whole number; none when unreadable. */
export function bpOfText(typed: string): number | null {
  const text = typed.trim().replace(',', '.');
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(text)) return null;
  return Math.round(Number((Number(text) * 100).toPrecision(12)));
}

const rateName = (rate: TaxRate) => rate.name.trim() || rate.id.trim() || '(unnamed)';
const wholeBp = (bp: number) => Number.isInteger(bp) && bp >= 0 && bp <= 10000;

/** What stands in the way of saving the rates, in order. */
export function vatProblems(set: RateSet): string[] {
  const problems: string[] = [];
  const seen = new Set<string>();
  for (const rate of set.rates) {
    const id = rate.id.trim();
    if (id === '') problems.push(`${rateName(rate)}: the rate has no id`);
    else if (seen.has(id)) problems.push(`two rates share the id "${id}"`);
    seen.add(id);
    if (rate.name.trim() === '') problems.push(`${rate.id}: the rate has no name`);
    if (!wholeBp(rate.bp)) problems.push(`${rateName(rate)}: the rate must be between 0% and 100%`);
    if (rate.toGoBp !== undefined && !wholeBp(rate.toGoBp)) problems.push(`${rateName(rate)}: the off-premises rate must be between 0% and 100%`);
  }
  if (set.rates.length > 0) {
    if (set.defaultId !== null && !set.rates.some((r) => r.id === set.defaultId)) problems.push(`the default rate "${set.defaultId}" is not one of the rates listed`);
    if (set.defaultId === null) problems.push('no default rate is picked, so any item that does not name one is charged nothing');
  }
  return problems;
}

/** "18%", or "10% on-premises, 5.5% off-premises" when the off-premises rate differs. */
export function rateLabel(rate: TaxRate): string {
  const pct = `${rate.bp / 100}%`;
  return rate.toGoBp !== undefined && rate.toGoBp !== rate.bp ? `${pct} on-premises, ${rate.toGoBp / 100}% off-premises` : pct;
}

/** The rates as "tax.rates" stores them. */
export function ratesDocument(rates: readonly TaxRate[]): TaxRate[] {
  return rates.map(({ id, name, bp, toGoBp }) => ({ id, name, bp, ...(toGoBp !== undefined ? { toGoBp } : {}) }));
}

export type Suggestion = { country: string; checkedOn: string; source: string; rates: (TaxRate & { covers?: string })[] };

const rate = (id: string, name: string, pct: number, toGoPct?: number, covers?: string): TaxRate & { covers?: string } => ({
  id, name, bp: Math.round(pct * 100), ...(toGoPct !== undefined ? { toGoBp: Math.round(toGoPct * 100) } : {}), ...(covers ? { covers } : {}),
});

/** Each country's rates as checked against its tax authority's publication on the date given. */
export const SUGGESTED_RATES: readonly Suggestion[] = Object.freeze([
  { country: 'LU', checkedOn: '2026-09-07', source: "Administration de l'enregistrement, des domaines et de la TVA", rates: [
    rate('super-reduced', 'Taux super-réduit', 3), rate('reduced', 'Taux réduit', 8), rate('intermediate', 'Taux intermédiaire', 14), rate('standard', 'Taux normal', 17)] },
  { country: 'GE', checkedOn: '2026-11-18', source: 'Revenue Service of Georgia', rates: [rate('standard', 'დღგ-ის განაკვეთი', 18)] },
  { country: 'AE', checkedOn: '2026-11-18', source: 'Federal Tax Authority', rates: [rate('standard', 'Standard rate', 5)] },
  { country: 'CY', checkedOn: '2026-11-18', source: 'Tax Department of the Republic of Cyprus', rates: [
    rate('standard', 'Κανονικός συντελεστής', 19), rate('catering-food', 'Εστίαση — φαγητό', 9, 5), rate('catering-drinks', 'Εστίαση — ποτά', 9, 19),
    rate('reduced-5', 'Μειωμένος συντελεστής 5%', 5), rate('reduced-3', 'Μειωμένος συντελεστής 3%', 3), rate('zero', 'Μηδενικός συντελεστής', 0)] },
  { country: 'EE', checkedOn: '2026-11-18', source: 'Estonian Tax and Customs Board', rates: [
    rate('standard', 'Standardmäär', 24), rate('reduced-13', 'Määr 13%', 13, undefined, 'majutus'), rate('reduced-9', 'Määr 9%', 9), rate('zero', 'Määr 0%', 0)] },
  { country: 'MT', checkedOn: '2026-11-18', source: 'Commissioner for Tax and Customs', rates: [
    rate('standard', 'Standard rate', 18), rate('reduced-12', 'Reduced rate 12%', 12), rate('reduced-7', 'Reduced rate 7%', 7),
    rate('reduced-5', 'Reduced rate 5%', 5), rate('zero', 'Exempt with credit', 0)] },
  { country: 'GB', checkedOn: '2026-11-18', source: 'HM Revenue & Customs', rates: [
    rate('standard', 'Standard rate', 20, undefined, 'catering, food eaten on the premises, hot takeaway food and drink'),
    rate('cold-food', 'Cold food', 20, 0, 'cold food: standard-rated eaten on the premises, zero-rated taken away'),
    rate('reduced', 'Reduced rate', 5), rate('zero', 'Zero rate', 0)] },
]);

/** The default once a country's suggested rates replace the list: the one picked before when the
 * new list still has it, else its standard rate, else its first. Never none: a list without a
 * default charges nothing on an item that names no rate, and cannot be saved. */
export function defaultAfterSuggestion(rates: readonly TaxRate[], before: string | null): string | null {
  if (before !== null && rates.some((r) => r.id === before)) return before;
  return (rates.find((r) => r.id === 'standard') ?? rates[0])?.id ?? null;
}

/** The country's suggested rates when they were checked no more than 365 days before `today` (YYYY-MM-DD). */
export function suggestionFor(country: string | null, today: string): Suggestion | null {
  const entry = SUGGESTED_RATES.find((s) => s.country === (country ?? '').trim().toUpperCase());
  if (!entry) return null;
  const days = (Date.parse(`${today}T00:00:00Z`) - Date.parse(`${entry.checkedOn}T00:00:00Z`)) / 86_400_000;
  return days >= 0 && days <= 365 ? entry : null;
}
