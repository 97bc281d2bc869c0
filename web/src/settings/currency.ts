// Converting the venue's stored amounts to a new currency at a typed rate, exactly, in BigInt.
// The plan is fixed from what was read before the first write; a failed step is tried again
// from that step, so no amount is ever converted twice.
import { copyOf, itemsOf, nameOf, optionsOf, type StoredMenu } from '../order/catalog/catalog-walk';
import type { ChargeDef, CurrencyChangeDoc, PriceListsDoc } from '../generated/records';
import type { PaymentOption } from '../order/pay-math';
import type { SettingEntry } from '../platform/settings';
import { translate } from '../i18n/i18n';

export type Factor = { numerator: number; denominator: number };
export type CurrencyChange = { fromCurrency: string; toCurrency: string; fromDigits: number; toDigits: number };

/**
 * The old-to-new factor from a rate typed as "old units one new unit is worth": digits with an
 * optional point, read exactly as N ÷ 10^d, so the factor is 10^d ÷ N. None when unreadable.
 */
export function factorOf(typed: string): Factor | null {
  const text = typed.trim().replace(',', '.');
  const match = /^(\d+)(?:\.(\d*))?$/.exec(text);
  if (!match) return null;
  const decimals = (match[2] ?? '').length;
  const n = Number(`${match[1]}${match[2] ?? ''}`);
  if (!Number.isSafeInteger(n) || n <= 0 || !Number.isSafeInteger(10 ** decimals)) return null;
  return { numerator: 10 ** decimals, denominator: n };
}

/** a × n × 10^toDigits ÷ (m × 10^fromDigits), to the nearest minor unit, halves away from zero. */
export function convertAmount(minor: number, factor: Factor, change: CurrencyChange): number {
  const x = BigInt(minor) * BigInt(factor.numerator) * 10n ** BigInt(change.toDigits);
  const y = BigInt(factor.denominator) * 10n ** BigInt(change.fromDigits);
  const magnitude = (2n * (x < 0n ? -x : x) + y) / (2n * y);
  return Number(x < 0n ? -magnitude : magnitude);
}

/** What the dialog reads before it can convert, all at once. */
export type MoneyDocuments = {
  menus: StoredMenu[];
  priceLists: PriceListsDoc | null;
  charges: ChargeDef[] | null;
  paymentMethods: PaymentOption[];
  thresholds: { void: number | null; comp: number | null; discount: number | null };
  cashRounding: { enabled: boolean; incrementMinor: number } | null;
};

export type Counts = { prices: number; costs: number; optionDeltas: number; listRows: number; charges: number; surcharges: number; thresholds: number; rounding: number };
export type ConversionPlan = {
  converted: MoneyDocuments;
  counts: Counts;
  examples: { name: string; fromMinor: number; toMinor: number }[];
};

