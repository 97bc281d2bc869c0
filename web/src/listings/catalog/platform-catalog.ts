// The platform's own copy of a listing's catalog, as the bridge reads it back: the items read
// leniently (a key the platform does not read back is simply absent), the whole menu in pages,
// the return time of "Sold out today" on the listing's clock, and the confirmation reads that
// tell a price the platform has applied from one it has only accepted.
import type { BridgeClient } from '../../intake/client';
import { readPlatformMenu } from '../../intake/platform-menu';
import { isObject, member } from '../../platform/guards';
import { clockIn, wallToInstant } from '../zone';

export type Localized = Record<string, string>;
export type PlatformFee = { sku?: string; name: string; price: number; multiplier?: number };
export type PlatformOption = { sku?: string; name: string; nameLocalized?: Localized; price: number };
export type PlatformOptionGroup = { name: string; nameLocalized?: Localized; min?: number; max?: number; options: PlatformOption[] };
export type PlatformCategoryRef = { name: string; nameLocalized?: Localized };
export type AvailabilitySent = { state: 'unavailable' | 'hidden'; until?: string };
export type PlatformItem = {
  sku: string;
  name: string;
  nameLocalized?: Localized;
  description?: string;
  descriptionLocalized?: Localized;
  price: number;
  priceOriginal?: number;
  labels?: string[];
  promotionPercent?: number;
  noDiscounts?: boolean;
  fees?: PlatformFee[];
  optionGroups?: PlatformOptionGroup[];
  sellingHours?: unknown;
  availabilitySent?: AvailabilitySent;
  currency: string;
  available: boolean;
  images: string[];
  categories: PlatformCategoryRef[];
  barcodes?: string[];
};
export type PlatformCategory = { id: string; name: string; nameLocalized?: Localized; parentId?: string; active?: boolean };
export type PlatformMenu = { items: PlatformItem[]; fetchedAt: string; totalPages: number; truncated: boolean };

const str = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);
const int = (v: unknown): number | undefined => (typeof v === 'number' && Number.isSafeInteger(v) ? v : undefined);

function localized(v: unknown): Localized | undefined {
  if (!isObject(v)) return undefined;
  const out: Localized = {};
  for (const [tag, text] of Object.entries(v)) if (typeof text === 'string') out[tag] = text;
  return Object.keys(out).length > 0 ? out : undefined;
}

/** Only what is present is kept, so an absent key stays "not read back". */
function kept<T extends object>(value: T): T {
  for (const key of Object.keys(value)) if (Reflect.get(value, key) === undefined) Reflect.deleteProperty(value, key);
  return value;
}

const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

function option(v: unknown): PlatformOption | null {
  const name = str(member(v, 'name'));
  if (name === undefined) return null;
  return kept({ sku: str(member(v, 'sku')), name, nameLocalized: localized(member(v, 'nameLocalized')), price: int(member(v, 'price')) ?? 0 });
}

function group(v: unknown): PlatformOptionGroup | null {
  const name = str(member(v, 'name'));
  if (name === undefined) return null;
  return kept({
    name, nameLocalized: localized(member(v, 'nameLocalized')), min: int(member(v, 'min')), max: int(member(v, 'max')),
    options: list(member(v, 'options')).map(option).filter((o): o is PlatformOption => o !== null),
  });
}

/** One item as the bridge sent it; one without a name, a price or a currency is not an item. */
export function readPlatformItem(v: unknown): PlatformItem | null {
  const name = str(member(v, 'name'));
  const price = int(member(v, 'price'));
  const currency = str(member(v, 'currency'));
  if (name === undefined || price === undefined || currency === undefined) return null;
  const sent = member(v, 'availabilitySent');
  const given = member(sent, 'state');
  const state = given === 'unavailable' || given === 'hidden' ? given : null;
  const fees = member(v, 'fees');
  const groups = member(v, 'optionGroups');
  const labels = member(v, 'labels');
  const barcodes = member(v, 'barcodes');
  const promotion = member(v, 'promotionPercent');
  return kept({
    sku: str(member(v, 'sku')) ?? '',
    name,
    nameLocalized: localized(member(v, 'nameLocalized')),
    description: str(member(v, 'description')),
    descriptionLocalized: localized(member(v, 'descriptionLocalized')),
    price,
    priceOriginal: int(member(v, 'priceOriginal')),
    labels: Array.isArray(labels) ? labels.filter((l): l is string => typeof l === 'string') : undefined,
    promotionPercent: typeof promotion === 'number' ? promotion : undefined,
    noDiscounts: member(v, 'noDiscounts') === true ? true : undefined,
    fees: Array.isArray(fees)
      ? fees.flatMap((f) => {
        const feeName = str(member(f, 'name'));
        const feePrice = int(member(f, 'price'));
        return feeName === undefined || feePrice === undefined ? [] : [kept({ sku: str(member(f, 'sku')), name: feeName, price: feePrice, multiplier: int(member(f, 'multiplier')) })];
      })
      : undefined,
    optionGroups: Array.isArray(groups) ? groups.map(group).filter((g): g is PlatformOptionGroup => g !== null) : undefined,
    sellingHours: member(v, 'sellingHours'),
    availabilitySent: state ? kept<AvailabilitySent>({ state, until: str(member(sent, 'until')) }) : undefined,
    currency,
    available: member(v, 'available') !== false,
    images: list(member(v, 'images')).filter((i): i is string => typeof i === 'string'),
    categories: list(member(v, 'categories')).flatMap((c) => {
      const cat = str(member(c, 'name'));
      return cat === undefined ? [] : [kept({ name: cat, nameLocalized: localized(member(c, 'nameLocalized')) })];
    }),
    barcodes: Array.isArray(barcodes) ? barcodes.filter((b): b is string => typeof b === 'string') : undefined,
  });
}

