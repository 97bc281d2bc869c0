// What the first-run questions gather. The answers live only in the wizard until they are
// applied; nothing here is written anywhere.
import type { PrinterInput, RoleGrants } from '../generated/records';

export type Preset = 'restaurant' | 'cafe_bar' | 'shop' | 'other';
export type OrderType = 'dine_in' | 'take_away' | 'delivery';
/** The order in which order types are stored. */
export const ORDER_TYPES: readonly OrderType[] = ['dine_in', 'take_away', 'delivery'];

/** One opening range: day 0 is Monday, times are "HH:MM"; a close before the open runs past midnight. */
export type OpeningRange = { day: number; open: string; close: string };

export type ChosenPrinter = PrinterInput & { name: string; transport: 'usb' | 'local' };

export type Answers = {
  preset?: Preset;
  orderTypes?: OrderType[];
  tables?: boolean;
  kitchen?: boolean;
  stationName?: string;
  coursing?: boolean;
  venueName?: string;
  country?: string;
  currency?: string;
  vatRateBp?: number;
  vatPayer?: boolean;
  hours?: OpeningRange[];
  printer?: ChosenPrinter | null;
  /** The PIN only as its SHA-256 proof, never typed digits. */
  manager?: { name: string; pinHash: string };
  backoffice?: 'connected';
};

/** The owner and a manager hold everything; a cashier sells. */
export const STARTER_ROLES: readonly RoleGrants[] = Object.freeze([
  { role: 'owner', bundle: 'full', grants: [], label: null },
  { role: 'manager', bundle: 'full', grants: [], label: null },
  { role: 'cashier', bundle: 'standard', grants: [], label: null },
]);
export const STARTER_DEFAULT_BUNDLE = 'standard';
