// A platform's catalog turned once into sections of the venue's own catalog: prices with the
// platform's markup taken off, names keyed by base language, each code and each barcode once,
// and the platform's category tree folded to two levels.
import type { Localized, PlatformCategory, PlatformItem } from './platform-catalog';
import { translate } from '../../i18n/i18n';

export const MARKUP_MAX = 99;

export type MarkupReading = { markup: number } | { problem: true };

/** Blank or 0 keeps prices; a whole number 1 to 99; anything else is refused. */
export function readMarkup(typed: string): MarkupReading {
  const text = typed.trim();
  if (text === '') return { markup: 0 };
  if (!/^\d+$/.test(text)) return { problem: true };
  const markup = Number(text);
  return markup <= MARKUP_MAX ? { markup } : { problem: true };
}

/** `minor` divided by (100 + markup) ÷ 100, to the nearest integer with halves upward. */
export function withoutMarkup(minor: number, markup: number): number {
  if (markup === 0) return minor;
  const divisor = 100 + markup;
  return Math.floor((2 * minor * 100 + divisor) / (2 * divisor));
}

/** Lower case, runs of anything but a-z and 0-9 as one dash, trimmed of dashes, at most 48 characters. */
export function seedSlug(text: string, taken: Set<string>, fallback: string): string {
  const base = text.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 48) || fallback;
  let slug = base;
  for (let n = 2; taken.has(slug); n++) slug = `${base}-${n}`;
  taken.add(slug);
  return slug;
}

/** A GTIN-8, -12, -13 or -14 whose check digit is right. */
export function validGtin(code: string): boolean {
  if (!/^(\d{8}|\d{12}|\d{13}|\d{14})$/.test(code)) return false;
  const digits = [...code].map(Number);
  const check = digits.pop()!;
  const sum = digits.reverse().reduce((acc, d, i) => acc + d * (i % 2 === 0 ? 3 : 1), 0);
  return (10 - (sum % 10)) % 10 === check;
}

export const baseLanguage = (tag: string) => tag.split(/[-_]/)[0]!.toLowerCase();

/** Translations keyed by base language (the first non-empty text of a language wins), the plain text under `base` when it has none. */
function languageMap(plain: string | undefined, translations: Localized | undefined, base: string): Localized {
  const out: Localized = {};
  for (const [tag, text] of Object.entries(translations ?? {})) {
    const lang = baseLanguage(tag);
    if (text.trim() !== '' && !(lang in out)) out[lang] = text;
  }
  if (!(base in out) && plain && plain.trim() !== '') out[base] = plain;
  return out;
}

const SPICE: Readonly<Record<string, number>> = { spicy_mild: 1, spicy: 2, spicy_medium: 2, spicy_hot: 3 };

export type SeedReport = {
  items: number; sections: number; subsections: number; withOptionGroups: number; withPhotos: number;
  skippedNoIdentity: number; duplicateSkus: number; duplicateBarcodes: number; invalidBarcodes: number; withFees: number;
  example?: { name: string; platformMinor: number; houseMinor: number };
};
export type SeedSection = { id: string; title: Localized; items: Record<string, unknown>[]; sections: SeedSection[] };

type Bucket = { name: string; nameLocalized?: Localized; items: Record<string, unknown>[]; children: Bucket[] };

function modifications(item: PlatformItem, markup: number, base: string): Record<string, unknown>[] {
  const groupSlugs = new Set<string>();
  return (item.optionGroups ?? []).filter((g) => g.options.length > 0).map((g) => {
    const optionSlugs = new Set<string>();
    return {
      slug: seedSlug(g.name, groupSlugs, 'group'),
      label: languageMap(g.name, g.nameLocalized, base),
      type: g.max === 1 ? 'choose-one' : 'choose-any',
      required: (g.min ?? 0) >= 1,
      options: g.options.map((o) => {
        const delta = withoutMarkup(o.price, markup);
        const code = o.sku?.trim();
        return {
          slug: seedSlug(code ? code : o.name, optionSlugs, 'option'),
          label: languageMap(o.name, o.nameLocalized, base),
          ...(delta !== 0 ? { priceDeltaMinor: delta } : {}),
        };
      }),
    };
  });
}

