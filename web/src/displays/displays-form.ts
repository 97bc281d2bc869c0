// The displays tab's form: made from the engine's readings of the three values, checked, and
// written back holding only what differs from the defaults; an Enabled switch changes only
// `enabled` of what is stored.
import type { CameraWallDocInput, OrderDisplayDocInput, PickupBoardDocInput, SettingsRead } from '../generated/records';
import type { SettingEntry } from '../platform/settings';
import {
  ORDER_TYPES, readCameraWall, readOrderDisplay, readPickupBoard, type OrderType, type ThemeChoice,
} from '../venue/display-settings';
import { translate } from '../i18n/i18n';

export const DISPLAY_KEYS = { order: 'displays.orderDisplay', pickup: 'displays.pickupBoard', cameras: 'displays.cameraWall' } as const;
export type Screen = keyof typeof DISPLAY_KEYS;
export const SCREENS: readonly Screen[] = ['order', 'pickup', 'cameras'];

type Common = { enabled: boolean; theme: ThemeChoice; locale: string };
export type DisplaysForm = {
  order: Common & { idleText: string; logoUrl: string; thanksText: string; showLogo: boolean; showModifiers: boolean; orderTypes: OrderType[] };
  pickup: Common & { readyExpiry: string };
  cameras: Common & { showNames: boolean; overlay: boolean; rotate: boolean; pageSize: string; rotateSeconds: string };
};
/** The three values as the engine reads them; null where nothing is stored. */
export type StoredDisplays = { order: SettingsRead['displays.orderDisplay']; pickup: SettingsRead['displays.pickupBoard']; cameras: SettingsRead['displays.cameraWall'] };
export const storedDisplaysOf = (read: SettingsRead): StoredDisplays =>
  ({ order: read['displays.orderDisplay'] ?? null, pickup: read['displays.pickupBoard'] ?? null, cameras: read['displays.cameraWall'] ?? null });

export function formOf(stored: StoredDisplays): DisplaysForm {
  const order = readOrderDisplay(stored.order);
  const pickup = readPickupBoard(stored.pickup);
  const cameras = readCameraWall(stored.cameras);
  const common = (c: { enabled: boolean; theme: ThemeChoice; locale: string | null }) => ({ enabled: c.enabled, theme: c.theme, locale: c.locale ?? '' });
  return {
    order: {
      ...common(order), idleText: order.idleText ?? '', logoUrl: order.logoUrl ?? '', thanksText: order.thanksText ?? '',
      showLogo: order.showLogo, showModifiers: order.showModifiers, orderTypes: order.orderTypes,
    },
    pickup: { ...common(pickup), readyExpiry: String(pickup.readyExpiryMinutes) },
    cameras: {
      ...common(cameras), showNames: cameras.showNames, overlay: cameras.overlay, rotate: cameras.rotate,
      pageSize: String(cameras.pageSize), rotateSeconds: String(cameras.rotateSeconds),
    },
  };
}

const whole = (text: string) => (/^\d+$/.test(text.trim()) ? Number(text.trim()) : null);

export function displayProblems(form: DisplaysForm): string[] {
  const problems: string[] = [];
  const expiry = whole(form.pickup.readyExpiry);
  if (expiry === null || expiry <= 0) problems.push(translate('corvanto.displays_rules.pickup_expiry'));
  if (form.order.orderTypes.length === 0) problems.push(translate('corvanto.displays_rules.order_kinds'));
  if (form.cameras.rotate) {
    const size = whole(form.cameras.pageSize);
    if (size === null || size <= 0) problems.push(translate('corvanto.displays_rules.camera_count'));
    const hold = whole(form.cameras.rotateSeconds);
    if (hold === null || hold < 5) problems.push(translate('corvanto.displays_rules.camera_hold'));
  }
  return problems;
}

const common = (c: Common) => ({
  enabled: c.enabled,
  ...(c.theme !== 'system' ? { theme: c.theme } : {}),
  ...(c.locale !== '' ? { locale: c.locale } : {}),
});

type Stored = { order: OrderDisplayDocInput; pickup: PickupBoardDocInput; cameras: CameraWallDocInput };

/** The three stored values of a save, each holding `enabled` and what differs from its default. */
export function storedOf(form: DisplaysForm): Stored {
  const o = form.order;
  const c = form.cameras;
  const expiry = Number(form.pickup.readyExpiry.trim());
  return {
    order: {
      ...common(o),
      ...(o.idleText.trim() !== '' ? { idleText: o.idleText.trim() } : {}),
      ...(o.showLogo ? {} : { showLogo: false }),
      ...(o.logoUrl !== '' ? { logoUrl: o.logoUrl } : {}),
      ...(o.thanksText.trim() !== '' ? { thanksText: o.thanksText.trim() } : {}),
      ...(o.showModifiers ? {} : { showModifiers: false }),
      ...(o.orderTypes.length < ORDER_TYPES.length ? { orderTypes: o.orderTypes } : {}),
    },
    pickup: { ...common(form.pickup), ...(expiry !== 30 ? { readyExpiryMinutes: expiry } : {}) },
    cameras: {
      ...common(c),
      ...(c.showNames ? {} : { showNames: false }),
      ...(c.overlay ? {} : { overlay: false }),
      ...(c.rotate
        ? { rotate: true, ...(Number(c.pageSize) !== 4 ? { pageSize: Number(c.pageSize) } : {}), ...(Number(c.rotateSeconds) !== 20 ? { rotateSeconds: Number(c.rotateSeconds) } : {}) }
        : {}),
    },
  };
}

const entryOf = (screen: Screen, stored: Stored): SettingEntry =>
  screen === 'order' ? [DISPLAY_KEYS.order, stored.order] : screen === 'pickup' ? [DISPLAY_KEYS.pickup, stored.pickup] : [DISPLAY_KEYS.cameras, stored.cameras];

/** The save's entries: the form's values with the `enabled` flags as stored now, so a save never switches a screen. */
export function saveEntries(form: DisplaysForm, storedNow: StoredDisplays): SettingEntry[] {
  const values = storedOf(form);
  const now = formOf(storedNow);
  for (const screen of SCREENS) values[screen] = { ...values[screen], enabled: now[screen].enabled };
  return SCREENS.map((screen) => entryOf(screen, values));
}

/** One Enabled switch: what is stored now, in its saved form, with only `enabled` changed. */
export function switchedEntry(storedNow: StoredDisplays, screen: Screen, enabled: boolean): SettingEntry {
  const values = storedOf(formOf(storedNow));
  values[screen] = { ...values[screen], enabled };
  return entryOf(screen, values);
}

/** A kind ticked or unticked; the kinds keep their fixed order. */
export const tickKind = (kinds: readonly OrderType[], kind: OrderType, on: boolean): OrderType[] =>
  ORDER_TYPES.filter((k) => (k === kind ? on : kinds.includes(k)));
