// The kiosk settings page's draft: read from the values as the engine's kiosk rules read them
// (the page parses none of the stored texts), checked, and written back in one call.
import type { KioskCollection, KioskDisplayScale, KioskHidden, KioskScreensaverSettings, KioskSuggestion, SettingsRead, StoredKioskHours } from '../../generated/records';
import type { CatalogBrand, CatalogItem, CatalogSection, LocalText } from '../../order/catalog/catalog';
import { isMeasured, isPackaging } from '../../order/catalog/catalog';
import type { SettingEntry } from '../../platform/settings';
import { normaliseOpeningHours, openingHoursProblems } from '../../venue/hours';

export type KioskKind = 'dine_in' | 'take_away';
export const KIOSK_KINDS: readonly KioskKind[] = ['dine_in', 'take_away'];
export const WARNING_CHOICES: readonly number[] = [5, 10, 15, 20, 30, 60];
export const SCALE_CHOICES: readonly number[] = [50, 67, 75, 90, 100, 110, 125, 150];

export type KioskSettingsDraft = {
  payment: 'counter' | 'kiosk';
  orderTypes: KioskKind[];
  sendAtConfirm: boolean;
  /** The fields as typed: digits only. */
  cap: string;
  idle: string;
  warning: { enabled: boolean; seconds: number };
  attractText: Record<string, string>;
  hours: StoredKioskHours[];
  hidden: KioskHidden;
  featured: string[];
  suggestions: KioskSuggestion[];
  collections: KioskCollection[];
  collectionsOnly: boolean;
  displayScale: KioskDisplayScale;
  screensaver: KioskScreensaverSettings;
  idleImage: string;
  tileSize: 'large' | 'compact';
  firstLanguage: string;
};

/** Every key the draft reads, as the engine answers them. */
export const KIOSK_SETTING_KEYS = [
  'kiosk.payment', 'kiosk.orderTypes', 'kiosk.sendAtConfirm', 'kiosk.maxOpenUnpaid', 'kiosk.idleSeconds', 'kiosk.idleWarning',
  'kiosk.attractText', 'kiosk.hours', 'kiosk.hidden', 'kiosk.featured', 'kiosk.suggestions', 'kiosk.collections',
  'kiosk.collectionsOnly', 'kiosk.displayScale', 'kiosk.screensaver', 'kiosk.idleImage', 'kiosk.tileSize', 'kiosk.firstLanguage',
] as const satisfies readonly (keyof SettingsRead)[];

export function readKioskSettings(read: SettingsRead): KioskSettingsDraft {
  const types = KIOSK_KINDS.filter((kind) => read['kiosk.orderTypes']?.includes(kind));
  return {
    payment: read['kiosk.payment'] === 'kiosk' ? 'kiosk' : 'counter',
    orderTypes: types.length > 0 ? types : [...KIOSK_KINDS],
    sendAtConfirm: read['kiosk.sendAtConfirm'] === true,
    cap: String(read['kiosk.maxOpenUnpaid'] ?? 5),
    idle: String(read['kiosk.idleSeconds'] ?? 90),
    warning: { enabled: read['kiosk.idleWarning']?.enabled ?? true, seconds: read['kiosk.idleWarning']?.seconds ?? 10 },
    attractText: { ...(read['kiosk.attractText'] ?? {}) },
    hours: [...(read['kiosk.hours'] ?? [])],
    hidden: { categories: [...(read['kiosk.hidden']?.categories ?? [])], items: [...(read['kiosk.hidden']?.items ?? [])] },
    featured: [...(read['kiosk.featured'] ?? [])],
    suggestions: [...(read['kiosk.suggestions'] ?? [])],
    collections: [...(read['kiosk.collections'] ?? [])],
    collectionsOnly: read['kiosk.collectionsOnly'] === true,
    displayScale: read['kiosk.displayScale'] ?? { percent: 100, devices: {} },
    screensaver: read['kiosk.screensaver'] ?? { mode: 'skin', overlay: 'skin', imageSeconds: null },
    idleImage: read['kiosk.idleImage'] ?? '',
    tileSize: read['kiosk.tileSize'] === 'compact' ? 'compact' : 'large',
    firstLanguage: read['kiosk.firstLanguage'] ?? '',
  };
}

