// The venue settings the till's frame and order panel go by, read together on mount and again
// after every configuration change. A missing or unreadable key takes its default.
import type { CommandPayloads, SettingsRead } from '../generated/records';
import { readSetting, readSettingOrNull, readSettings } from '../platform/client';
import { courseNames } from './courses';

export const ORDER_TYPES = ['dine_in', 'take_away', 'delivery'] as const;
export type OrderType = (typeof ORDER_TYPES)[number];

/** The channel each order type is opened with; the master refuses either spelling in the other's place. */
export const CHANNEL_OF: Record<OrderType, CommandPayloads['order.open']['channel']> = { dine_in: 'dine_in', take_away: 'takeaway', delivery: 'delivery' };

export type FrameSettings = {
  orderTypes: OrderType[];
  defaultType: OrderType;
  askCustomerName: boolean;
  askGuestCount: boolean;
  coursing: boolean;
  courseNames: string[] | null;
  orderNote: boolean;
  /** The note buttons as the engine read them; null when none are stored. */
  noteBlocks: NonNullable<SettingsRead['orders.noteBlocks']> | null;
  kitchenScreens: boolean;
  brand: string;
};

export const DEFAULT_FRAME_SETTINGS: FrameSettings = {
  orderTypes: [...ORDER_TYPES],
  defaultType: 'dine_in',
  askCustomerName: true,
  askGuestCount: true,
  coursing: false,
  courseNames: null,
  orderNote: true,
  noteBlocks: null,
  kitchenScreens: true,
  brand: 'corvanto',
};

/** The order types "service.manualOrderTypes" offers as the engine reads it; none read is every type. */
export function offeredTypes(kinds: readonly string[] | null | undefined): OrderType[] {
  const offered = ORDER_TYPES.filter((type) => kinds?.includes(type));
  return offered.length ? offered : [...ORDER_TYPES];
}

// The keys the frame goes by, as the engine reads them.
const KEYS = ['orders.defaultType', 'service.askCustomerName', 'orders.askGuestCount', 'coursing.enabled', 'orders.orderNote', 'orders.noteBlocks', 'coursing.names', 'brands'] as const;
export type FrameStored = Partial<Pick<SettingsRead, (typeof KEYS)[number]>>;

/** `stationsOn`: the engine's reading of "stations.enabled" (null when unread counts as on). */
export function frameSettingsOf(
  read: FrameStored,
  kinds: readonly string[] | null | undefined,
  stationsOn: boolean | null,
): FrameSettings {
  const orderTypes = offeredTypes(kinds);
  const wanted = read['orders.defaultType'];
  return {
    orderTypes,
    defaultType: orderTypes.find((type) => type === wanted) ?? orderTypes[0] ?? 'dine_in',
    askCustomerName: read['service.askCustomerName'] !== false,
    askGuestCount: read['orders.askGuestCount'] !== false,
    coursing: read['coursing.enabled'] === true,
    courseNames: courseNames(read['coursing.names']),
    orderNote: read['orders.orderNote'] !== false,
    noteBlocks: read['orders.noteBlocks'] ?? null,
    kitchenScreens: stationsOn !== false,
    brand: read.brands?.[0]?.slug || 'corvanto',
  };
}

export async function readFrameSettings(): Promise<FrameSettings> {
  const [read, kinds, stationsOn] = await Promise.all([
    readSettings(KEYS).catch((): SettingsRead => ({})),
    readSetting('service.manualOrderTypes').catch(() => null),
    readSettingOrNull('stations.enabled'),
  ]);
  return frameSettingsOf(read, kinds, stationsOn);
}
