// The venue's order-taking rules as the till, the handheld layout and the floor screen read them.
// Every key reads leniently: absent, blank or unreadable text gives its default, so a damaged
// setting never stops orders being taken.
import { isObject } from '../platform/guards';
import { readSetting } from '../platform/client';
import { jsonOrNull, readSettingTextOrNull } from '../platform/settings';
import { offeredTypes, type OrderType } from './frame-settings';
import { noteChips, type NoteChip } from './note-chips';

export type CatalogView = 'cards' | 'compact' | 'list';
export type NoteBlock = NoteChip;
export type ReasonBlock = NoteBlock;
export type ReasonKind = 'void' | 'comp' | 'discount' | 'refund';

export type OrderSettings = {
  manualOrderTypes: OrderType[];
  defaultType: OrderType;
  askCustomerName: boolean;
  askGuestCount: boolean;
  catalogView: CatalogView;
  showItemPhotos: boolean;
  showAllergenChips: boolean;
  itemSort: 'menu' | 'name';
  typeChangePrices: 'ask' | 'keep' | 'reprice';
  coursingEnabled: boolean;
  /** Null for the default names, which are translated where shown. */
  courseNames: string[] | null;
  showItemCode: boolean;
  detailsAllergens: boolean;
  detailsStock: boolean;
  detailsProduct: boolean;
  orderNote: boolean;
  noteBlocks: NoteBlock[];
  reasonBlocks: Record<ReasonKind, ReasonBlock[]>;
  voidThresholdMinor: number | null;
  compThresholdMinor: number | null;
  discountThresholdMinor: number | null;
  voidFiredAlways: boolean;
  returnsWindowDays: number;
};

export const ORDER_SETTING_KEYS = [
  'service.manualOrderTypes',
  'orders.defaultType',
  'service.askCustomerName',
  'orders.askGuestCount',
  'orders.catalogView',
  'orders.showItemPhotos',
  'orders.showAllergenChips',
  'orders.itemSort',
  'orders.typeChangePrices',
  'coursing.enabled',
  'coursing.names',
  'orders.showItemCode',
  'orders.detailsAllergens',
  'orders.detailsStock',
  'orders.detailsProduct',
  'orders.orderNote',
  'orders.noteBlocks',
  'orders.reasonBlocks',
  'approvals.voidThresholdMinor',
  'approvals.compThresholdMinor',
  'approvals.discountThresholdMinor',
  'approvals.voidFiredAlways',
  'returns.windowDays',
] as const;
export type OrderSettingKey = (typeof ORDER_SETTING_KEYS)[number];

export const DEFAULT_NOTE_BLOCKS: NoteBlock[] = noteChips(null);

export const REASON_KEYS = [
  'guest_changed_mind', 'entered_by_mistake', 'sold_out', 'long_wait', 'duplicate', 'complaint', 'on_the_house',
  'staff_meal', 'regular_guest', 'staff', 'promotion', 'wrong_item', 'charged_twice',
] as const;
const REASON_DEFAULTS: Record<ReasonKind, string[]> = {
  void: ['guest_changed_mind', 'entered_by_mistake', 'sold_out', 'long_wait', 'duplicate'],
  comp: ['complaint', 'long_wait', 'on_the_house', 'staff_meal'],
  discount: ['regular_guest', 'staff', 'promotion', 'complaint'],
  refund: ['complaint', 'wrong_item', 'charged_twice', 'guest_changed_mind'],
};
export const defaultReasonBlocks = (kind: ReasonKind): ReasonBlock[] => REASON_DEFAULTS[kind].map((key) => ({ key }));

const BLOCK_TEXT_LIMIT = 32;
const MAX_COURSES = 9;

/** The stored texts, but the offered order types as the engine reads them. */
export type Stored = Partial<Record<Exclude<OrderSettingKey, 'service.manualOrderTypes'>, string | null>> & { 'service.manualOrderTypes'?: readonly string[] | null };
const TEXT_KEYS = ORDER_SETTING_KEYS.filter((key) => key !== 'service.manualOrderTypes');

const on = (text: string | null | undefined) => text !== 'false';
const blank = (text: string | null | undefined): text is null | undefined | '' => !text || text.trim() === '';

