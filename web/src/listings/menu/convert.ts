// The venue's catalog of one brand turned into the items a listing's menu is published from, what
// the bridge will make of them under the listing's own rules, and the items a listing cannot take.
import { isObject } from '../../platform/guards';
import { itemLabels, type LabelSlug } from './labels';

export type Localized = Record<string, string>;
export type Window = { day: number; open: string; close: string };
export type ModifierOption = { sku: string; name: string; nameLocalized?: Localized; price: number };
export type ModifierGroup = { id: string; name: string; nameLocalized?: Localized; min: number; max: number; options: ModifierOption[] };
export type Fee = {
  id: string; sku?: string; name: string; nameLocalized?: Localized; class: 'container' | 'cup' | 'deposit'; amountMinor: number; multiplier?: number;
};
export type PlatformItem = {
  sku: string;
  gtin?: string;
  name: string;
  basePrice: number;
  currency: string;
  available: boolean;
  stockQuantity?: number;
  sellingUnit?: 'g' | 'kg' | 'ml' | 'l';
  stockUnit?: 'g' | 'ml';
  categoryPath: string[];
  posRef?: { variantId?: string; productId?: string };
  modifierGroups?: ModifierGroup[];
  description?: string;
  fees?: Fee[];
  sellingHours?: Window[];
  labels?: LabelSlug[];
  promotionPercent?: number;
  noDiscounts?: boolean;
  taxRatePercent?: number;
  nameLocalized?: Localized;
  descriptionLocalized?: Localized;
  imageUrl?: string;
};

type Text = string | Localized;
type Option = { slug: string; label: Text; priceDeltaMinor: number | null };
type Modification = { slug: string; label: Text; type: 'choose-one' | 'choose-any'; required: boolean; options: Option[] };

/** A catalog item as the conversion reads it, with the title of its own section. */
export type MenuSource = {
  id: string;
  name: Text;
  priceMinor: number;
  inStock: boolean;
  active: boolean;
  imageUrl: string | null;
  barcodes: { code: string; kind: string | null }[];
  soldBy: string | null;
  description: Text;
  modifications: Modification[];
  tags: string[];
  spiceLevel: number | null;
  minimumAge: number | null;
  sellingHours: Window[];
  promotionPercent: number | null;
  noDiscounts: boolean;
  taxRate: string | null;
  packagingClass: string | null;
  packagingItems: { itemId: string; qty: number | null }[];
  sectionTitle: string;
  /** Available stock in thousandths (on hand less reserved), when the item is counted. */
  stockMilli?: number;
};

export type PriceList = { id: string; name?: string; currency?: string | null; prices?: Record<string, number>; adjustBp?: number | null };
export type TaxRate = { id: string; name?: string; bp: number; toGoBp?: number | null };
export type TaxSettings = { rates: TaxRate[]; defaultRateId: string | null };

export type ConvertInputs = {
  venueCurrency: string;
  priceList: PriceList | null;
  excludedLabels: readonly LabelSlug[];
  packagingOn: boolean;
  tax: TaxSettings | null;
};

export const PACKAGING = ['container', 'cup', 'deposit'] as const;
const MEASURES = ['g', 'kg', 'ml', 'l'] as const;
type Measure = (typeof MEASURES)[number];
const isMeasure = (v: unknown): v is Measure => MEASURES.some((m) => m === v);
const packagingClassOf = (item: MenuSource): Fee['class'] => PACKAGING.find((c) => c === item.packagingClass) ?? 'container';
const isPackagingItem = (item: MenuSource) => PACKAGING.some((c) => c === item.packagingClass);

const LOCALE_TAGS: Record<string, string> = {
  en: 'en-US', ka: 'ka-GE', ar: 'ar-AE', pl: 'pl-PL', es: 'es-ES', fr: 'fr-FR', de: 'de-DE', sv: 'sv-SE', el: 'el-GR', et: 'et-EE', fi: 'fi-FI',
  pt: 'pt-PT', nl: 'nl-NL', it: 'it-IT', cs: 'cs-CZ', hr: 'hr-HR', sl: 'sl-SI', sk: 'sk-SK', ro: 'ro-RO', uk: 'uk-UA', ru: 'ru-RU', no: 'nb-NO',
  he: 'he-IL', da: 'da-DK', id: 'id-ID', sw: 'sw-TZ', hy: 'hy-AM', mk: 'mk-MK', ms: 'ms-MY', vi: 'vi-VN', ca: 'ca-ES',
};
export const localeTag = (code: string): string => LOCALE_TAGS[code] ?? code;
export const baseLanguage = (tag: string): string => (tag.split(/[-_]/)[0] ?? tag).toLowerCase();

