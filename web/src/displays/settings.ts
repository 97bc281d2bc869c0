// The venue's display settings as the guest-facing screens read them: every stored value is
// forgiving (absent, empty or broken JSON reads as all defaults), so a half-written setting never
// blanks a screen.
import { useEffect, useState } from 'react';

import { errorText, reportReadFailure } from '../logger';
import { isObject } from '../platform/guards';
import { jsonOrNull, readSettingText } from '../platform/settings';
import { onEvent, readSetting } from '../platform/client';

export {
  ORDER_TYPES, readCameraWall, readOrderDisplay, readPickupBoard,
  type CameraWallConfig, type OrderDisplayConfig, type OrderType, type PickupBoardConfig, type ThemeChoice,
} from '../venue/display-settings';
import { readCameraWall, readOrderDisplay, readPickupBoard, type CameraWallConfig, type OrderDisplayConfig, type PickupBoardConfig } from '../venue/display-settings';
export type DisplaySettings = {
  orderDisplay: OrderDisplayConfig;
  pickupBoard: PickupBoardConfig;
  cameraWall: CameraWallConfig;
  kdsScreens: boolean;
};

const text = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null);

/**
 * Whether a kitchen screen exists: stations on (the engine's reading of the switch; null when it
 * could not be read counts as on), and no stations yet or one that shows on a screen.
 */
export function readKdsScreens(enabled: boolean | null, stations: string | null): boolean {
  if (enabled === false) return false;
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
  const [[order, pickup, wall, stations], stationsOn] = await Promise.all([
    Promise.all(['displays.orderDisplay', 'displays.pickupBoard', 'displays.cameraWall', 'stations'].map(readSettingText)),
    readSetting('stations.enabled'),
  ]);
  return {
    orderDisplay: readOrderDisplay(order ?? null),
    pickupBoard: readPickupBoard(pickup ?? null),
    cameraWall: readCameraWall(wall ?? null),
    kdsScreens: readKdsScreens(stationsOn, stations ?? null),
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
