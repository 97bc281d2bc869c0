// The venue's order-taking rules as the till, the handheld layout and the floor screen read them.
// Every key reads leniently: absent, blank or unreadable text gives its default, so a damaged
// setting never stops orders being taken.
import type { SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';
import { courseNames } from './courses';
import { offeredTypes, type OrderType } from './frame-settings';
import { chipsOf, noteChips, type NoteChip } from './note-chips';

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

/** The settings as the engine reads them. */
export type Stored = Partial<Pick<SettingsRead, OrderSettingKey>>;

function reasonBlocks(stored: SettingsRead['orders.reasonBlocks'] | undefined): Record<ReasonKind, ReasonBlock[]> {
  const read = (kind: ReasonKind) => chipsOf(stored?.[kind], REASON_KEYS) ?? defaultReasonBlocks(kind);
  return { void: read('void'), comp: read('comp'), discount: read('discount'), refund: read('refund') };
}

function pick<T extends string>(choices: readonly T[], text: string | null | undefined, fallback: T): T {
  const found = choices.find((choice) => choice === text);
  return found ?? fallback;
}

/** The record from the settings as the engine read them; a missing entry takes its default. */
export function readOrderSettings(stored: Stored): OrderSettings {
  const manualOrderTypes = offeredTypes(stored['service.manualOrderTypes']);
  const on = (key: OrderSettingKey) => stored[key] !== false;
  return {
    manualOrderTypes,
    defaultType: pick(manualOrderTypes, stored['orders.defaultType'], manualOrderTypes[0] ?? 'dine_in'),
    askCustomerName: on('service.askCustomerName'),
    askGuestCount: on('orders.askGuestCount'),
    catalogView: pick(['cards', 'compact', 'list'], stored['orders.catalogView'], 'cards'),
    showItemPhotos: on('orders.showItemPhotos'),
    showAllergenChips: on('orders.showAllergenChips'),
    itemSort: stored['orders.itemSort'] === 'name' ? 'name' : 'menu',
    typeChangePrices: pick(['ask', 'keep', 'reprice'], stored['orders.typeChangePrices'], 'ask'),
    coursingEnabled: stored['coursing.enabled'] === true,
    courseNames: courseNames(stored['coursing.names']),
    showItemCode: on('orders.showItemCode'),
    detailsAllergens: on('orders.detailsAllergens'),
    detailsStock: on('orders.detailsStock'),
    detailsProduct: on('orders.detailsProduct'),
    orderNote: on('orders.orderNote'),
    noteBlocks: noteChips(stored['orders.noteBlocks']),
    reasonBlocks: reasonBlocks(stored['orders.reasonBlocks']),
    voidThresholdMinor: stored['approvals.voidThresholdMinor'] ?? null,
    compThresholdMinor: stored['approvals.compThresholdMinor'] ?? null,
    discountThresholdMinor: stored['approvals.discountThresholdMinor'] ?? null,
    voidFiredAlways: stored['approvals.voidFiredAlways'] === true,
    returnsWindowDays: stored['returns.windowDays'] ?? 30,
  };
}

export const defaultOrderSettings: OrderSettings = readOrderSettings({});

/** The 23 keys at once; a failed read counts as nothing stored. */
export async function loadOrderSettings(): Promise<OrderSettings> {
  return readOrderSettings(await readSettings(ORDER_SETTING_KEYS).catch((): SettingsRead => ({})));
}
