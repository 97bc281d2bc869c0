// The venue settings the kitchen screen reads. Whether the stations run is the engine's reading of
// "stations.enabled" (the older "kds.enabled" is not consulted: the engine routes by the one
// switch); the age thresholds fall back to their older "kds." key when absent; anything
// unreadable falls back to its default.
import { readSetting, readSettingOrNull } from '../platform/client';
import { stationsOf, type Station } from '../venue/stations';
import { isObject } from '../platform/guards';
import { jsonOrNull, readSettingTextOrNull } from '../platform/settings';
import { DEFAULT_THRESHOLDS, parseThresholds, type Thresholds } from './age';

export type { Station };
export type KitchenConfig = {
  enabled: boolean;
  stations: Station[];
  thresholds: Thresholds;
  courseNames: string[] | null;
  platformPrep: number | null;
  newOrderChime: string;
};

export const DEFAULT_CONFIG: KitchenConfig = {
  enabled: true,
  stations: [],
  thresholds: DEFAULT_THRESHOLDS,
  courseNames: null,
  platformPrep: null,
  newOrderChime: 'chime',
};

async function ageThresholdsText(): Promise<string | null> {
  return (await readSettingTextOrNull('stations.ageThresholds')) ?? readSettingTextOrNull('kds.ageThresholds');
}

/** The first nine course names, or null for the default names when any is empty. */
export function parseCourseNames(text: string | null): string[] | null {
  const value = jsonOrNull(text);
  if (!Array.isArray(value)) return null;
  const names = value.slice(0, 9).filter((n): n is string => typeof n === 'string').map((n) => n.trim());
  return names.length === 0 || names.some((n) => n === '') ? null : names;
}

export async function readKitchenConfig(): Promise<KitchenConfig> {
  const [stored, stationsOn, thresholdsText, coursesText, autoAccept, chimes] = await Promise.all([
    readSetting('stations').catch(() => null),
    readSettingOrNull('stations.enabled'),
    ageThresholdsText(),
    readSettingTextOrNull('coursing.names'),
    readSettingTextOrNull('intake.autoAccept'),
    readSettingTextOrNull('intake.chimes'),
  ]);
  const stations = stationsOf(stored);
  const prep = jsonOrNull(autoAccept);
  const prepMinutes = isObject(prep) ? prep.prepTimeMinutes : null;
  const chime = jsonOrNull(chimes);
  return {
    enabled: stationsOn !== false && stations.screens,
    stations: stations.stations,
    thresholds: parseThresholds(thresholdsText),
    courseNames: parseCourseNames(coursesText),
    platformPrep: typeof prepMinutes === 'number' && Number.isInteger(prepMinutes) && prepMinutes > 0 ? prepMinutes : null,
    newOrderChime: isObject(chime) && typeof chime.newOrder === 'string' ? chime.newOrder : 'chime',
  };
}

export const stationName = (stations: readonly Station[], id: string) => stations.find((s) => s.id === id)?.name ?? id;