export function readCategories(answer: unknown): PlatformCategory[] {
  return list(member(answer, 'categories')).flatMap((c) => {
    const id = member(c, 'id');
    const name = str(member(c, 'name'));
    if ((typeof id !== 'string' && typeof id !== 'number') || name === undefined) return [];
    const parent = member(c, 'parentId');
    const active = member(c, 'active');
    return [kept({
      id: String(id), name, nameLocalized: localized(member(c, 'nameLocalized')),
      parentId: typeof parent === 'string' || typeof parent === 'number' ? String(parent) : undefined,
      active: typeof active === 'boolean' ? active : undefined,
    })];
  });
}

/** Platform item code → catalog item id. */
export function readMappingTable(answer: unknown): Map<string, string> {
  const out = new Map<string, string>();
  for (const m of list(member(answer, 'mappings'))) {
    const code = str(member(m, 'externalItemId'));
    const id = str(member(m, 'posVariantId'));
    if (code && id) out.set(code, id);
  }
  return out;
}

/** The whole menu, its items read leniently; a menu the bridge gives no time for is as of now. */
export async function readWholeMenu(client: Pick<BridgeClient, 'getPlatformMenu'>, platform: string, progress?: (page: number, total: number) => void): Promise<PlatformMenu> {
  const menu = await readPlatformMenu(client, platform, readPlatformItem, progress);
  return { ...menu, fetchedAt: menu.fetchedAt ?? new Date().toISOString() };
}

// ---- "Sold out today" --------------------------------------------------------------------------

const HHMM = /^([01]\d|2[0-3]):([0-5]\d)$/;

/**
 * The instant a product returns: today at `hhmm` on the zone's clock if that is still to come,
 * else tomorrow at that time, each day converted with the zone's own offset on that day. Null for
 * a time that is not HH:MM.
 */
export function returnInstant(now: number, zone: string, hhmm: string): number | null {
  const m = HHMM.exec(hhmm.trim());
  if (!m) return null;
  const minute = Number(m[1]) * 60 + Number(m[2]);
  const today = clockIn(now, zone);
  const sameDay = wallToInstant(today.year, today.month, today.day, minute, zone);
  if (sameDay > now) return sameDay;
  const next = new Date(Date.UTC(today.year, today.month - 1, today.day + 1));
  return wallToInstant(next.getUTCFullYear(), next.getUTCMonth() + 1, next.getUTCDate(), minute, zone);
}

/** An instant as ISO text with the zone's own offset ("2026-03-29T04:00:00+02:00"), as a platform shows it. */
export function zonedIso(instant: number, zone: string): string {
  const c = clockIn(instant, zone);
  const wall = Date.UTC(c.year, c.month - 1, c.day, Math.floor(c.minuteOfDay / 60), c.minuteOfDay % 60, new Date(instant).getUTCSeconds());
  const offset = Math.round((wall - Math.floor(instant / 1000) * 1000) / 60_000);
  const sign = offset < 0 ? '-' : '+';
  const abs = Math.abs(offset);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${new Date(wall).toISOString().slice(0, 19)}${sign}${pad(Math.floor(abs / 60))}:${pad(abs % 60)}`;
}

// ---- A price change and its confirmation -----------------------------------------------------------

/** The waits between the confirmation reads: five reads in all, the first at once. */
export const CONFIRM_WAITS_MS = [1_000, 2_000, 4_000, 8_000];

export type ConfirmOptions = {
  read: () => Promise<PlatformMenu>;
  sleep: (ms: number) => Promise<void>;
  onRead?: (menu: PlatformMenu) => void;
};

/**
 * Reads the menu until the product with `sku` shows `priceMinor` in `currency`; a failed read is
 * passed over. Answers whether it was seen.
 */
export async function confirmPrice(sku: string, priceMinor: number, currency: string, options: ConfirmOptions): Promise<boolean> {
  for (let attempt = 0; attempt <= CONFIRM_WAITS_MS.length; attempt++) {
    if (attempt > 0) await options.sleep(CONFIRM_WAITS_MS[attempt - 1]!);
    let menu: PlatformMenu;
    try {
      menu = await options.read();
    } catch {
      continue;
    }
    options.onRead?.(menu);
    if (menu.items.some((i) => i.sku === sku && i.price === priceMinor && i.currency === currency)) return true;
  }
  return false;
}

// ---- "Availability on all listings" -------------------------------------------------------------

export type AllListingsEntry = {
  bridgeVenueId: string;
  platform: string;
  listingName: string;
  sku: string;
  supportsAvailabilityEdit: boolean;
  outcome?: { done: true } | { done: false; message: string };
};

/**
 * Marks every entry not yet done unavailable, one after the other, reporting each result as it
 * comes; an entry already done is never sent again, so a retry reaches only the failed ones.
 */
export async function markUnavailableEverywhere(
  entries: readonly AllListingsEntry[],
  send: (entry: AllListingsEntry) => Promise<void>,
  refusedText: string,
  onResult?: (entries: AllListingsEntry[]) => void,
): Promise<AllListingsEntry[]> {
  const out = entries.map((e) => ({ ...e }));
  for (const entry of out) {
    if (entry.outcome?.done) continue;
    if (!entry.supportsAvailabilityEdit) entry.outcome = { done: false, message: refusedText };
    else {
      try {
        await send(entry);
        entry.outcome = { done: true };
      } catch (failure) {
        entry.outcome = { done: false, message: failure instanceof Error ? failure.message : String(failure) };
      }
    }
    onResult?.(out.map((e) => ({ ...e })));
  }
  return out;
}
