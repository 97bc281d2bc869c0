// The orders tab's record as it is stored: every one of the 23 keys in its type, the defaults as
// nothing stored; and the order types as the ticks change them.
import { defaultOrderSettings, type OrderSettings } from '../order/order-settings';
import { ORDER_TYPES, type OrderType } from '../order/frame-settings';
import type { SettingEntry } from '../platform/settings';

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** The entries of one save: each in its type (a default as nothing stored). */
export function orderEntries(s: OrderSettings): SettingEntry[] {
  return [
    ['service.manualOrderTypes', s.manualOrderTypes.length === ORDER_TYPES.length ? [] : s.manualOrderTypes],
    ['orders.defaultType', s.defaultType],
    ['service.askCustomerName', s.askCustomerName],
    ['orders.askGuestCount', s.askGuestCount],
    ['orders.catalogView', s.catalogView],
    ['orders.showItemPhotos', s.showItemPhotos],
    ['orders.showAllergenChips', s.showAllergenChips],
    ['orders.itemSort', s.itemSort],
    ['orders.typeChangePrices', s.typeChangePrices],
    ['coursing.enabled', s.coursingEnabled],
    ['orders.showItemCode', s.showItemCode],
    ['orders.detailsAllergens', s.detailsAllergens],
    ['orders.detailsStock', s.detailsStock],
    ['orders.detailsProduct', s.detailsProduct],
    ['orders.orderNote', s.orderNote],
    ['orders.noteBlocks', same(s.noteBlocks, defaultOrderSettings.noteBlocks) ? null : s.noteBlocks],
    ['orders.reasonBlocks', same(s.reasonBlocks, defaultOrderSettings.reasonBlocks) ? null : s.reasonBlocks],
    ['approvals.voidThresholdMinor', s.voidThresholdMinor],
    ['approvals.compThresholdMinor', s.compThresholdMinor],
    ['approvals.discountThresholdMinor', s.discountThresholdMinor],
    ['approvals.voidFiredAlways', s.voidFiredAlways],
    ['returns.windowDays', s.returnsWindowDays],
    ['coursing.names', s.courseNames],
  ];
}

/**
 * A tick changed: the types stay in their fixed order, the last one cannot go, and the default
 * type falls to the first remaining one when it was unticked.
 */
export function tickType(s: OrderSettings, type: OrderType, on: boolean): OrderSettings {
  const next = ORDER_TYPES.filter((t) => (t === type ? on : s.manualOrderTypes.includes(t)));
  if (next.length === 0) return s;
  return { ...s, manualOrderTypes: next, defaultType: next.includes(s.defaultType) ? s.defaultType : next[0]! };
}

/** A typed return window: 1 to 3650 days is taken, anything else is not. */
export function returnWindow(typed: string): number | null {
  if (!/^\d{1,4}$/.test(typed.trim())) return null;
  const days = Number(typed.trim());
  return days >= 1 && days <= 3650 ? days : null;
}

export type ApprovalMode = 'never' | 'amount' | 'always';
// A threshold at or below nothing asks for every one, as the engine applies it.
export const approvalMode = (minor: number | null): ApprovalMode => (minor === null ? 'never' : minor <= 0 ? 'always' : 'amount');
/** Never stores none, Always 0; From an amount keeps an amount above 0, else the smallest unit. */
export const approvalFor = (mode: ApprovalMode, minor: number | null): number | null =>
  mode === 'never' ? null : mode === 'always' ? 0 : minor !== null && minor > 0 ? minor : 1;

// ---- note and reason buttons, course names ----------------------------------------------------

type Block = { key: string } | { text: string };
const BUTTON_TEXT_MAX = 32;
export const MAX_COURSES = 9;

/** Two buttons are one when they have the same key, or both have texts equal ignoring case. */
export function sameBlock(a: Block, b: Block): boolean {
  if ('key' in a && 'key' in b) return a.key === b.key;
  return 'text' in a && 'text' in b && a.text.toLocaleLowerCase() === b.text.toLocaleLowerCase();
}

/** The list with the button added at its end; own texts trimmed and cut to 32 characters. A blank
 *  text or a button already there changes nothing. */
export function addBlock<T extends Block>(list: readonly T[], block: T): T[] {
  const made = 'text' in block ? { ...block, text: [...block.text.trim()].slice(0, BUTTON_TEXT_MAX).join('') } : block;
  if ('text' in made && made.text === '') return [...list];
  return list.some((b) => sameBlock(b, made)) ? [...list] : [...list, made];
}

/** Names typed for courses: the list as edited, each cut to 32 characters. */
export const courseNameTyped = (text: string) => [...text].slice(0, BUTTON_TEXT_MAX).join('');

/** The course list with one more course, named "Course {{n}}" by the caller's text; none past 9. */
export function addCourse(names: readonly string[], named: (n: number) => string): string[] {
  return names.length >= MAX_COURSES ? [...names] : [...names, named(names.length + 1)];
}