function blocks(value: unknown, known: readonly string[]): NoteBlock[] | null {
  if (!Array.isArray(value)) return null;
  const kept: NoteBlock[] = [];
  for (const entry of value) {
    if (!isObject(entry)) continue;
    if (typeof entry.key === 'string' && known.includes(entry.key)) kept.push({ key: entry.key });
    else if (typeof entry.text === 'string') {
      const text = [...entry.text.trim()].slice(0, BLOCK_TEXT_LIMIT).join('');
      if (text) kept.push({ text });
    }
  }
  return kept;
}

function reasonBlocks(text: string | null | undefined): Record<ReasonKind, ReasonBlock[]> {
  const stored = jsonOrNull(text ?? null);
  const read = (kind: ReasonKind) =>
    (isObject(stored) ? blocks(stored[kind], REASON_KEYS) : null) ?? defaultReasonBlocks(kind);
  return { void: read('void'), comp: read('comp'), discount: read('discount'), refund: read('refund') };
}

function courseNames(text: string | null | undefined): string[] | null {
  const list = jsonOrNull(text ?? null);
  if (!Array.isArray(list) || list.length === 0) return null;
  const names = list.slice(0, MAX_COURSES).map((name) => (typeof name === 'string' ? name.trim() : ''));
  return names.some((name) => name === '') ? null : names;
}

const WHOLE = /^\d+$/;

function threshold(text: string | null | undefined): number | null {
  const trimmed = text?.trim() ?? '';
  if (!WHOLE.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isSafeInteger(value) ? value : null;
}

function windowDays(text: string | null | undefined): number {
  const value = threshold(text);
  return value !== null && value > 0 ? value : 30;
}

function pick<T extends string>(choices: readonly T[], text: string | null | undefined, fallback: T): T {
  const found = choices.find((choice) => choice === text);
  return found ?? fallback;
}

/** The record from the stored texts; a missing entry reads as absent. */
export function readOrderSettings(stored: Stored): OrderSettings {
  const manualOrderTypes = offeredTypes(stored['service.manualOrderTypes']);
  const voidFired = stored['approvals.voidFiredAlways'];
  return {
    manualOrderTypes,
    defaultType: pick(manualOrderTypes, stored['orders.defaultType'], manualOrderTypes[0] ?? 'dine_in'),
    askCustomerName: on(stored['service.askCustomerName']),
    askGuestCount: on(stored['orders.askGuestCount']),
    catalogView: pick(['cards', 'compact', 'list'], stored['orders.catalogView'], 'cards'),
    showItemPhotos: on(stored['orders.showItemPhotos']),
    showAllergenChips: on(stored['orders.showAllergenChips']),
    itemSort: stored['orders.itemSort'] === 'name' ? 'name' : 'menu',
    typeChangePrices: pick(['ask', 'keep', 'reprice'], stored['orders.typeChangePrices'], 'ask'),
    coursingEnabled: stored['coursing.enabled'] === 'true',
    courseNames: courseNames(stored['coursing.names']),
    showItemCode: on(stored['orders.showItemCode']),
    detailsAllergens: on(stored['orders.detailsAllergens']),
    detailsStock: on(stored['orders.detailsStock']),
    detailsProduct: on(stored['orders.detailsProduct']),
    orderNote: on(stored['orders.orderNote']),
    noteBlocks: noteChips(stored['orders.noteBlocks'] ?? null),
    reasonBlocks: reasonBlocks(stored['orders.reasonBlocks']),
    voidThresholdMinor: threshold(stored['approvals.voidThresholdMinor']),
    compThresholdMinor: threshold(stored['approvals.compThresholdMinor']),
    discountThresholdMinor: threshold(stored['approvals.discountThresholdMinor']),
    voidFiredAlways: !blank(voidFired) && voidFired !== 'false',
    returnsWindowDays: windowDays(stored['returns.windowDays']),
  };
}

export const defaultOrderSettings: OrderSettings = readOrderSettings({});

/** The 23 keys at once; a failed read of any key counts as absent. */
export async function loadOrderSettings(): Promise<OrderSettings> {
  return readOrderSettings(await readStored(readSettingTextOrNull, () => readSetting('service.manualOrderTypes').catch(() => null)));
}

/** The keys' stored texts through `text`, with the order types as the engine read them through `types`. */
export async function readStored(text: (key: string) => Promise<string | null>, types: () => Promise<readonly string[] | null | undefined>): Promise<Stored> {
  const [texts, kinds] = await Promise.all([Promise.all(TEXT_KEYS.map(text)), types()]);
  return { ...Object.fromEntries(TEXT_KEYS.map((key, i) => [key, texts[i]])), 'service.manualOrderTypes': kinds };
}