export function conversionPlan(read: MoneyDocuments, factor: Factor, change: CurrencyChange): ConversionPlan {
  const convert = (minor: number) => convertAmount(minor, factor, change);
  const counts: Counts = { prices: 0, costs: 0, optionDeltas: 0, listRows: 0, charges: 0, surcharges: 0, thresholds: 0, rounding: 0 };
  const examples: ConversionPlan['examples'] = [];
  const converted: MoneyDocuments = copyOf(read);

  for (const { menu } of converted.menus) {
    for (const item of itemsOf(menu)) {
      if (typeof item.priceMinor === 'number') {
        const from = item.priceMinor;
        const to = convert(from);
        item.priceMinor = to;
        counts.prices += 1;
        if (examples.length < 3) examples.push({ name: nameOf(item), fromMinor: from, toMinor: to });
      }
      if (typeof item.costMinor === 'number') {
        item.costMinor = convert(item.costMinor);
        counts.costs += 1;
      }
      for (const option of optionsOf(item))
        if (typeof option.priceDeltaMinor === 'number') {
          option.priceDeltaMinor = convert(option.priceDeltaMinor);
          counts.optionDeltas += 1;
        }
    }
  }
  for (const { currency, prices } of converted.priceLists?.lists ?? []) {
    const ours = currency === undefined || currency === null || currency.toUpperCase() === change.fromCurrency.toUpperCase();
    if (!ours || prices === undefined) continue;
    for (const [id, minor] of Object.entries(prices)) {
      prices[id] = convert(minor);
      counts.listRows += 1;
    }
  }
  for (const charge of converted.charges ?? [])
    if (typeof charge.amountMinor === 'number') {
      charge.amountMinor = convert(charge.amountMinor);
      counts.charges += 1;
    }
  for (const { surcharge } of converted.paymentMethods) {
    if (!surcharge) continue;
    let changed = false;
    if (surcharge.basis === 'fixed') {
      const next = convert(surcharge.amountMinor);
      changed ||= next !== surcharge.amountMinor;
      surcharge.amountMinor = next;
    }
    const gate = surcharge.gate;
    if (gate) {
      const next = convert(gate.totalMinor);
      changed ||= next !== gate.totalMinor;
      gate.totalMinor = next;
    }
    if (changed) counts.surcharges += 1;
  }
  for (const key of ['void', 'comp', 'discount'] as const) {
    const threshold = converted.thresholds[key];
    if (threshold === null || threshold === 0) continue;
    converted.thresholds[key] = convert(threshold);
    counts.thresholds += 1;
  }
  if (converted.cashRounding) {
    const before = converted.cashRounding.incrementMinor;
    converted.cashRounding.incrementMinor = Math.max(1, convert(before));
    if (converted.cashRounding.incrementMinor !== before) counts.rounding = 1;
  }
  return { converted, counts, examples };
}

export function totalMoved(counts: Counts): number {
  return Object.values(counts).reduce((sum, n) => sum + n, 0);
}

/** The change record appended to "venue.currencyChanges"; with a factor only when amounts were converted. */
export function changeRecord(change: CurrencyChange, at: string, factor: Factor | null): CurrencyChangeDoc {
  return { at, ...change, ...(factor ? { rate: { numerator: factor.numerator, denominator: factor.denominator } } : {}) };
}

export type ConversionStep = 'settings' | 'priceLists' | 'catalog' | 'record';
export const CONVERSION_STEPS: readonly ConversionStep[] = ['settings', 'priceLists', 'catalog', 'record'];

/** The steps still to run: all of them, or from the one that failed on. */
export function stepsFrom(failed: ConversionStep | null, hasCatalog: boolean): ConversionStep[] {
  const steps = CONVERSION_STEPS.filter((step) => step !== 'catalog' || hasCatalog);
  return failed ? steps.slice(Math.max(0, steps.indexOf(failed))) : [...steps];
}

/**
 * The one settings write of the first step: charges, payment options, thresholds and the rounding
 * step, each in its own type. A threshold the engine reads as none has nothing to convert and is
 * left as stored.
 */
export function settingsEntries(converted: MoneyDocuments): SettingEntry[] {
  const { charges, paymentMethods, thresholds, cashRounding } = converted;
  const entries: SettingEntry[] = [];
  if (charges !== null) entries.push(['charges', charges]);
  entries.push(['payments.methods', paymentMethods]);
  if (thresholds.void !== null) entries.push(['approvals.voidThresholdMinor', thresholds.void]);
  if (thresholds.comp !== null) entries.push(['approvals.compThresholdMinor', thresholds.comp]);
  if (thresholds.discount !== null) entries.push(['approvals.discountThresholdMinor', thresholds.discount]);
  if (cashRounding) entries.push(['payments.cashRounding', cashRounding]);
  return entries;
}

/** Who may convert: every write of the conversion needs its permission, and the missing one is named. */
export function conversionRefusal(held: ReadonlySet<string>): string | null {
  for (const permission of ['venue.write', 'sales.write', 'catalog.write'])
    if (!held.has(permission)) return translate('corvanto.currency_rules.needs_permission', { permission });
  return null;
}