/** A language map's text in English (or a tag of English), else its first non-empty text. */
export function displayText(text: Text): string {
  if (typeof text === 'string') return text;
  const entries = Object.entries(text);
  const english = entries.find(([k, v]) => baseLanguage(k) === 'en' && v !== '');
  return english?.[1] ?? entries.find(([, v]) => v !== '')?.[1] ?? '';
}

function localized(text: Text): Localized | undefined {
  if (typeof text === 'string') return undefined;
  const kept = Object.entries(text).filter(([, v]) => v !== '').map(([k, v]) => [localeTag(k), v] as const);
  return kept.length > 0 ? Object.fromEntries(kept) : undefined;
}

/** Halves upward; never below 0. */
export function adjusted(priceMinor: number, adjustBp: number | null | undefined): number {
  if (!adjustBp) return priceMinor;
  return Math.max(0, Math.floor((priceMinor * (10000 + adjustBp) + 5000) / 10000));
}

/** The GTIN check digit holds and the length is one a GTIN has. */
export function validGtin(code: string): boolean {
  if (!/^(\d{8}|\d{12}|\d{13}|\d{14})$/.test(code)) return false;
  let sum = 0;
  for (let i = code.length - 2, weight = 3; i >= 0; i--, weight = 4 - weight) sum += Number(code[i]) * weight;
  return (10 - (sum % 10)) % 10 === Number(code[code.length - 1]);
}

/** Whether a list of its own currency decides which items go up at all. */
export const listInOwnCurrency = (list: PriceList | null, venueCurrency: string): boolean =>
  !!list && typeof list.currency === 'string' && list.currency !== '' && list.currency !== venueCurrency;

function taxPercent(item: MenuSource, tax: TaxSettings | null): number | undefined {
  if (!tax) return undefined;
  const rate = tax.rates.find((r) => r.id === item.taxRate) ?? tax.rates.find((r) => r.id === tax.defaultRateId);
  if (!rate) return undefined;
  return (rate.toGoBp ?? rate.bp) / 100;
}

function stockOf(item: MenuSource): Pick<PlatformItem, 'stockQuantity' | 'stockUnit'> {
  if (item.stockMilli === undefined) return {};
  const milli = Math.max(0, item.stockMilli);
  if (isMeasure(item.soldBy)) {
    const byMass = item.soldBy === 'kg' || item.soldBy === 'g';
    const whole = item.soldBy === 'kg' || item.soldBy === 'l';
    return { stockUnit: byMass ? 'g' : 'ml', stockQuantity: whole ? milli : Math.floor(milli / 1000) };
  }
  return { stockQuantity: Math.floor(milli / 1000) };
}

