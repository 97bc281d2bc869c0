// The venue's display settings as the guest-facing screens read them: every stored value is
// forgiving (absent, empty or broken JSON reads as all defaults), so a half-written setting never
// blanks a screen.
import { useEffect, useState } from 'react';

import { errorText, reportReadFailure } from '../logger';
import { isObject, member } from '../platform/guards';
import { jsonOrNull, readSettingText } from '../platform/settings';
import { onEvent } from '../platform/client';

export type ThemeChoice = 'light' | 'dark' | 'system';
export type OrderType = 'dine_in' | 'take_away' | 'delivery';
export const ORDER_TYPES: readonly OrderType[] = ['dine_in', 'take_away', 'delivery'];

type Common = { enabled: boolean; theme: ThemeChoice; locale: string | null };
export type OrderDisplayConfig = Common & {
  idleText: string | null;
  logoUrl: string | null;
  thanksText: string | null;
  showLogo: boolean;
  showModifiers: boolean;
  orderTypes: OrderType[];
};
export type PickupBoardConfig = Common & { readyExpiryMinutes: number };
export type CameraWallConfig = Common & {
  showNames: boolean;
  overlay: boolean;
  rotate: boolean;
  pageSize: number;
  rotateSeconds: number;
};
export type DisplaySettings = {
  orderDisplay: OrderDisplayConfig;
  pickupBoard: PickupBoardConfig;
  cameraWall: CameraWallConfig;
  kdsScreens: boolean;
};

const text = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null);
const onUnlessFalse = (value: unknown) => value !== false;
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function common(stored: unknown): Common {
  const theme = member(stored, 'theme');
  return {
    enabled: member(stored, 'enabled') === true,
    theme: theme === 'light' || theme === 'dark' ? theme : 'system',
    locale: text(member(stored, 'locale')),
  };
}

export function readOrderDisplay(stored: string | null): OrderDisplayConfig {
  const value = jsonOrNull(stored);
  const listed = member(value, 'orderTypes');
  const kinds = Array.isArray(listed) ? ORDER_TYPES.filter((kind) => listed.includes(kind)) : [];
  return {
    ...common(value),
    idleText: text(member(value, 'idleText')),
    logoUrl: text(member(value, 'logoUrl')),
    thanksText: text(member(value, 'thanksText')),
    showLogo: onUnlessFalse(member(value, 'showLogo')),
    showModifiers: onUnlessFalse(member(value, 'showModifiers')),
    orderTypes: kinds.length > 0 ? kinds : [...ORDER_TYPES],
  };
}

export function readPickupBoard(stored: string | null): PickupBoardConfig {
  const value = jsonOrNull(stored);
  const expiry = member(value, 'readyExpiryMinutes');
  return { ...common(value), readyExpiryMinutes: finite(expiry) && expiry > 0 ? expiry : 30 };
}

export function readCameraWall(stored: string | null): CameraWallConfig {
  const value = jsonOrNull(stored);
  const pageSize = member(value, 'pageSize');
  const seconds = member(value, 'rotateSeconds');
  return {
    ...common(value),
    showNames: onUnlessFalse(member(value, 'showNames')),
    overlay: onUnlessFalse(member(value, 'overlay')),
    rotate: member(value, 'rotate') === true,
    pageSize: finite(pageSize) && Number.isInteger(pageSize) && pageSize > 0 ? pageSize : 4,
    rotateSeconds: finite(seconds) && seconds >= 5 ? Math.round(seconds) : 20,
  };
}

/** Whether a kitchen screen exists: stations on, and no stations yet or one that shows on a screen. */
export function readKdsScreens(enabled: string | null, stations: string | null): boolean {
  if (enabled === 'false') return false;
  const list = jsonOrNull(stations);
  if (!Array.isArray(list) || list.length === 0) return true;
  return list.some((station) => {
    if (!isObject(station)) return false;
    const output = station.output ?? (text(station.printerId) ? 'both' : 'screen');
    return output === 'screen' || output === 'both';
  });
}

/** Reads all of it; a failed read of any key fails the whole. */
export async function loadDisplaySettings(): Promise<DisplaySettings> {
  const [order, pickup, wall, stationsOn, legacyOn, stations] = await Promise.all(
    ['displays.orderDisplay', 'displays.pickupBoard', 'displays.cameraWall', 'stations.enabled', 'kds.enabled', 'stations'].map(
      readSettingText,
    ),
  );
  return {
    orderDisplay: readOrderDisplay(order ?? null),
    pickupBoard: readPickupBoard(pickup ?? null),
    cameraWall: readCameraWall(wall ?? null),
    kdsScreens: readKdsScreens(stationsOn ?? legacyOn ?? null, stations ?? null),
  };
}

export type SettingsState = { config: DisplaySettings | null; error: string | null };
export const SETTINGS_RETRY_MS = 15_000;

/**
 * Keeps the settings current: read at once and on every configuration change; while nothing was
 * ever read, a failure is tried again 15 s later. A failure keeps what was read before.
 */
export function watchDisplaySettings(onChange: (state: SettingsState) => void, load = loadDisplaySettings): () => void {
  let state: SettingsState = { config: null, error: null };
  let retry: ReturnType<typeof setTimeout> | undefined;
  let live = true;
  let reading = 0;
  const read = () => {
    clearTimeout(retry);
    const mine = ++reading;
    load().then(
      (config) => {
        if (!live || mine !== reading) return;
        state = { config, error: null };
        onChange(state);
      },
      (failure: unknown) => {
        if (!live || mine !== reading) return;
        const message = errorText(failure);
        reportReadFailure('display settings', message);
        state = { config: state.config, error: message };
        onChange(state);
        if (state.config === null) retry = setTimeout(read, SETTINGS_RETRY_MS);
      },
    );
  };
  const stop = onEvent('config.updated', read, read);
  read();
  return () => {
    live = false;
    clearTimeout(retry);
    stop();
  };
}

/** The display settings of a surface, kept current. */
export function useDisplaySettings(): SettingsState {
  const [state, setState] = useState<SettingsState>({ config: null, error: null });
  useEffect(() => watchDisplaySettings(setState), []);
  return state;
}
