// The venue's display settings as the guest-facing screens read them: each as the engine's reader
// answers it (a half-written setting reads as its defaults, so it never blanks a screen).
import { useEffect, useState } from 'react';

import { errorText, reportReadFailure } from '../logger';
import type { Station } from '../generated/records';
import { onEvent, readSettings } from '../platform/client';
import { stationsOf } from '../venue/stations';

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

/**
 * Whether a kitchen screen exists: stations on (the engine's reading of the switch; null when it
 * could not be read counts as on), and no stations yet or one that shows on a screen, as the
 * engine decides where online orders may be taken.
 */
export function readKdsScreens(enabled: boolean | null | undefined, stations: readonly Station[] | null | undefined): boolean {
  return enabled !== false && stationsOf(stations).screens;
}

/** Reads all of it in one read; a failed read fails the whole. */
export async function loadDisplaySettings(): Promise<DisplaySettings> {
  const read = await readSettings(['displays.orderDisplay', 'displays.pickupBoard', 'displays.cameraWall', 'stations', 'stations.enabled']);
  return {
    orderDisplay: readOrderDisplay(read['displays.orderDisplay']),
    pickupBoard: readPickupBoard(read['displays.pickupBoard']),
    cameraWall: readCameraWall(read['displays.cameraWall']),
    kdsScreens: readKdsScreens(read['stations.enabled'], read.stations),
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