/** A whole number in the range, from a field that holds digits only; null when it is not one. */
export function wholeIn(text: string, low: number, high: number): number | null {
  if (!/^\d{1,4}$/.test(text)) return null;
  const n = Number(text);
  return n >= low && n <= high ? n : null;
}

export type KioskDraftContext = { manualKinds: readonly string[] };

/** What stops a save, in the page's order, as the save bar lists them. */
export function kioskDraftProblems(draft: KioskSettingsDraft, context: KioskDraftContext, t: (key: string) => string): string[] {
  const out: string[] = [];
  const P = 'corvanto.kiosk_settings.';
  const sold = KIOSK_KINDS.filter((kind) => context.manualKinds.includes(kind));
  if (sold.length > 0 && !draft.orderTypes.some((kind) => sold.includes(kind))) out.push(t(`${P}problem_no_kind`));
  if (wholeIn(draft.cap, 1, 99) === null) out.push(t(`${P}problem_cap`));
  const idle = wholeIn(draft.idle, 20, 900);
  if (idle === null) out.push(t(`${P}problem_idle`));
  const idleNumber = /^\d+$/.test(draft.idle) ? Number(draft.idle) : null;
  if (draft.warning.enabled && idleNumber !== null && draft.warning.seconds >= idleNumber) out.push(t(`${P}problem_idle_warning`));
  const hours = openingHoursProblems(draft.hours);
  if (hours.length > 0) out.push(t(`${P}problem_hours`));
  const untitled = draft.collections.some((c) => !Object.values(c.title).some((text) => text.trim() !== '') || c.items.length === 0);
  if (untitled || (draft.collectionsOnly && draft.collections.length === 0)) out.push(t(`${P}problem_collections`));
  // The hours editor's own problems follow, each once.
  return [...out, ...hours];
}

/**
 * The entries of one write, in the page's order. The payment is written only as "counter": a
 * stored "kiosk" stays until the page is told to use the counter.
 */
export function kioskSettingsWrites(draft: KioskSettingsDraft): SettingEntry[] {
  const entries: SettingEntry[] = [];
  if (draft.payment === 'counter') entries.push(['kiosk.payment', 'counter']);
  entries.push(
    ['kiosk.orderTypes', KIOSK_KINDS.filter((kind) => draft.orderTypes.includes(kind))],
    ['kiosk.sendAtConfirm', draft.sendAtConfirm],
    ['kiosk.maxOpenUnpaid', Number(draft.cap)],
    ['kiosk.idleSeconds', Number(draft.idle)],
    ['kiosk.idleWarning', draft.warning],
    ['kiosk.attractText', Object.fromEntries(Object.entries(draft.attractText).map(([tag, text]) => [tag, text.trim()]).filter(([, text]) => text !== ''))],
    ['kiosk.hours', normaliseOpeningHours(draft.hours)],
    ['kiosk.hidden', draft.hidden],
    ['kiosk.featured', draft.featured.slice(0, 8)],
    ['kiosk.suggestions', draft.suggestions.filter((s) => s.offer.length > 0).map((s) => ({ ...s, offer: s.offer.slice(0, 3) }))],
    ['kiosk.collections', draft.collections],
    ['kiosk.collectionsOnly', draft.collectionsOnly],
    ['kiosk.displayScale', draft.displayScale],
    ['kiosk.screensaver', draft.screensaver],
    ['kiosk.idleImage', draft.idleImage.trim()],
    ['kiosk.tileSize', draft.tileSize],
    ['kiosk.firstLanguage', draft.firstLanguage],
  );
  return entries;
}

export type CodeCheck = { ok: boolean; problem: 'length' | 'mismatch' | null };

/** A maintenance code and its repetition: 6 to 8 digits, both the same; a problem shows only once it can be judged. */
export function checkMaintenanceCode(code: string, again: string): CodeCheck {
  const wellFormed = /^\d{6,8}$/.test(code);
  if (!wellFormed) return { ok: false, problem: code === '' ? null : 'length' };
  if (again.length >= code.length && again !== code) return { ok: false, problem: 'mismatch' };
  return { ok: again === code, problem: null };
}

/** A code field keeps digits only, at most 8. */
export const codeDigits = (typed: string) => typed.replace(/\D/g, '').slice(0, 8);