/** The catalog items a listing publishes, in catalog order, as platform items. */
export function toPlatformItems(items: readonly MenuSource[], inputs: ConvertInputs): PlatformItem[] {
  const list = inputs.priceList;
  const ownCurrency = listInOwnCurrency(list, inputs.venueCurrency);
  const packaging = new Map(items.filter(isPackagingItem).map((i) => [i.id, i]));
  const excluded = new Set(inputs.excludedLabels);
  const out: PlatformItem[] = [];
  for (const item of items) {
    const explicit = list?.prices?.[item.id];
    if (ownCurrency && explicit === undefined) continue;
    if (!item.active) continue;
    if (inputs.packagingOn && isPackagingItem(item)) continue;
    const moveByList = list !== null && explicit === undefined;
    const p: PlatformItem = {
      sku: item.id,
      name: displayText(item.name) || item.id,
      basePrice: explicit ?? (moveByList ? adjusted(item.priceMinor, list.adjustBp) : item.priceMinor),
      currency: list?.currency || inputs.venueCurrency,
      available: item.inStock,
      categoryPath: [item.sectionTitle],
      posRef: { variantId: item.id },
    };
    const gtin = item.barcodes.find((b) => b.kind === 'gtin' && validGtin(b.code));
    if (gtin) p.gtin = gtin.code;
    if (item.imageUrl) p.imageUrl = item.imageUrl;
    const nameLocalized = localized(item.name);
    if (nameLocalized) p.nameLocalized = nameLocalized;
    const description = displayText(item.description);
    if (description) p.description = description;
    const descriptionLocalized = localized(item.description);
    if (descriptionLocalized) p.descriptionLocalized = descriptionLocalized;
    if (item.modifications.length > 0) {
      p.modifierGroups = item.modifications.map((g) => {
        const group: ModifierGroup = {
          id: g.slug, name: displayText(g.label) || g.slug, min: g.type === 'choose-one' && g.required ? 1 : 0,
          max: g.type === 'choose-one' ? 1 : g.options.length,
          options: g.options.map((o) => {
            const option: ModifierOption = { sku: o.slug, name: displayText(o.label) || o.slug, price: o.priceDeltaMinor ?? 0 };
            if (moveByList) option.price = adjusted(option.price, list.adjustBp);
            const names = localized(o.label);
            if (names) option.nameLocalized = names;
            return option;
          }),
        };
        const names = localized(g.label);
        if (names) group.nameLocalized = names;
        return group;
      });
    }
    if (isMeasure(item.soldBy)) p.sellingUnit = item.soldBy;
    Object.assign(p, stockOf(item));
    const labels = itemLabels(item.tags, item.spiceLevel, item.minimumAge).filter((l) => !excluded.has(l));
    if (labels.length > 0) p.labels = labels;
    if (item.sellingHours.length > 0) p.sellingHours = item.sellingHours;
    if (item.promotionPercent !== null) p.promotionPercent = item.promotionPercent;
    if (item.noDiscounts) p.noDiscounts = true;
    const tax = taxPercent(item, inputs.tax);
    if (tax !== undefined) p.taxRatePercent = tax;
    if (inputs.packagingOn) {
      const fees = item.packagingItems.flatMap((need): Fee[] => {
        const pack = packaging.get(need.itemId);
        if (!pack) return [];
        const qty = Math.max(1, Math.floor(need.qty ?? 1));
        const fee: Fee = { id: pack.id, sku: pack.id, name: displayText(pack.name) || pack.id, class: packagingClassOf(pack), amountMinor: pack.priceMinor };
        const names = localized(pack.name);
        if (names) fee.nameLocalized = names;
        if (qty > 1) fee.multiplier = qty;
        return [fee];
      });
      if (fees.length > 0) p.fees = fees;
    }
    out.push(p);
  }
  return out;
}

export type ListingRules = { excludedSkus?: string[]; itemOverrides?: Record<string, number>; markupPercent?: number; nameOverrides?: Record<string, string> };
export type Listed = PlatformItem & { publishedPrice: number; publishedName: string };

/** What the bridge will list under the listing's own rules: a preview, never what is sent. */
export function asListed(items: readonly PlatformItem[], rules: ListingRules): Listed[] {
  const excluded = new Set(rules.excludedSkus ?? []);
  const markup = rules.markupPercent ?? 0;
  return items.filter((i) => !excluded.has(i.sku)).map((i) => {
    const override = rules.itemOverrides?.[i.sku];
    const publishedPrice = override ?? (markup !== 0 ? Math.floor(i.basePrice * (1 + markup / 100) + 0.5) : i.basePrice);
    return { ...i, publishedPrice, publishedName: rules.nameOverrides?.[i.sku] ?? i.name };
  });
}

export type BlockReason = 'option_groups' | 'selling_hours' | 'fees' | 'measure';
export type Capabilities = { supportsOptionGroups?: boolean; supportsSellingHours?: boolean; supportsFees?: boolean };

/** The items a listing cannot take, by code, each with its reasons in one order. */
export function blockedItems(items: readonly PlatformItem[], sources: readonly MenuSource[], caps: Capabilities): Map<string, BlockReason[]> {
  const soldBy = new Map(sources.map((s) => [s.id, s.soldBy]));
  const out = new Map<string, BlockReason[]>();
  for (const item of items) {
    const reasons: BlockReason[] = [];
    if (caps.supportsOptionGroups === false && (item.modifierGroups?.length ?? 0) > 0) reasons.push('option_groups');
    if (caps.supportsSellingHours === false && (item.sellingHours?.length ?? 0) > 0) reasons.push('selling_hours');
    if (caps.supportsFees === false && (item.fees?.length ?? 0) > 0) reasons.push('fees');
    const unit = soldBy.get(item.sku);
    if (unit && !isMeasure(unit)) reasons.push('measure');
    if (reasons.length > 0) out.set(item.sku, reasons);
  }
  return out;
}

// ---- reading the catalog document ----------------------------------------------------------