/** The platform catalog as sections of one brand, and what the copy did. */
export function seedSections(items: readonly PlatformItem[], tree: readonly PlatformCategory[] | null, markup: number, base: string): { sections: SeedSection[]; report: SeedReport } {
  const report: SeedReport = {
    items: 0, sections: 0, subsections: 0, withOptionGroups: 0, withPhotos: 0,
    skippedNoIdentity: 0, duplicateSkus: 0, duplicateBarcodes: 0, invalidBarcodes: 0, withFees: 0,
  };
  const byId = new Map((tree ?? []).map((c) => [c.id, c]));
  const depthOne = (c: PlatformCategory) => !c.parentId || !byId.has(c.parentId);
  const buckets = new Map<string, Bucket>();
  const tops: Bucket[] = [];
  for (const c of tree ?? []) if (depthOne(c)) {
    const b: Bucket = { name: c.name, nameLocalized: c.nameLocalized, items: [], children: [] };
    buckets.set(c.id, b);
    tops.push(b);
  }
  for (const c of tree ?? []) if (!depthOne(c) && depthOne(byId.get(c.parentId!)!)) {
    const b: Bucket = { name: c.name, nameLocalized: c.nameLocalized, items: [], children: [] };
    buckets.set(c.id, b);
    buckets.get(c.parentId!)!.children.push(b);
  }
  // Deeper categories join their second-level ancestor; a loop in the tree is cut where it closes.
  const bucketOf = (c: PlatformCategory): Bucket | undefined => {
    const seen = new Set<string>();
    let at: PlatformCategory | undefined = c;
    while (at && !buckets.has(at.id) && !seen.has(at.id)) {
      seen.add(at.id);
      at = at.parentId ? byId.get(at.parentId) : undefined;
    }
    return at ? buckets.get(at.id) : undefined;
  };
  const findCategory = (ref: { name: string; nameLocalized?: Localized }) =>
    (tree ?? []).find((c) => c.name === ref.name) ?? (tree ?? []).find((c) => Object.values(c.nameLocalized ?? {}).includes(ref.name)
      || Object.values(ref.nameLocalized ?? {}).some((n) => n === c.name));
  const other: Bucket = { name: translate('corvanto.listings.seed_other'), items: [], children: [] };
  const unknown = new Map<string, Bucket>();
  const codes = new Set<string>();
  const barcodes = new Set<string>();

  for (const item of items) {
    const code = item.sku.trim();
    if (code === '') {
      report.skippedNoIdentity++;
      continue;
    }
    if (codes.has(code)) {
      report.duplicateSkus++;
      continue;
    }
    codes.add(code);
    const priceMinor = withoutMarkup(item.price, markup);
    const name = languageMap(item.name, item.nameLocalized, base);
    const out: Record<string, unknown> = { id: code, name: Object.keys(name).length > 0 ? name : { [base]: code }, priceMinor };
    const description = languageMap(item.description, item.descriptionLocalized, base);
    if (Object.keys(description).length > 0) out.description = description;
    const image = item.images.find((i) => /^https?:\/\//i.test(i));
    if (image) {
      out.imageUrl = image;
      report.withPhotos++;
    }
    const labels = item.labels ?? [];
    const spice = Math.max(0, ...labels.map((l) => SPICE[l] ?? 0));
    if (spice > 0) out.spiceLevel = spice;
    const tags = [...new Set(labels.filter((l) => !(l in SPICE)))];
    if (tags.length > 0) out.tags = tags;
    if ((item.promotionPercent ?? 0) > 0) out.promotionPercent = item.promotionPercent;
    if (item.noDiscounts) out.noDiscounts = true;
    if (item.sellingHours !== undefined) out.sellingHours = item.sellingHours;
    const keptCodes: string[] = [];
    for (const raw of item.barcodes ?? []) {
      const barcode = raw.trim();
      if (barcode === '') continue;
      if (!validGtin(barcode)) report.invalidBarcodes++;
      else if (barcodes.has(barcode)) report.duplicateBarcodes++;
      else {
        barcodes.add(barcode);
        keptCodes.push(barcode);
      }
    }
    if (keptCodes.length > 0) out.barcodes = keptCodes;
    if ((item.fees ?? []).length > 0) report.withFees++;
    const groups = modifications(item, markup, base);
    if (groups.length > 0) {
      out.modifications = groups;
      report.withOptionGroups++;
    }
    if (report.items === 0 && markup > 0) report.example = { name: item.name, platformMinor: item.price, houseMinor: priceMinor };
    report.items++;

    const first = item.categories[0];
    let bucket = other;
    if (first) {
      const known = findCategory(first);
      const found = known ? bucketOf(known) : undefined;
      if (found) bucket = found;
      else {
        bucket = unknown.get(first.name) ?? { name: first.name, nameLocalized: first.nameLocalized, items: [], children: [] };
        unknown.set(first.name, bucket);
      }
    }
    bucket.items.push(out);
  }

  const ids = new Set<string>();
  const section = (b: Bucket, children: SeedSection[]): SeedSection => ({
    id: seedSlug(b.name, ids, 'section'), title: languageMap(b.name, b.nameLocalized, base), items: b.items, sections: children,
  });
  const sections: SeedSection[] = [];
  for (const b of [...tops, ...unknown.values(), other]) {
    const children = b.children.filter((c) => c.items.length > 0);
    if (b.items.length === 0 && children.length === 0) continue;
    const made = section(b, children.map((c) => section(c, [])));
    report.sections++;
    report.subsections += made.sections.length;
    sections.push(made);
  }
  return { sections, report };
}