export type KioskMenuItem = { key: string; name: LocalText };
export type KioskMenuRow = {
  key: string;
  title: LocalText;
  depth: number;
  items: KioskMenuItem[];
  withheld: number;
  /** A row above it is hidden, so it is hidden with it. */
  underHidden: boolean;
};

const keyOf = (brand: string, id: string) => `${brand}/${id}`;
const offKiosk = (item: CatalogItem) => !item.active || isPackaging(item);
const needsCounter = (item: CatalogItem) => (item.minimumAge ?? 0) > 0 || isMeasured(item);

/** One row per section of every brand, depth first: its own items a kiosk would show, and those only sold at the counter. */
export function kioskMenuRows(catalog: readonly CatalogBrand[], hidden: KioskHidden): KioskMenuRow[] {
  const rows: KioskMenuRow[] = [];
  for (const b of catalog) {
    const walk = (sections: readonly CatalogSection[], depth: number, underHidden: boolean) => {
      for (const s of sections) {
        const key = keyOf(b.brand, s.id);
        const items = s.items.filter((item) => !offKiosk(item) && !needsCounter(item)).map((item) => ({ key: keyOf(b.brand, item.id), name: item.name }));
        const withheld = s.items.filter((item) => !offKiosk(item) && needsCounter(item)).length;
        rows.push({ key, title: s.title, depth, items, withheld, underHidden });
        walk(s.sections, depth + 1, underHidden || hidden.categories.includes(key));
      }
    };
    walk(b.sections, 0, false);
  }
  return rows;
}

/** The hidden keys with one ticked or unticked, in the order they were chosen. */
export function toggledKey<K extends string>(list: readonly K[], key: K, on: boolean): K[] {
  const without = list.filter((k) => k !== key);
  return on ? [...without, key] : without;
}

export const MAX_PICKS = 8;
export const MAX_COLLECTIONS = 8;
export const MAX_COLLECTION_ITEMS = 32;
export const MAX_OFFER = 3;
export const IMAGE_SECONDS_CHOICES: readonly number[] = [3, 5, 8, 10, 15, 20, 30, 60, 120];

/** The items a guest would see after hiding: those of rows neither hidden nor under a hidden one, less the hidden items. */
export function kioskShownItems(rows: readonly KioskMenuRow[], hidden: KioskHidden): KioskMenuItem[] {
  const items = new Set(hidden.items);
  const categories = new Set(hidden.categories);
  return rows.filter((r) => !r.underHidden && !categories.has(r.key)).flatMap((r) => r.items.filter((i) => !items.has(i.key)));
}

/** The item finder's answers: shown items whose name holds the trimmed search, any case, not chosen yet, at most 8. */
export function finderMatches(items: readonly KioskMenuItem[], search: string, chosen: readonly string[], name: (item: KioskMenuItem) => string): KioskMenuItem[] {
  const wanted = search.trim().toLocaleLowerCase();
  if (wanted === '') return [];
  const taken = new Set(chosen);
  return items.filter((i) => !taken.has(i.key) && name(i).toLocaleLowerCase().includes(wanted)).slice(0, 8);
}

/** The list with one entry moved one place up (-1) or down (+1); the same list at either end. */
export function moved<T>(list: readonly T[], index: number, by: -1 | 1): T[] {
  const to = index + by;
  if (index < 0 || index >= list.length || to < 0 || to >= list.length) return [...list];
  const out = [...list];
  [out[index], out[to]] = [out[to]!, out[index]!];
  return out;
}

/** A fresh collection id: letters and digits, so it always reads back. */
export const newCollectionId = (random: () => number = Math.random) => `c${Math.floor(random() * 36 ** 8).toString(36).padStart(8, '0')}`;

/** The weekdays (0 Monday … 6 Sunday) no range opens on, in the week's own order. */
export function closedDays(hours: readonly StoredKioskHours[], weekStart: 'mon' | 'sat' | 'sun' | null | undefined): number[] {
  const first = weekStart === 'sun' ? 6 : weekStart === 'sat' ? 5 : 0;
  const open = new Set(normaliseOpeningHours(hours).map((h) => h.day));
  return Array.from({ length: 7 }, (_, k) => (first + k) % 7).filter((day) => !open.has(day));
}