const str = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const int = (v: unknown): number | null => (typeof v === 'number' && Number.isSafeInteger(v) ? v : null);
function text(v: unknown): Text {
  if (typeof v === 'string') return v;
  if (isObject(v)) return Object.fromEntries(Object.entries(v).filter((e): e is [string, string] => typeof e[1] === 'string'));
  return '';
}
const windowTime = (v: unknown): v is string => typeof v === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(v);

function readItem(value: unknown, sectionTitle: string): MenuSource | null {
  if (!isObject(value)) return null;
  const id = str(value.id);
  const priceMinor = int(value.priceMinor);
  if (!id || priceMinor === null) return null;
  const tags = [value.tags, value.labels].flatMap((l) => (Array.isArray(l) ? l.filter((t): t is string => typeof t === 'string') : []));
  const modifications = (Array.isArray(value.modifications) ? value.modifications : []).filter(isObject).flatMap((g): Modification[] => {
    const slug = str(g.slug);
    if (!slug) return [];
    const options = (Array.isArray(g.options) ? g.options : []).filter(isObject).flatMap((o): Option[] => {
      const s = str(o.slug);
      return s ? [{ slug: s, label: text(o.label ?? o.name ?? s), priceDeltaMinor: int(o.priceDeltaMinor) }] : [];
    });
    return [{ slug, label: text(g.label ?? g.name ?? slug), type: g.type === 'choose-any' ? 'choose-any' : 'choose-one', required: g.required === true, options }];
  });
  const hours = (Array.isArray(value.sellingHours) ? value.sellingHours : []).filter(isObject).flatMap((w): Window[] => {
    const day = int(w.day);
    const { open, close } = w;
    return day !== null && day >= 0 && day <= 6 && windowTime(open) && windowTime(close) ? [{ day, open, close }] : [];
  });
  return {
    id,
    name: text(value.name),
    priceMinor,
    inStock: value.inStock !== false,
    active: value.active !== false,
    imageUrl: str(value.imageUrl) || null,
    barcodes: (Array.isArray(value.barcodes) ? value.barcodes : []).flatMap((b) =>
      typeof b === 'string' ? [{ code: b, kind: null }] : isObject(b) && typeof b.code === 'string' ? [{ code: b.code, kind: str(b.kind) }] : []),
    soldBy: str(value.soldBy) || null,
    description: text(value.description),
    modifications,
    tags,
    spiceLevel: int(value.spiceLevel),
    minimumAge: int(value.minimumAge),
    sellingHours: hours,
    promotionPercent: int(value.promotionPercent),
    noDiscounts: value.noDiscounts === true,
    taxRate: str(value.taxRate),
    packagingClass: str(value.packagingClass),
    packagingItems: (Array.isArray(value.packagingItems) ? value.packagingItems : []).filter(isObject).flatMap((n) => {
      const itemId = str(n.itemId);
      return itemId ? [{ itemId, qty: typeof n.qty === 'number' && Number.isFinite(n.qty) ? n.qty : null }] : [];
    }),
    sectionTitle,
  };
}

/** One brand's items of a catalog document, sections depth first (a section, then its subsections). */
export function readMenuSources(document: unknown, brand: string): MenuSource[] {
  const brands = isObject(document) && Array.isArray(document.brands) ? document.brands : [];
  const entry = brands.filter(isObject).find((b) => b.brand === brand);
  const out: MenuSource[] = [];
  const walk = (sections: unknown) => {
    for (const s of Array.isArray(sections) ? sections.filter(isObject) : []) {
      const title = displayText(text(s.title)) || (str(s.id) ?? '');
      for (const raw of Array.isArray(s.items) ? s.items : []) {
        const item = readItem(raw, title);
        if (item) out.push(item);
      }
      walk(s.sections);
    }
  };
  if (entry) walk(entry.sections);
  return out;
}

/** Stock merged in: units `item:<brand>:<id>` with an on-hand count. */
export function withStock(sources: readonly MenuSource[], brand: string, units: readonly { id: string; onHandMilli: number | null; reservedMilli: number }[]): MenuSource[] {
  const byId = new Map(units.filter((u) => u.onHandMilli !== null).map((u) => [u.id, Math.max(0, (u.onHandMilli ?? 0) - u.reservedMilli)]));
  return sources.map((s) => {
    const milli = byId.get(`item:${brand}:${s.id}`);
    return milli === undefined ? s : { ...s, stockMilli: milli };
  });
}
